// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The timed runs of one program on one corpus.
struct Measurement {
    bool ran = false;
    std::vector<double> seconds;
    std::uint64_t peakKiB = 0;
    // Lines of the output of the last run (a last line without a break counts).
    std::uint64_t outputLines = 0;
    // Why a run failed; empty when every run succeeded.
    std::string failure;

    bool succeeded() const { return ran && failure.empty(); }
    double medianSeconds() const;
};

struct ComparisonRow {
    Operation operation = Operation::Dedupe;
    std::string corpus;
    std::uint64_t inputBytes = 0;
    Measurement brimsel;
    Measurement peer;
};

// What to run and where the outputs go.
struct ComparisonSetup {
    // Empty when there is no brimsel-cli yet: the peer runs alone.
    std::string brimsel;
    bool runPeer = true;
    int runs = 3;
    bool warmUp = true;
    std::string outputDir;
    // The memory both may use, with their temporary files in outputDir;
    // empty for each one's default.
    std::string budget;
    std::vector<std::string> environment;
};

// Runs Brimsel and the peer on the corpus in pairs (a warm-up pair first when
// asked), reporting progress on standard error.
// `listPath` is the list dedupe-subtract leaves out (empty for the others).
ComparisonRow compareOn(const ComparisonSetup& setup, Operation operation, const std::string& corpusName,
                        const std::string& corpusPath, const std::string& listPath = {});

// Lines in the file; a last line without a line break counts too.
std::uint64_t countLines(const std::string& path);

} // namespace bench
