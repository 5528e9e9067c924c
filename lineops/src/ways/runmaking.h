// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/temporaryfile.h"
#include "lineops/collation.h"
#include "lineops/files.h"
#include "plan/plan.h"
#include "runs/runs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lineops::detail {

// The runs made from a source, in source order, and the temporary files
// that hold them.
struct Runs {
    std::vector<std::unique_ptr<TemporaryFile>> files;
    std::vector<Run> runs;
    // What their records hold.
    RunRecords records;
    bool byteOrderMark = false;
    // The lines of the pieces, as they were cut.
    std::uint64_t lines = 0;
};

// The groups `runs` hold.
std::uint64_t groupsIn(const std::vector<Run>& runs);

// Cuts the source into pieces and makes each a sorted run, whose records
// hold what the plan's runRecords say: each worker takes the next piece,
// groups and orders it alone and writes it to a temporary file of its own.
// A stream is read once, on from where it stands, after `streamStart`, its
// first bytes read already, whose whole lines are the first run, grouped by
// every worker (the block is given back); a file from its start, and again
// from its start, a few times at most, where it changed while it was read.
Runs makeRuns(const OpenSource& opened, ByteBlock& streamStart, const std::string& source, LineCollation& collation,
              const Plan& plan);

} // namespace lineops::detail
