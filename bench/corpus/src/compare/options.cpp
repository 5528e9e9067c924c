// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "corpus/numbers.h"

#include <sstream>

namespace bench {
namespace {

// Holds what the comparison knows about its operations and reads the command line. For each
// operation one switch gives its name, one the arguments of brimsel-cli and one the shell script
// of the peer, and the two commands have to describe the same task for the timings to be
// comparable. parseCompareOptions starts from the defaults in CompareOptions, overrides them
// option by option and checks the combined result at the end. Names given to --ops are matched
// against operationName, so the spelling is kept in one place.
constexpr std::string_view kUsage = R"(Usage: compare [options]

Times brimsel-cli against the GNU sort pipeline a user would run instead, with
LC_ALL=en_US.UTF-8: sort -f -u (dedupe), sort -f (sort), sort -f | uniq -ic
(count); and two orders: brimsel-cli --keep-order dedupe against
awk '!seen[tolower($0)]++' (dedupe-keep-order), brimsel-cli --by-count count
against sort -f | uniq -ic | sort -nr (count-by-count); and the lines of a
new list that an old one lacks, in the new one's order: brimsel-cli
--case-sensitive --keep-order --subtract=OLD dedupe against
awk 'NR==FNR{s[$0];next} !($0 in s) && !seen[$0]++' (dedupe-subtract; the
old list of corpus NAME is NAME.old.txt, for words, logs and urls generated
with the next seed when missing). Runs are paired, Brimsel then the peer,
after one warm-up pair.
  --runs N           paired runs after the warm-up (default 3)
  --corpus-dir DIR   where NAME.txt corpora live (default /tmp/brimsel-corpus);
                     words.txt, logs.txt and urls.txt are generated there
                     when missing
  --corpora A,B      corpus names (default words,logs)
  --out-dir DIR      where the outputs go (default CORPUS-DIR/out)
  --brimsel PATH     the brimsel-cli to time (default: the one of this build)
  --ops A,B          operations among dedupe,sort,count,dedupe-keep-order,
                     count-by-count,dedupe-subtract (default the first three)
  --no-peer          time Brimsel alone (for the 1 GB memory check)
  --budget SIZE      give both the same memory and temporary folder:
                     brimsel-cli --memory SIZE --temp-dir OUT-DIR, and
                     sort -S SIZE -T OUT-DIR (SIZE like 256M or 2G)
  --no-warm-up       skip the warm-up pair (for long corpora)
  --smoke            tiny corpora when generating, no warm-up: checks that
                     everything runs, the figures mean nothing
Exit status: 0 when every run succeeded and the line counts that must agree
do; 1 otherwise; 2 on a usage or setup error.
)";

// Empty items are dropped: "words,,logs" gives two names, and "," gives none.
std::vector<std::string> splitList(std::string_view text)
{
    std::vector<std::string> items;
    std::stringstream stream{std::string(text)};
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

std::optional<Operation> operationFromName(std::string_view name)
{
    // Lists the operations by hand, so a new one must be added here as well as to the switches, or
    // --ops will not find it.
    for (auto operation : {Operation::Dedupe, Operation::Sort, Operation::Count, Operation::DedupeKeepOrder,
                           Operation::CountByCount, Operation::DedupeSubtract})
        if (operationName(operation) == name)
            return operation;
    return std::nullopt;
}

} // namespace

std::string_view operationName(Operation operation)
{
    switch (operation) {
    case Operation::Dedupe: return "dedupe";
    case Operation::Sort: return "sort";
    case Operation::Count: return "count";
    case Operation::DedupeKeepOrder: return "dedupe-keep-order";
    case Operation::CountByCount: return "count-by-count";
    case Operation::DedupeSubtract: return "dedupe-subtract";
    }
    return "";
}

bool linesMustAgree(Operation operation)
{
    // Sorting keeps all lines, and dedupe-subtract compares them exactly on both sides, so the
    // counts can be compared. The other operations fold case, where the two programs may group
    // lines differently.
    return operation == Operation::Sort || operation == Operation::DedupeSubtract;
}

std::vector<std::string> brimselArguments(Operation operation, const std::string& list)
{
    switch (operation) {
    case Operation::Dedupe: return {"dedupe"};
    case Operation::Sort: return {"sort"};
    case Operation::Count: return {"count"};
    case Operation::DedupeKeepOrder: return {"--keep-order", "dedupe"};
    case Operation::CountByCount: return {"--by-count", "count"};
    // The list is joined to its option as one argument. No shell reads it, so a path with spaces
    // stays whole.
    case Operation::DedupeSubtract: return {"--case-sensitive", "--keep-order", "--subtract=" + list, "dedupe"};
    }
    return {};
}

std::string_view peerScript(Operation operation)
{
    // In the sort scripts $3 stands without quotes on purpose: bash splits "-S 256M -T DIR" into
    // four words, and an empty value vanishes instead of becoming an empty file name.
    switch (operation) {
    case Operation::Dedupe: return R"(sort -f -u $3 "$1" > "$2")";
    case Operation::Sort: return R"(sort -f $3 "$1" > "$2")";
    // A pipeline normally reports the status of its last command. With pipefail a failing sort
    // also makes the script fail, so runOnce notices it.
    case Operation::Count: return R"(set -o pipefail; sort -f $3 "$1" | uniq -ic > "$2")";
    // The counter of a lowered line is 0 the first time, so !0 prints it; later repeats find 1 or
    // more and are skipped.
    case Operation::DedupeKeepOrder: return R"(awk '!seen[tolower($0)]++' "$1" > "$2")";
    case Operation::CountByCount: return R"(set -o pipefail; sort -f $3 "$1" | uniq -ic | sort -nr $3 > "$2")";
    // The old list comes first. While it is read, NR equals FNR and its lines are stored in s; in
    // the corpus NR runs ahead. With an old list of a and a corpus of b, a, b, c the output is b,
    // c.
    case Operation::DedupeSubtract: return R"(awk 'NR==FNR{s[$0];next} !($0 in s) && !seen[$0]++' "$4" "$1" > "$2")";
    }
    return "";
}

std::string_view compareUsage()
{
    return kUsage;
}

// Reads from left to right, so a later value replaces an earlier one. --help returns at once,
// without looking at what follows it.
std::optional<CompareOptions> parseCompareOptions(int argc, char** argv, std::string& message)
{
    CompareOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            message.clear();
            return std::nullopt;
        }
        if (option == "--smoke") {
            options.smoke = true;
            continue;
        }
        if (option == "--no-warm-up") {
            options.warmUp = false;
            continue;
        }
        if (option == "--no-peer") {
            options.runPeer = false;
            continue;
        }
        // The options without a value were handled above, so what remains needs one. At the end of
        // the line a known option lacking its value and an unknown option look alike here, hence
        // the double message.
        if (i + 1 >= argc) {
            message = "missing value or unknown option " + std::string(option);
            return std::nullopt;
        }
        // Moves past the value, which is taken even when it starts with dashes.
        const std::string_view value = argv[++i];
        if (option == "--runs") {
            const auto runs = parseCount(value);
            // The upper bound is checked before the cast, so the number fits an int.
            if (!runs || *runs == 0 || *runs > 1000) {
                message = "--runs takes a whole number from 1 to 1000";
                return std::nullopt;
            }
            options.runs = static_cast<int>(*runs);
        } else if (option == "--budget") {
            options.budget = value;
        } else if (option == "--corpus-dir") {
            options.corpusDir = value;
        } else if (option == "--out-dir") {
            options.outputDir = value;
        } else if (option == "--brimsel") {
            options.brimsel = value;
        } else if (option == "--corpora") {
            options.corpora = splitList(value);
        } else if (option == "--ops") {
            // Named operations replace the three defaults instead of adding to them. Order and
            // repeats are kept: "sort,sort" is timed twice.
            options.operations.clear();
            for (const auto& name : splitList(value)) {
                const auto operation = operationFromName(name);
                if (!operation) {
                    message = "unknown operation " + name + " (dedupe, sort or count)";
                    return std::nullopt;
                }
                options.operations.push_back(*operation);
            }
        } else {
            message = "unknown option " + std::string(option);
            return std::nullopt;
        }
    }
    // Catches lists that came out empty, such as --corpora "," after splitList.
    if (options.operations.empty() || options.corpora.empty()) {
        message = "--ops and --corpora need at least one name";
        return std::nullopt;
    }
    // Done after the loop, so that --corpus-dir counts wherever it stands: with /data the outputs
    // go to /data/out.
    if (options.outputDir.empty())
        options.outputDir = options.corpusDir + "/out";
    return options;
}

} // namespace bench
