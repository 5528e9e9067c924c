// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/sortedlinelist.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lineops::detail {

// The refusal of a line too long, made out of line so that checkedLength
// stays a compare and a branch in every loop over lines. With the message
// made inline, the compiler stopped inlining the check into first
// occurrences' loop once the loops for NUL-ended lines came beside it, a
// call per line (callgrind, bench/HISTORY.md, sitting 11).
[[noreturn, gnu::cold, gnu::noinline]] inline void throwLineTooLong(std::size_t length)
{
    throw ELineTooLong("A line of " + std::to_string(length) + " bytes is longer than the 4 GiB a line may have");
}

// A line's length as groups and entries record it, in 32 bits to keep a
// group's record within half a cache line. A longer line is refused with
// that limit named, rather than handled wrongly.
inline std::uint32_t checkedLength(std::size_t length)
{
    if (length > UINT32_MAX)
        throwLineTooLong(length);
    return static_cast<std::uint32_t>(length);
}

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

// The lines of `text` as `lineEnds` ends them, counted a stretch a worker,
// at most `maxWorkers`.
std::uint64_t countLinesOnWorkers(std::string_view text, unsigned maxWorkers, LineEnds lineEnds = {});

enum class KeepGroups { No, Yes };

// Groups the lines of `text` by equality in one pass over it, makes one
// collation key per group and sorts the groups. The result is exactly what
// adding the lines one by one to a SortedLineList gives: first spellings under
// Ignored, each group's lines in the reverse of their order under Accepted.
// Reports to `progress` (may be nullptr) as Stage::Sorting. Uses at most
// `workers` threads; the result is the same for any number. Another
// `ordering` puts the groups (and their lines) in its order instead; groups
// are kept only in alphabetical order. Under Equality::ExactBytes lines are
// grouped by their bytes. The lines end as `lineEnds` says.
GroupedLines groupLines(std::string_view text, std::uint64_t base, Duplicates policy, LineCollation& collation,
                        Progress* progress, unsigned workers, KeepGroups keepGroups = KeepGroups::No,
                        Ordering ordering = {}, Equality equality = Equality::IgnoringCase, LineEnds lineEnds = {});

} // namespace lineops::detail
