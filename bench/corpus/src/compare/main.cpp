// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-compare: times brimsel-cli against GNU sort on the benchmark corpora.

#include "benchmark.h"
#include "childprocess.h"
#include "corpus/corpus.h"
#include "options.h"
#include "resulttable.h"
#include "systemlocale.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Turns the command line into a series of paired timings and prints one report. main parses the
// options and hands them to run, which settles the locale first, then the program to time, then
// the output folder, since the runs depend on all three. It calls compareOn for each operation on
// each corpus, making missing corpus files on the way, and prints the table to standard output
// while progress goes to standard error. The exit status is 0 for success, 1 when a row failed and
// 2 when the setup did.
constexpr std::uint64_t kCorpusSeed = 1;

// Tiny corpora for --smoke: enough lines for case variants and repeats.
std::uint64_t smokeLineCount(bench::CorpusKind kind)
{
    switch (kind) {
    case bench::CorpusKind::Words: return 20'000;
    case bench::CorpusKind::Logs: return 4'000;
    case bench::CorpusKind::Urls: return 5'000;
    }
    return 0;
}

// The brimsel-cli of the build tree this program was built in.
std::string brimselOfThisBuild()
{
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    // An empty path fails isExecutable later on, so run treats it like a program that has not been
    // built.
    if (error)
        return {};
    // From ROOT/a/b/compare the three parent steps lead to ROOT, so the result is
    // ROOT/cli/brimsel-cli.
    return (self.parent_path().parent_path().parent_path() / "cli" / "brimsel-cli").string();
}

bool isExecutable(const std::string& path)
{
    // The file type is checked as well, since a directory can also pass X_OK.
    return fs::is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

// The file `path` of corpus `name`, generated with `seed` first when the
// name is one of ours and the file is missing.
std::string generatedWhenMissing(const bench::CompareOptions& options, const std::string& name, const std::string& path,
                                 std::uint64_t seed)
{
    // An existing file is taken as it is, whatever size or seed it was made with; --smoke and
    // `seed` matter just for a missing one.
    if (fs::exists(path))
        return path;
    const auto kind = bench::corpusKindFromName(name);
    if (!kind)
        throw std::runtime_error("no corpus " + path + "; write it with gen-corpus first");
    fs::create_directories(options.corpusDir);
    // Outside a smoke run the size keeps the defaults of CorpusSize.
    bench::CorpusSize size;
    if (options.smoke)
        size.lines = smokeLineCount(*kind);
    std::cerr << "compare: generating " << path << " (seed " << seed << ")\n";
    bench::writeCorpus(*kind, seed, size, path);
    return path;
}

// The corpus file of this name.
std::string corpusPath(const bench::CompareOptions& options, const std::string& name)
{
    return generatedWhenMissing(options, name, options.corpusDir + "/" + name + ".txt", kCorpusSeed);
}

// The old list dedupe-subtract leaves out of corpus `name`: NAME.old.txt,
// of the next seed.
std::string oldListPath(const bench::CompareOptions& options, const std::string& name)
{
    return generatedWhenMissing(options, name, options.corpusDir + "/" + name + ".old.txt", kCorpusSeed + 1);
}

// Takes the first "model name" entry of /proc/cpuinfo, as a machine with several processors lists
// one for each. Without such an entry the fallback text stays.
std::string machineDescription()
{
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + model;
}

// The one-minute load average: other work on the machine skews every figure.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    file >> oneMinute;
    return oneMinute.empty() ? "unknown" : oneMinute;
}

std::string today()
{
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
    return text;
}

int run(const bench::CompareOptions& options)
{
    std::string locale = "en_US.UTF-8";
    // Case folding and sort order depend on the locale, so a full run stops without it. A smoke
    // run checks that things work and can use another UTF-8 locale.
    if (!bench::ensureUsEnglishLocale()) {
        if (!options.smoke)
            return 2;
        locale = "C.UTF-8";
        std::cerr << "compare: smoke run in " << locale << " instead\n";
    }

    bench::ComparisonSetup setup;
    setup.runPeer = options.runPeer;
    setup.runs = options.runs;
    // --smoke turns the warm-up off even when --no-warm-up was not given.
    setup.warmUp = options.warmUp && !options.smoke;
    setup.outputDir = options.outputDir;
    setup.budget = options.budget;
    setup.environment = bench::environmentWithLocale(locale);
    setup.brimsel = options.brimsel.empty() ? brimselOfThisBuild() : options.brimsel;
    // A program named by the user must exist, so its absence is an error. The default one may not
    // be built yet; clearing the path then makes compareOn leave that side out.
    if (!isExecutable(setup.brimsel)) {
        if (!options.brimsel.empty()) {
            std::cerr << "compare: " << options.brimsel << " is not an executable program\n";
            return 2;
        }
        std::cerr << "compare: no brimsel-cli at " << setup.brimsel << " yet; timing the peer alone\n";
        setup.brimsel.clear();
    }
    // Reached with --no-peer when the default program is missing: neither side is left to time.
    if (setup.brimsel.empty() && !setup.runPeer) {
        std::cerr << "compare: nothing to run\n";
        return 2;
    }
    fs::create_directories(setup.outputDir);

    // Taken before corpora are generated and timed, so the figure shows the load from other work
    // rather than from this program.
    const auto loadBefore = loadAverage();
    std::vector<bench::ComparisonRow> rows;
    for (const auto operation : options.operations)
        for (const auto& name : options.corpora)
            rows.push_back(bench::compareOn(setup, operation, name, corpusPath(options, name),
                                            operation == bench::Operation::DedupeSubtract ? oldListPath(options, name)
                                                                                          : std::string()));

    std::cout << "\n"
              << today() << ", " << machineDescription() << ", LC_ALL=" << locale << ", " << options.runs
              << " paired run(s)" << (setup.warmUp ? " after a warm-up" : "")
              << (options.smoke ? " (smoke size: the figures mean nothing)" : "") << ", load average " << loadBefore
              << " before, " << loadAverage() << " after\n\n"
              << bench::formatResultTable(rows)
              << "\nratio: peer median / Brimsel median. peak: ru_maxrss of the child (for the peer, of its"
                 " largest process).\n"
                 "dedupe and count may differ from the peer's line count: GNU sort -f folds only what toupper()"
                 " maps byte by byte, and uniq -i compares differently again.\n";

    // The table is printed first, so a failed row still shows its reason before the exit status
    // reports it.
    bool failed = false;
    for (const auto& row : rows)
        failed = failed || bench::rowFailed(row);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string message;
    const auto options = bench::parseCompareOptions(argc, argv, message);
    if (!options) {
        // parseCompareOptions leaves the message empty for --help alone, so this is a request that
        // succeeded: usage goes to standard output with status 0.
        if (message.empty()) {
            std::cout << bench::compareUsage();
            return 0;
        }
        std::cerr << "compare: " << message << "\n\n" << bench::compareUsage();
        return 2;
    }
    // Setup errors deeper down, such as an unknown corpus or a process that cannot be started,
    // arrive here as exceptions and end with status 2.
    try {
        return run(*options);
    } catch (const std::exception& error) {
        std::cerr << "compare: " << error.what() << '\n';
        return 2;
    }
}
