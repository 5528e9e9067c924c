// SPDX-License-Identifier: GPL-3.0-or-later
// The command line read into what it asks for: the options into the line
// operations' own options, the operands into the sources and the output.
// Only what is wrong with the command line itself is refused here (an
// unknown option, a missing operand, a value that is no number); whether
// the operation has the options asked for, the line operations judge.
#pragma once

#include "lineops/operations.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimselcli {

enum class ProgressBar { Auto, Always, Never };

// What the command line asks for, once its options and operands are read.
struct Request {
    enum class Asked { Help, Version, Work };
    Asked asked = Asked::Work;
    lineops::Operation operation = lineops::Operation::Deduplicate;
    lineops::OperationOptions options;
    // The sources named as operands, standard input as /dev/stdin; none for
    // standard input, or for the sources named in sourcesList.
    std::vector<std::string> sources;
    std::string output = "/dev/stdout";
    // The file that --files0-from names the sources in ("-" for standard
    // input), read once the work begins.
    std::optional<std::string> sourcesList;
    ProgressBar bar = ProgressBar::Auto;
    // Whether the plan and what came of it are told on standard error.
    bool verbose = false;
};

// Wrong usage of the command line, what() the one line that says what is
// wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the options and operands of argv (with getopt_long, so once per
// process); throws UsageError. With --help or --version the rest is not
// read.
Request readCommandLine(int argc, char** argv);

} // namespace brimselcli
