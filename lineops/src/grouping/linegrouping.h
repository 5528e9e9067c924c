// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/ordering.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The lines of `text` as `lineEnds` ends them, counted a stretch a worker,
// at most `maxWorkers`.
std::uint64_t countLinesOnWorkers(std::string_view text, unsigned maxWorkers, LineEnds lineEnds = {});

// Whether grouping a text hands on its groups too, each with its key prefix
// and size, as a run's records need them.
enum class KeepGroups { No, Yes };

// What grouping and ordering a text in memory takes of an operation's plan,
// which hands it out whole (`Plan::grouping()`): what is made, the order,
// when two lines are one, where lines end, the most workers, and whether
// the groups are handed on.
struct GroupingPlan {
    Duplicates policy = Duplicates::Ignored;
    Ordering ordering{};
    Equality equality = Equality::IgnoringCase;
    LineEnds lineEnds{};
    unsigned workers = 1;
    KeepGroups keepGroups = KeepGroups::No;

    // A piece grouped as a run by `pieceWorkers`: in alphabetical order,
    // which runs are merged in (another order is made after the merge), its
    // groups handed on for the run's records.
    GroupingPlan forRun(unsigned pieceWorkers) const
    {
        GroupingPlan run = *this;
        run.ordering = {};
        run.workers = pieceWorkers;
        run.keepGroups = KeepGroups::Yes;
        return run;
    }
};

// Each worker's own collation, by its number.
using CollationOf = std::function<LineCollation&(unsigned)>;

} // namespace lineops::detail
