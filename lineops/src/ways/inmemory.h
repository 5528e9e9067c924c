// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/files.h"
#include "plan/explanation.h"
#include "plan/plan.h"

#include <string>
#include <string_view>

namespace lineops::detail {

// Whether a text read whole fits the work on one piece.
bool fitsOnePiece(std::string_view text, const Plan& plan);

// The whole source in one sorted line list, set up as the plan says.
void workInMemory(ByteBlock text, const std::string& outputName, LineCollation& collation, const Plan& plan);

// A text read whole that fits one piece, worked in memory; false, with
// nothing written, where first occurrences' distinct lines need more
// than the piece leaves beside the text.
bool workedWhole(ByteBlock& text, const std::string& outputName, LineCollation& collation, const Plan& plan,
                 Explanation& explanation, const std::string& because);

} // namespace lineops::detail
