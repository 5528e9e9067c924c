// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/groups.h"
#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "ordering/sortitems.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Items whose key prefixes tie ordered by their lines: by the primary places
// of their characters while those part them, else by the keys of what
// follows the start they share; a long run of them by every worker at once.
namespace lineops::detail {

struct TiedItem {
    std::string_view folded;
    std::string_view line;
    SortItem item;
    // The primary places of eight of its characters, while they are sorted by.
    std::uint64_t places;
    // The key of the rest of its form, while the items it is sorted among
    // are sorted by theirs.
    std::string_view restKey;
};

// The keys of the rests of tied items' forms, kept by a worker from one
// sort to the next.
struct RestKeys {
    std::string bytes;
    std::vector<std::size_t> ends;
};

// What ordering runs of tied items needs, kept by a worker from one run to
// the next: the folded forms, where each ends, and the items with their
// forms. A long run's take megabytes, so they are big blocks: made afresh
// for each run and grown in small pages, those of the urls corpus's long
// runs took some 30 MB of fresh small pages on two workers (bench/HISTORY.md,
// step 49).
struct TiedRoom {
    BigVector<char> forms;
    BigVector<std::size_t> ends;
    BigVector<TiedItem> tied;
    RestKeys restKeys;
};

// Orders a run of items whose key prefixes are equal.
void orderTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                  LineCollation& collation, TiedRoom& room);

// Orders a long run of tied items (addresses or paths of one host share
// far more than a key prefix) with all workers: each sorts a part, then
// each merges the parts' items between two splitters into its own stretch
// of the run. The splitters are items of the first part at even steps,
// found in the other parts by binary search; the parts are cut from one
// run in no particular order, so each holds its share of every stretch.
void orderLongTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                      unsigned workers, const CollationOf& collationOf);

// Orders the runs of tied items among sorted items. Runs of at least
// kLongTiedRun items are left to `longRuns` when it is given (the length
// that paid on the urls corpus: bench/HISTORY.md, step 16).
constexpr std::ptrdiff_t kLongTiedRun = 4096;

void orderTiedRuns(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                   LineCollation& collation, std::vector<std::pair<SortItem*, SortItem*>>* longRuns);

} // namespace lineops::detail
