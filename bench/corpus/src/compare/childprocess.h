// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// How one child process ended and what it cost.
struct ChildOutcome {
    // Exit status, or 128 + the signal number when a signal ended it;
    // 127 when the program could not be started.
    int exitCode = 0;
    double seconds = 0.0;
    // ru_maxrss from wait4(): the largest resident set of the child or of
    // any process it waited for, in KiB.
    std::uint64_t peakKiB = 0;
};

// Runs the program (looked up in PATH when it has no slash) with the given
// environment, its standard output going to /dev/null, and waits for it.
// Throws std::runtime_error when no process can be made.
ChildOutcome runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The current environment with LC_ALL set to the locale, so every locale
// category of the child follows it.
std::vector<std::string> environmentWithLocale(const std::string& locale);

} // namespace bench
