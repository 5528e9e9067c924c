// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchmark.h"

#include "childprocess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace bench {
namespace {

// Times two rival programs on one corpus and gathers their figures in one row. compareOn builds a
// command for each side that is wanted, runs the sides in turn, first untimed when a warm-up is
// asked for, then for the set number of timed runs. Both write their results through references
// into the row that is returned, so the row has to outlive the list of contenders. A failure text,
// once set, stops the later runs of that side while the other goes on. Output lines are counted
// after the last run, outside the timed part.
struct Contender {
    std::string name;
    std::vector<std::string> arguments;
    std::string outputPath;
    Measurement& measurement;
};

// One run; a failure is noted in the measurement and ends its timed runs.
void runOnce(Contender& contender, const std::vector<std::string>& environment, bool record)
{
    if (!contender.measurement.failure.empty())
        return;
    std::error_code ignored;
    // Clears the output of the run before, so that the existence check below speaks for this run
    // and not for an older file.
    std::filesystem::remove(contender.outputPath, ignored);
    const auto outcome = runChild(contender.arguments, environment);
    auto& measurement = contender.measurement;
    measurement.ran = true;
    if (outcome.exitCode != 0)
        measurement.failure = "exit status " + std::to_string(outcome.exitCode);
    else if (!std::filesystem::exists(contender.outputPath))
        measurement.failure = "no output written";
    if (!measurement.failure.empty()) {
        std::cerr << "  " << contender.name << " failed: " << measurement.failure << '\n';
        return;
    }
    if (record) {
        measurement.seconds.push_back(outcome.seconds);
        measurement.peakKiB = std::max(measurement.peakKiB, outcome.peakKiB);
    }
}

void reportRun(const std::string& label, const std::vector<Contender>& contenders)
{
    std::cerr << label;
    for (const auto& contender : contenders) {
        const auto& seconds = contender.measurement.seconds;
        // After a failure the last stored time belongs to an earlier run, so it is not printed as
        // this one's.
        if (!seconds.empty() && contender.measurement.failure.empty()) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.3f s", seconds.back());
            std::cerr << ", " << contender.name << ' ' << figure;
        }
    }
    std::cerr << '\n';
}

} // namespace

double Measurement::medianSeconds() const
{
    if (seconds.empty())
        return 0.0;
    // Sorts a copy, because reportRun relies on the order of the runs: it prints the last element
    // as the newest time.
    auto sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const auto middle = sorted.size() / 2;
    // Times 3, 1, 2 sort to 1, 2, 3 with middle 1, giving 2; four times 1, 2, 3, 4 have middle 2,
    // giving (2 + 3) / 2 = 2.5.
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
}

std::uint64_t countLines(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t lines = 0;
    // Starting from a line break makes an empty file count 0 lines. A file holding a, a break and
    // b has one break and ends in b, so it counts 2.
    char last = '\n';
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0)
            break;
        lines += static_cast<std::uint64_t>(
            std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
        last = block[got - 1];
    }
    return last == '\n' ? lines : lines + 1;
}

ComparisonRow compareOn(const ComparisonSetup& setup, Operation operation, const std::string& corpusName,
                        const std::string& corpusPath, const std::string& listPath)
{
    ComparisonRow row;
    row.operation = operation;
    row.corpus = corpusName;
    row.inputBytes = std::filesystem::file_size(corpusPath);

    const std::string stem = std::string(operationName(operation)) + "-" + corpusName + ".txt";
    std::vector<Contender> contenders;
    if (!setup.brimsel.empty()) {
        const auto output = setup.outputDir + "/brimsel-" + stem;
        std::vector<std::string> arguments{setup.brimsel};
        if (!setup.budget.empty())
            arguments.insert(arguments.end(), {"--memory", setup.budget, "--temp-dir", setup.outputDir});
        for (const std::string& argument : brimselArguments(operation, listPath))
            arguments.push_back(argument);
        arguments.insert(arguments.end(), {corpusPath, output});
        contenders.push_back({"Brimsel", arguments, output, row.brimsel});
    }
    if (setup.runPeer) {
        const auto output = setup.outputDir + "/peer-" + stem;
        const std::string sortOptions = setup.budget.empty() ? "" : "-S " + setup.budget + " -T " + setup.outputDir;
        // The second "bash" fills $0, so the corpus becomes $1, the output $2, the sort options $3
        // and the list $4, as peerScript expects.
        contenders.push_back(
            {"peer",
             {"bash", "-c", std::string(peerScript(operation)), "bash", corpusPath, output, sortOptions, listPath},
             output,
             row.peer});
    }

    const std::string label = "[" + std::string(operationName(operation)) + " " + corpusName + "] ";
    if (setup.warmUp) {
        for (auto& contender : contenders)
            runOnce(contender, setup.environment, false);
        reportRun(label + "warm-up", {});
    }
    for (int run = 1; run <= setup.runs; ++run) {
        // Alternating the sides within a run lets a slow spell of the machine fall on both rather
        // than on one.
        for (auto& contender : contenders)
            runOnce(contender, setup.environment, true);
        reportRun(label + "run " + std::to_string(run) + "/" + std::to_string(setup.runs), contenders);
    }
    for (auto& contender : contenders)
        if (contender.measurement.succeeded())
            contender.measurement.outputLines = countLines(contender.outputPath);
    return row;
}

} // namespace bench
