// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"
#include "plan.h"
#include "runs/runs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lineops::detail {

// The runs made from a source, in source order, and the temporary files
// that hold them; `covered`, the source bytes they hold when they were
// made of its start by another way (first occurrences that outgrew their
// memory), from where the runs go on.
struct Runs {
    std::vector<std::unique_ptr<TemporaryFile>> files;
    std::vector<Run> runs;
    bool byteOrderMark = false;
    std::uint64_t covered = 0;
};

// The operation for a source whose work does not fit in memory at once:
// its pieces are grouped and ordered one after another, each written to a
// temporary file as a sorted run, and the runs are merged into the output,
// with exactly the result of working the whole source in memory. A stream
// is read once to its end, after `streamStart`, its first bytes read
// already; a file from its start, or after what `soFar` covers (unless the
// file changes while it is read: then from its start, all over again).
void sortInRuns(const OpenSource& opened, std::string streamStart, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan, Runs soFar = {});

} // namespace lineops::detail
