// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lineops::detail {

// What one group of equal lines becomes in the output: its lines, or its
// first spelling with ": " and its count.
enum class RunOutput { Lines, Counts };

// How a memory budget is shared out. The work on a piece of the source
// needs its bytes and at most kBytesPerLine for each of its lines (group
// records, hash table, key prefixes, list entries, address space reserved
// for the worst case of every line distinct); a merge needs a buffer for
// each run it reads.
struct RunPlan {
    static constexpr std::uint64_t kBytesPerLine = 160;

    explicit RunPlan(std::uint64_t budget);

    // The memory the plan stays within.
    std::uint64_t budget;

    // The most source bytes, and lines, of one piece.
    std::uint64_t pieceBytes;
    std::uint64_t pieceLines;
    // What the work on one piece may take in all.
    std::uint64_t pieceMemory() const { return pieceBytes + pieceLines * kBytesPerLine; }
    // The most runs one merge reads at once, and its memory for reading.
    std::size_t fanIn;
    std::uint64_t mergeBytes;
    // The longest single line a piece may grow to hold: a line longer than
    // a piece is still worked whole, within what the process may use, and
    // one longer than that (an endless line) fails as out of memory.
    std::uint64_t longestLine;
};

// The operation for a source whose work does not fit in memory at once:
// its pieces are grouped and ordered one after another, each written to a
// temporary file as a sorted run, and the runs are merged into the output,
// with exactly the result of working the whole source in memory. A stream
// is read once to its end, after `streamStart`, its first bytes read
// already; a file from its start.
void sortInRuns(Duplicates policy, RunOutput output, const std::string& source, const OpenSource& opened,
                std::string streamStart, const std::string& outputName, const LineCollation& collation,
                const OperationOptions& options, const RunPlan& plan, unsigned workers);

// Where runs and other temporary files go: the folder the options name,
// else $TMPDIR, else the output's folder (/tmp for a stream under /dev or
// /proc).
std::string temporaryFolderFor(const OperationOptions& options, const std::string& outputName);

} // namespace lineops::detail
