// SPDX-License-Identifier: GPL-3.0-or-later
// The work the command line asks for, done and reported.
#pragma once

#include "commandline.h"

namespace brimselcli {

// Refuses options the operation does not have, as wrong usage; reads the
// sources --files0-from names; takes the collation from the environment
// (warning of a locale that is not installed); runs the operation with a
// bar where one is wanted, and tells what came of it where --verbose asks.
// Returns the exit status: 0, 1 when the work failed (its message on
// standard error), 2 for options the operation does not have. Ends by the
// signal of an interrupt that stopped the work.
int runRequest(Request request);

} // namespace brimselcli
