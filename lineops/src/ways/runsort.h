// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/options.h"
#include "lineops/sortedlinelist.h"
#include "plan/plan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lineops::detail {

// The operation for a source whose work does not fit in memory at once:
// its pieces are grouped and ordered one after another, each written to a
// temporary file as a sorted run, and the runs are merged into the output,
// with exactly the result of working the whole source in memory. A stream
// is read once to its end, after `streamStart`, its first bytes read
// already (at most a piece's bytes and about its lines: its whole lines
// are the first run, worked by every worker, before the block goes); a
// file from its start.
void sortInRuns(const OpenSource& opened, ByteBlock streamStart, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan);

} // namespace lineops::detail
