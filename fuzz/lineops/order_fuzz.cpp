// SPDX-License-Identifier: GPL-3.0-or-later
// The alphabetical order, asked every way: Deduplicate, Count Dupes and Sort
// Only in memory and through runs on disk at a tiny budget, with one
// worker and several, must all write the bytes of one plain model, a
// stable sort by the whole sort keys of the folded forms, then the forms'
// bytes (and for lines one only by their bytes, the lines' bytes). The
// lines are made of pieces where the locales' orders are at their most
// intricate: digits of several scripts beside ASCII ones (numbers by value
// when asked), Thai vowels written before their consonant, Vietnamese
// letters and marks, contractions, Japanese length marks. Every pair of
// lines is also held to the one comparison itself.
//
// The first input byte picks the locale, numbers by value, the equality
// and whether every line begins with a start longer than a key prefix (so
// that most lines tie on it); each further byte is a piece, or ends a line.
#include "fuzzcheck.h"

#include "lineops/collation.h"
#include "lineops/operations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lineops::Equality;
using lineopsfuzz::require;

constexpr std::array<std::string_view, 64> kPieces{
    // ASCII digits, letters that contract or sort apart in some locale, and
    // punctuation.
    "0", "1", "2", "9", "10", "a", "A", "b", "x", "y", "Y", "c", "h", "ch", "CH", "z", "w", "v", "i", "I", "l", "ll",
    "aa", "-", " ", ".",
    // Devanagari, Arabic-Indic, extended Arabic-Indic, Thai and fullwidth
    // digits.
    "\xE0\xA5\xA6", "\xE0\xA5\xA7", "\xE0\xA5\xA8", "\xD9\xA0", "\xD9\xA1", "\xD9\xA2", "\xDB\xB2", "\xE0\xB9\x90",
    "\xE0\xB9\x91", "\xE0\xB9\x92", "\xEF\xBC\x92",
    // Thai consonants, vowels written before them, a tone mark and the
    // repetition mark.
    "\xE0\xB8\x81", "\xE0\xB8\x82", "\xE0\xB9\x80", "\xE0\xB9\x84", "\xE0\xB9\x88", "\xE0\xB9\x86",
    // Vietnamese letters, precomposed and with combining marks.
    "\xC6\xA1", "\xC6\xB0", "\xC4\x91", "\xC3\xA1", "\xE1\xBA\xA1", "\xE1\xBA\xA5", "\xCC\x81", "\xCC\xA3",
    // Letters of the Nordic, Turkish and Czech orders.
    "\xC3\xA4", "\xC3\xB6", "\xC3\xA5", "\xC3\x85", "\xC4\xB1", "\xC4\xB0", "\xC5\x99", "\xC4\x8D",
    // Katakana, hiragana, the length mark and an iteration mark.
    "\xE3\x82\xA2", "\xE3\x81\x8B", "\xE3\x83\xBC", "\xE3\x82\x9D",
    // A byte that does not decode.
    "\xFF"};

constexpr std::array<const char*, 11> kLocales{"sv_SE", "vi_VN", "th_TH", "ja_JP", "tr_TR", "cs_CZ",
                                               "da_DK", "es_ES", "hi_IN", "root",  "fr_CA"};

// Longer than a key prefix in every locale's keys.
constexpr std::string_view kLongStart = "pppppppppppppppppppppppppppppppppppppppp";

lineops::LineCollation& collationFor(unsigned char selector)
{
    static const auto collations = [] {
        std::array<lineops::LineCollation*, kLocales.size()> made{};
        for (std::size_t i = 0; i < kLocales.size(); ++i)
            made[i] = new lineops::LineCollation(lineops::TextSettings{kLocales[i], "UTF-8"});
        return made;
    }();
    return *collations[selector % kLocales.size()];
}

