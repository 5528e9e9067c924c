// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/temporaryfile.h"
#include "lineops/collation.h"
#include "plan/plan.h"

#include <string>
#include <string_view>

namespace lineops::detail {

// Where the lists of a selection outgrew memory (plan.selector.listsOnDisk()),
// the operation's output is first made whole into `made`, kept only by
// the lines' counts; this writes it to `outputName` with only the lines
// the lists keep, in the same order and bytes. Each line's identity goes to
// the part of the lists its hash names; then each part is read into
// memory alone and tells of its lines whether they are kept; a last read
// of `made` writes the lines so kept. `mark` is the byte-order mark `made`
// starts with, the source's (or nothing): what follows it is lines, even
// the bytes of a mark that start the first of them.
void writeListed(TemporaryFile& made, std::string_view mark, const std::string& outputName, LineCollation& collation,
                 const Plan& plan);

} // namespace lineops::detail
