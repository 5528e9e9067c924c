// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "lineops/lines.h"
#include "lineops/ordering.h"
#include "lineops/progress.h"

#include <cstdint>
#include <string_view>

namespace lineops::detail {

// The first bytes of a group's collation key, as big-endian words, so that
// keys compare as their words do. 32 bytes decide most lines of the
// corpora without a full key (bench/HISTORY.md, steps 2 and 7).
struct KeyPrefix {
    static constexpr int kBytes = 32;
    std::uint64_t words[kBytes / 8];

    friend bool operator==(const KeyPrefix&, const KeyPrefix&) = default;
    friend auto operator<=>(const KeyPrefix&, const KeyPrefix&) = default;
};

// A sorted line list's content, made in bulk: the offset of each entry's line
// (relative to the text's start plus `base`) and its length, in list order,
// and under Duplicates::Ignored how many lines each entry stands for.
// When the groups are asked for, also each group's key prefix and size in
// list order; under Accepted a group's lines are the next `size` entries.
struct GroupedLines {
    BigVector<std::uint64_t> offsets;
    BigVector<std::uint32_t> lengths;
    BigVector<std::uint64_t> occurrences;
    BigVector<KeyPrefix> prefixes;
    BigVector<std::uint64_t> groupSizes;
};

// Groups the lines of `text` by equality in one pass over it, makes one
// collation key per group and sorts the groups. The result is exactly what
// adding the lines one by one to a SortedLineList gives: first spellings under
// Ignored, each group's lines in the reverse of their order under Accepted.
// Reports to `progress` (may be nullptr) as Stage::Sorting. Uses at most
// `plan.workers` threads, each with its own clone of `collation`; the result
// is the same for any number. Another `plan.ordering` puts the groups (and
// their lines) in its order instead; groups are kept only in alphabetical
// order. Under Equality::ExactBytes lines are grouped by their bytes. The
// lines end as `plan.lineEnds` says.
GroupedLines groupLines(std::string_view text, std::uint64_t base, const GroupingPlan& plan, LineCollation& collation,
                        Progress* progress);

} // namespace lineops::detail
