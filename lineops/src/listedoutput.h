// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/temporaryfile.h"
#include "lineops/collation.h"
#include "plan.h"

#include <string>

namespace lineops::detail {

// Where the lists of a selection outgrew memory (plan.selector.listsOnDisk()),
// the operation's output is first made whole into `made`, kept only by
// the lines' counts; this writes it to `outputName` with only the lines
// the lists keep, in the same order and bytes. Each line's identity goes to
// the part of the lists its hash names; then each part is read into
// memory alone and tells of its lines whether they are kept; a last read
// of `made` writes the lines so kept.
void writeListed(TemporaryFile& made, const std::string& outputName, LineCollation& collation, const Plan& plan);

} // namespace lineops::detail