class Folder {
public:
    Folder()
    {
        const std::filesystem::path inMemory = "/dev/shm";
        const std::filesystem::path parent =
            std::filesystem::is_directory(inMemory) ? inMemory : std::filesystem::temp_directory_path();
        std::string name = (parent / "brimsel-order-XXXXXX").string();
        require(mkdtemp(name.data()) != nullptr, "a temporary folder is made");
        m_path = name;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Entry {
    std::string line;
    std::string folded;
    std::string key;
    std::uint64_t count = 1;
};

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

// The one order of the model: whole keys, then folded forms, then where
// lines are one only by their bytes, the lines.
int modelOrder(const Entry& a, const Entry& b, bool byLines)
{
    if (const int byKey = a.key.compare(b.key); byKey != 0)
        return signOf(byKey);
    if (const int byForm = a.folded.compare(b.folded); byForm != 0)
        return signOf(byForm);
    return byLines ? signOf(a.line.compare(b.line)) : 0;
}

// What an operation writes by the model: the groups (one identity each,
// spelt as their first line, counted), or every line, a group's lines in
// the reverse of their source order.
std::string modelOutput(const std::vector<std::string>& lines, lineops::LineCollation& collation, Equality equality,
                        bool all, bool counts)
{
    std::vector<Entry> entries;
    std::map<std::string, std::size_t> groupOf;
    for (const std::string& line : lines) {
        Entry entry{line, {}, {}, 1};
        collation.appendFolded(line, entry.folded);
        if (!all) {
            const std::string identity = equality == Equality::ExactBytes ? line : entry.folded;
            const auto [group, added] = groupOf.emplace(identity, entries.size());
            if (!added) {
                ++entries[group->second].count;
                continue;
            }
        }
        collation.appendSortKey(entry.folded, entry.key);
        entries.push_back(std::move(entry));
    }
    if (all)
        std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return modelOrder(a, b, equality == Equality::ExactBytes) < 0;
    });
    std::string out;
    for (const Entry& entry : entries)
        out += entry.line + (counts ? ": " + std::to_string(entry.count) : "") + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The runs on disk take a file or two a line; longer inputs teach
    // nothing new.
    if (size == 0 || size > 512)
        return 0;
    const unsigned char selector = data[0];
    const bool natural = (selector & 0x10) != 0;
    const Equality equality = (selector & 0x20) != 0 ? Equality::ExactBytes : Equality::IgnoringCase;
    const bool longStart = (selector & 0x40) != 0;
    lineops::LineCollation& collation = collationFor(static_cast<unsigned char>(selector & 0x0F));

    std::vector<std::string> lines;
    std::string line(longStart ? kLongStart : "");
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] >= 0xC0) {
            lines.push_back(line);
            line = longStart ? kLongStart : "";
        } else {
            line += kPieces[data[i] % kPieces.size()];
        }
    }
    if (line.size() > (longStart ? kLongStart.size() : 0))
        lines.push_back(line);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";

    // The comparison itself: antisymmetric, zero exactly for equal forms,
    // and the order of the whole keys. Each collation the model asks is
    // made and taught once.
    static std::map<unsigned, lineops::LineCollation> clones;
    const unsigned cloneKey = selector & 0x3Fu;
    if (clones.find(cloneKey) == clones.end())
        clones.emplace(cloneKey, collation.cloneFor(equality, natural));
    lineops::LineCollation& ordered = clones.at(cloneKey);
    std::vector<Entry> forms;
    for (const std::string& l : lines) {
        Entry entry{l, {}, {}, 1};
        ordered.appendFolded(l, entry.folded);
        ordered.appendSortKey(entry.folded, entry.key);
        forms.push_back(std::move(entry));
    }
    for (const Entry& a : forms) {
        for (const Entry& b : forms) {
            const int order = signOf(ordered.compareFolded(a.folded, b.folded));
            require(order == -signOf(ordered.compareFolded(b.folded, a.folded)), "the comparison is antisymmetric");
            require((order == 0) == (a.folded == b.folded), "forms compare equal exactly when they are equal");
            require(order == modelOrder(a, b, false), "forms compare as their whole keys, then their bytes");
        }
    }

    static const Folder folder;
    const std::string source = folder.file("source");
    const std::string output = folder.file("output");
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    struct Operation {
        lineops::LineOperation run;
        bool all;
        bool counts;
    };
    const Operation operations[] = {
        {lineops::deduplicate, false, false}, {lineops::countDupes, false, true}, {lineops::sortOnly, true, false}};
    struct Way {
        std::uint64_t memoryBudget;
        unsigned workers;
    };
    const Way ways[] = {{0, 1}, {0, 3}, {256, 1}, {256, 2}, {256, 3}};
    for (const Operation& operation : operations) {
        const std::string expected = modelOutput(lines, ordered, equality, operation.all, operation.counts);
        for (const Way& way : ways) {
            lineops::OperationOptions options;
            options.equality = equality;
            options.naturalNumbers = natural;
            options.memoryBudget = way.memoryBudget;
            options.workers = way.workers;
            options.lineBreak = lineops::LineBreak::Lf;
            options.temporaryFolder = folder.path().string();
            options.decompress = false;
            operation.run(source, output, collation, options);
            require(readFile(output) == expected, "every way writes the model's bytes");
        }
    }
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    require(entries == 2, "no temporary file is left behind");
    return 0;
}
