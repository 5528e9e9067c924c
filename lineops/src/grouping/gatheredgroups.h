// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/groups.h"
#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"
#include "lineops/lines.h"
#include "lineops/progress.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The equal lines of a text in memory gathered into groups by any number of
// workers, with what places each line in its group where every line is
// placed; ordering them and listing their lines is left to `ordering/`.
namespace lineops::detail {

// The groups of one stretch of the text, with each line's group number when
// every line must be placed. Each on cache lines of its own, since its
// worker changes it with every line.
struct alignas(64) Grouping {
    BigVector<Group> groups;
    BigVector<std::uint32_t> lineGroups;
    GroupTable table{0};
};

// What became of a later stretch's groups in the merge: the number of each
// in the first stretch's groups, and, when lines are placed, how many lines
// of each merged group came from the later stretch.
struct Merged {
    BigVector<std::uint32_t> renumbered;
    BigVector<std::uint64_t> laterCounts;
};

// Groups the lines of `text` a share of their hashes a worker, each share in
// a table of its own, as first occurrences do: the text goes a block at a
// time, whose lines every worker folds and hashes, a stretch each, before
// each places its share of them. No groups are joined afterwards, as those
// of stretches grouped one a worker must be (on urls, two workers, the join
// took 17-35 ms, mostly lookups in the first stretch's table). The groups
// come share after share, each share's in the order their first lines
// occur, each with its first line's spelling; `firstOrder` numbers them in
// the order their first lines occur in the text.
struct SharedGroups {
    BigVector<Group> groups;
    BigVector<std::uint32_t> firstOrder;
    // Where every line is placed: each line's share, in the text's order,
    // and the group of each of a share's lines, numbered as `groups` is, in
    // their order.
    BigVector<std::uint8_t> lineShares;
    std::vector<BigVector<std::uint32_t>> lineGroups;
};

// The most shares whose lines can be placed: a line's share takes a byte.
constexpr unsigned kMostPlacedShares = 256;

// The groups of a text, gathered by shares of the hashes (`shared`) or a
// stretch a worker (`stretches`, the later ones joined into the first, which
// then holds every group; `merges` says what became of each later one's).
struct GatheredGroups {
    bool byShares = false;
    SharedGroups shared;
    std::vector<Grouping> stretches;
    std::vector<Merged> merges;

    BigVector<Group>& groups() { return byShares ? shared.groups : stretches[0].groups; }
};

// Gathers the lines of `text` into groups by `workers` (cut at `bounds`, a
// stretch each), as `plan` says: where the groups are sorted, by shares of
// the hashes; in first-occurrence order a stretch a worker, which numbers
// the groups as their first lines come. Each group keeps its first line's
// spelling; under Duplicates::Accepted every line's group is kept.
GatheredGroups gatherGroups(std::string_view text, const std::vector<std::uint64_t>& bounds, const GroupingPlan& plan,
                            unsigned workers, const CollationOf& collationOf, ProgressMeter& meter);

// The two ways gatherGroups chooses between (`sharegroups.cpp`,
// `stretchgroups.cpp`).
SharedGroups groupByShares(std::string_view text, const GroupingPlan& plan, unsigned workers,
                           const CollationOf& collationOf, ProgressMeter& meter);
void groupByStretches(std::string_view text, const std::vector<std::uint64_t>& bounds, const GroupingPlan& plan,
                      unsigned workers, const CollationOf& collationOf, ProgressMeter& meter, GatheredGroups& gathered);

} // namespace lineops::detail
