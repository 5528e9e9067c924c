// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-gen-corpus: writes one benchmark corpus and prints what it holds.

#include "corpus/corpus.h"
#include "corpus/numbers.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Command-line front end that parses the options, has writeCorpus produce the file and prints its
// line, distinct and byte counts. Options come in pairs of name and value, and each value is
// checked as it is read, so the first bad one ends the run before the output file is opened. Usage
// errors return 2, failures while writing return 1, and success or a request for help returns 0.
constexpr std::string_view kUsage =
    R"(Usage: gen-corpus --kind words|logs|urls --out FILE [--seed N] [--lines N | --size BYTES]
                  [--vocabulary N]

Writes a benchmark corpus; the same seed and size always give the same file.
  --kind words   short words of 1 to 5 syllables, case variants, accented
                 letters, about 12 % distinct, CR LF (10 million lines, ~92 MB)
  --kind logs    log-like lines of 60 to 160 bytes, about half distinct, LF
                 (1 million lines, ~85 MB)
  --kind urls    web addresses and Linux file paths of 30 to 150 bytes with
                 long common starts, hosts in several casings, about half
                 distinct, LF (1.22 million lines, ~85 MB)
  --out FILE     the file to write (replaced)
  --seed N       seed of the generator (default 1)
  --lines N      number of lines instead of the kind's default
  --size BYTES   write whole lines until the file holds at least BYTES bytes;
                 K, M and G multiply by 1024, 1024^2 and 1024^3 (e.g. 1G)
  --vocabulary N words: N words in the vocabulary for every thousand lines
                 (default 190); more words, more distinct lines (1000 gives
                 22 % distinct at 1G)
)";

// Returns the exit code, so main can report and leave in one statement.
int usageError(std::string_view message)
{
    std::cerr << "gen-corpus: " << message << "\n\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<bench::CorpusKind> kind;
    std::string out;
    std::uint64_t seed = 1;
    bench::CorpusSize size;
    unsigned vocabulary = bench::kDefaultVocabularyPerMille;

    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Comes before the check for a value because help takes none. It is noticed only where an
        // option name is expected: in "--out --help" it is taken as the file name.
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Every option from here on takes a value. An unknown option in last place also ends up
        // here, hence the double wording.
        if (i + 1 >= argc)
            return usageError("missing value or unknown option " + std::string(option));
        const std::string_view value = argv[++i];
        if (option == "--kind") {
            kind = bench::corpusKindFromName(value);
            if (!kind)
                return usageError("--kind takes words, logs or urls");
        } else if (option == "--out") {
            out = value;
        } else if (option == "--seed") {
            const auto parsed = bench::parseCount(value);
            if (!parsed)
                return usageError("--seed takes a whole number");
            seed = *parsed;
        } else if (option == "--lines") {
            const auto parsed = bench::parseCount(value);
            // Zero is refused because writeCorpus reads two zero fields as a request for the
            // kind's default count.
            if (!parsed || *parsed == 0)
                return usageError("--lines takes a whole number above zero");
            // Replaces both fields, so of --lines and --size the last one given counts.
            size = {*parsed, 0};
        } else if (option == "--size") {
            const auto parsed = bench::parseByteSize(value);
            if (!parsed || *parsed == 0)
                return usageError("--size takes a byte count above zero, such as 4000, 92M or 1G");
            size = {0, *parsed};
        } else if (option == "--vocabulary") {
            const auto parsed = bench::parseCount(value);
            if (!parsed || *parsed == 0 || *parsed > 100000)
                return usageError("--vocabulary takes a whole number from 1 to 100000");
            // The check above caps the value at 100000, so the narrowing cast keeps it whole.
            vocabulary = static_cast<unsigned>(*parsed);
        } else {
            return usageError("unknown option " + std::string(option));
        }
    }
    // Checked after the loop, since the options may come in any order.
    if (!kind)
        return usageError("--kind is required");
    if (out.empty())
        return usageError("--out is required");

    try {
        const auto stats = bench::writeCorpus(*kind, seed, size, out, vocabulary);
        // Without lines the division would be 0 by 0 and give NaN. As an example, 120,000 distinct
        // lines of 1,000,000 give 12.0 %.
        const double distinctShare =
            stats.lines == 0 ? 0.0
                             : 100.0 * static_cast<double>(stats.distinctLines) / static_cast<double>(stats.lines);
        // A string_view need not end in a null character, which %s relies on; the temporary
        // std::string adds it and lives until the call is over.
        std::printf("%s corpus (seed %llu): %s\n", std::string(bench::corpusKindName(*kind)).c_str(),
                    static_cast<unsigned long long>(seed), out.c_str());
        std::printf("  lines:                 %llu\n", static_cast<unsigned long long>(stats.lines));
        std::printf("  distinct (case-folded): %llu (%.1f %%)\n", static_cast<unsigned long long>(stats.distinctLines),
                    distinctShare);
        std::printf("  size:                  %.1f MB (%llu bytes)\n", static_cast<double>(stats.bytes) / 1e6,
                    static_cast<unsigned long long>(stats.bytes));
    } catch (const std::exception& error) {
        std::cerr << "gen-corpus: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
