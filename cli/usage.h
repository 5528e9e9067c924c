// SPDX-License-Identifier: GPL-3.0-or-later
// What brimsel-cli says about its own use: --help, --version, and the one
// line of wrong usage.
#pragma once

#include <string>

namespace brimselcli {

// --help's text, then where to report bugs, on standard output. 0 once it
// reached standard output; otherwise 1, with a word on standard error (a
// closed pipe or a full disk is no success).
int showHelp();

// The version and the licence notice, as showHelp shows its text.
int showVersion();

// Wrong usage, the GNU way: one line of what is wrong and where to read
// more, so that the reason is not lost above a screen of usage. Returns 2,
// the exit status of wrong usage.
int usageError(const std::string& why);

} // namespace brimselcli
