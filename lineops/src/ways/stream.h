// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/files.h"
#include "plan/explanation.h"
#include "plan/plan.h"

#include <string>

namespace lineops::detail {

// The way of a stream (a pipe, several sources, a compressed source),
// opened already, whose first bytes `start` were read from it. In
// first-occurrence order it is read in blocks, as a file is, whatever its
// size. In another order it is read into memory up to a piece: worked
// there when it ends within it, otherwise that piece is the first of the
// runs.
void workStream(const OpenSource& opened, const std::string& start, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan, Explanation& explanation);

} // namespace lineops::detail
