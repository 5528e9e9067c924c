// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/groups.h"
#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"
#include "lineops/progress.h"
#include "ordering/groupedlines.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

// The groups of a text put in order as items: sorted by their key prefixes
// and, where those tie, by their lines (`keysort.cpp`, `ties.cpp`); by their
// counts (`bycount.cpp`); reversed.
namespace lineops::detail {

// A group to sort: its key prefix, its number and, where it fits, its count
// (in the room the prefix's alignment leaves), so that ordering by count
// reads the items in turn instead of every group at random.
struct SortItem {
    KeyPrefix prefix;
    std::uint32_t group;
    std::uint32_t countHint;
};
static_assert(sizeof(SortItem) == 40);

// The count a hint holds in full; a larger one is read from the group.
constexpr std::uint32_t kCountBeyondHint = std::numeric_limits<std::uint32_t>::max();

// Function objects, so that every sort by them has the comparison inlined:
// handed a function's address, a sort inlines it only where the compiler
// makes a copy of the sort for that address, which it stopped doing once
// the items were sorted outside the file that defines them (callgrind: a
// call for each comparison, 5 % more instructions on words).
inline constexpr auto prefixLess = [](const SortItem& a, const SortItem& b) { return a.prefix < b.prefix; };
inline constexpr auto prefixEqual = [](const SortItem& a, const SortItem& b) { return a.prefix == b.prefix; };

// Part `part` of `parts` of reversing `items`: the swaps of that part of its
// first half with their mirrors.
template <typename T>
void reversePart(BigVector<T>& items, unsigned part, unsigned parts)
{
    const std::size_t half = items.size() / 2;
    const std::size_t to = half * (part + 1) / parts;
    for (std::size_t i = half * part / parts; i < to; ++i)
        std::swap(items[i], items[items.size() - 1 - i]);
}

// The groups in alphabetical order, as items with their key prefixes, made
// from the groups taken in `order` (their numbers in item order; nullptr:
// the groups' own order) by `workers`, each with its own collation.
BigVector<SortItem> alphabeticalItems(std::string_view text, const BigVector<Group>& groups,
                                      const BigVector<std::uint32_t>* order, unsigned workers,
                                      const CollationOf& collationOf, ProgressMeter& meter);

// The items in the order of their groups' counts, the largest first, equal
// counts in alphabetical order. Counts and alphabetical places go side by
// side, sorted without looking up the groups again: a part of them a
// worker, each part sorted by its worker, and the parts then merged into
// the new order. At most eight parts: each item is chosen among the parts'
// next ones in turn, which costs less than the sort it shares out only for
// a few (a choice, not measured).
BigVector<SortItem> byCountItems(const BigVector<SortItem>& items, const BigVector<Group>& groups, unsigned workers);

} // namespace lineops::detail
