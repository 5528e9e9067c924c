// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of the code-point order of the C and POSIX locales and of the
// natural order of numbers: every operation, in memory and through runs on
// disk, with one worker and several, against orders written here from their
// rules (byte strings, code points, digit runs by value, and for the
// locale's numeric order a collator of the test's own).
#include "lineops/operations.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unicode/ucol.h>

namespace {

using namespace std::string_literals;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Byte strings as unsigned bytes, a string that is a prefix of another first.
int byBytes(const std::string& a, const std::string& b)
{
    return sign(a.compare(b));
}

// The code points of a folded form: UTF-8 that may hold lone surrogates.
std::vector<char32_t> codePointsOf(const std::string& utf8)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

// Digit runs by their value (leading zeros left out), every other byte by
// itself; a string that runs out first comes first.
int byNumbersThenBytes(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (!isDigit(a[i]) || !isDigit(b[j])) {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const auto number = [](const std::string& s, std::size_t& at) {
            while (at < s.size() && s[at] == '0')
                ++at;
            const std::size_t from = at;
            while (at < s.size() && isDigit(s[at]))
                ++at;
            return s.substr(from, at - from);
        };
        const std::string x = number(a, i);
        const std::string y = number(b, j);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        if (x != y)
            return byBytes(x, y);
    }
    return (i < a.size()) - (j < b.size());
}

std::string lowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The locale's collator with numbers by value, as the test opens it.
struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

std::unique_ptr<UCollator, CollatorClose> numericCollator(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(locale == "root" ? "" : locale.c_str(), &status));
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return collator;
}

// What each setting of the test means: its settings, whether numbers go by
// value, and its lines (ASCII alone where the model folds ASCII only).
struct OrderSetting {
    const char* name;
    lineops::TextSettings settings;
    bool natural;
};

void PrintTo(const OrderSetting& setting, std::ostream* os)
{
    *os << setting.name;
}

const OrderSetting kSettings[] = {
    {"C", {"root", "ANSI_X3.4-1968", true}, false},     {"C_UTF_8", {"root", "UTF-8", true}, false},
    {"C_Latin1", {"root", "ISO-8859-1", true}, false},  {"C_natural", {"root", "ANSI_X3.4-1968", true}, true},
    {"C_UTF_8_natural", {"root", "UTF-8", true}, true}, {"root_natural", {"root", "UTF-8", false}, true},
    {"en_US_natural", {"en_US", "UTF-8", false}, true},
};

// Bytes above 0x7F valid and not, NUL and other controls, punctuation on
// both sides of the letters, a letter whose folding leaves ASCII (the
// Kelvin sign), and digits.
const std::vector<std::string> kBytePieces = {
    "a",
    "A",
    "b",
    "B",
    "ab",
    "z",
    "Z",
    "\xC3\xA9",
    "\xC3\x89",
    "\xFF",
    "\xFE",
    "\x80",
    "\xC3",
    "\0"s,
    "\x01",
    " ",
    "-",
    "_",
    "[",
    "~",
    "9",
    "10",
    "k",
    "K",
    "\x7F",
    "\xE2\x84\xAA",
    "\xCF\x83",
    "\xCE\xA3",
    "\xED\xB3\xBF",
};

// Numbers of every length around the one-byte count, with leading zeros,
// among letters in both cases, NUL and punctuation.
const std::vector<std::string> kNumberPieces = {
    "file",
    "File",
    "FILE",
    "a",
    "B",
    "0",
    "00",
    "1",
    "2",
    "9",
    "10",
    "010",
    "99",
    "100",
    "12345678901234567890123",
    "000000000000000000000000000000000000012",
    "-",
    " ",
    ".",
    "\0"s,
    "~",
};

class OrderModelTest : public ::testing::TestWithParam<OrderSetting> {
protected:
    OrderModelTest() : m_collation(GetParam().settings)
    {
        if (!GetParam().settings.codePointOrder)
            m_numeric = numericCollator(GetParam().settings.icuLocale);
    }

    const std::vector<std::string>& pieces() const { return GetParam().natural ? kNumberPieces : kBytePieces; }

    // The identity of a line ignoring case. Under the C locale's ASCII a
    // byte above 0x7F stands for U+DC00 + byte; elsewhere the library's
    // folding is taken, whose equality the other model tests hold.
    std::string folded(const std::string& line)
    {
        if (GetParam().natural)
            return lowerAscii(line);
        if (GetParam().settings.charset != "ANSI_X3.4-1968") {
            std::string form;
            m_collation.appendFolded(line, form);
            return form;
        }
        std::string form;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                form += lowerAscii(std::string(1, c));
            } else {
                const char32_t point = 0xDC00 + byte;
                form += static_cast<char>(0xE0 | (point >> 12));
                form += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                form += static_cast<char>(0x80 | (point & 0x3F));
            }
        }
        return form;
    }

    // The order of two identities ignoring case.
    int foldedOrder(const std::string& a, const std::string& b)
    {
        if (!GetParam().settings.codePointOrder) {
            const std::u16string x(a.begin(), a.end());
            const std::u16string y(b.begin(), b.end());
            const int byCollator = ucol_strcoll(m_numeric.get(), x.data(), static_cast<int32_t>(x.size()), y.data(),
                                                static_cast<int32_t>(y.size()));
            return byCollator != 0 ? byCollator : byBytes(a, b);
        }
        if (GetParam().natural)
            return byNumbersThenBytes(a, b) != 0 ? byNumbersThenBytes(a, b) : byBytes(a, b);
        const std::vector<char32_t> x = codePointsOf(a);
        const std::vector<char32_t> y = codePointsOf(b);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())   ? -1
               : std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()) ? 1
                                                                                      : 0;
    }

    // The order of two lines that are one only when their bytes are.
    int exactOrder(const std::string& a, const std::string& b)
    {
        if (GetParam().settings.codePointOrder) {
            const int byNumbers = GetParam().natural ? byNumbersThenBytes(a, b) : 0;
            return byNumbers != 0 ? byNumbers : byBytes(a, b);
        }
        const int byFolded = foldedOrder(folded(a), folded(b));
        return byFolded != 0 ? byFolded : byBytes(a, b);
    }

    // The output of an operation as the rules say: groups of one identity
    // (first spelling kept, counted), or every line, a group's lines in the
    // reverse of their source order, each ended by LF.
    std::string expected(const std::vector<std::string>& lines, lineops::Equality equality, bool all, bool counts,
                         bool firstOccurrences)
    {
        const bool exact = equality == lineops::Equality::ExactBytes;
        struct Entry {
            std::string identity;
            std::string line;
            std::uint64_t count;
        };
        std::vector<Entry> entries;
        std::map<std::string, std::size_t> groupOf;
        for (const std::string& line : lines) {
            const std::string identity = exact ? line : folded(line);
            if (!all) {
                const auto [group, added] = groupOf.emplace(identity, entries.size());
                if (!added) {
                    ++entries[group->second].count;
                    continue;
                }
            }
            entries.push_back({identity, line, 1});
        }
        if (!firstOccurrences) {
            if (all)
                std::reverse(entries.begin(), entries.end());
            std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
                return (exact ? exactOrder(a.line, b.line) : foldedOrder(a.identity, b.identity)) < 0;
            });
        }
        std::string out;
        for (const Entry& entry : entries)
            out += entry.line + (counts ? ": " + std::to_string(entry.count) : "") + "\n";
        return out;
    }

    std::string generateSource(std::mt19937& random, std::size_t lines, const std::string& start = "")
    {
        const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) {
            if (!start.empty() && pick(4) != 0)
                text += start.substr(0, pick(start.size() + 1));
            const std::size_t count = pick(4);
            for (std::size_t p = 0; p < count; ++p)
                text += pieces()[pick(pieces().size())];
            text += '\n';
        }
        return text;
    }

    // Every operation on `text` through `options`, against the rules.
    void expectOperationsFollowTheRules(const std::string& text, lineops::OperationOptions options)
    {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        brimseltest::writeFile(m_folder.file("source.txt"), text);
        options.lineBreak = lineops::LineBreak::Lf;
        options.naturalNumbers = GetParam().natural;
        options.temporaryFolder = m_temporaries.path();
        struct Operation {
            const char* name;
            lineops::LineOperation operation;
            bool all;
            bool counts;
            bool firstOccurrences;
        };
        const Operation operations[] = {
            {"dedupe", lineops::deduplicate, false, false, false},
            {"sort", lineops::sortOnly, true, false, false},
            {"count", lineops::countDupes, false, true, false},
            {"dedupe, first occurrences", lineops::deduplicate, false, false, true},
        };
        for (const auto equality : {lineops::Equality::IgnoringCase, lineops::Equality::ExactBytes}) {
            for (const Operation& o : operations) {
                SCOPED_TRACE(std::string(o.name) +
                             (equality == lineops::Equality::ExactBytes ? ", case-sensitive" : ""));
                options.equality = equality;
                options.ordering.order =
                    o.firstOccurrences ? lineops::LineOrder::FirstOccurrence : lineops::LineOrder::Alphabetical;
                o.operation(m_folder.file("source.txt"), m_folder.file("out.txt"), m_collation, options);
                const std::string written = brimseltest::readFile(m_folder.file("out.txt"));
                const std::string model = expected(lines, equality, o.all, o.counts, o.firstOccurrences);
                if (written != model) {
                    const auto differ = std::mismatch(model.begin(), model.end(), written.begin(), written.end());
                    const auto at = static_cast<std::size_t>(differ.first - model.begin());
                    const std::size_t from = at < 40 ? 0 : at - 40;
                    ADD_FAILURE() << "first difference at " << at << ": expected "
                                  << ::testing::PrintToString(model.substr(from, 80)) << ", written "
                                  << ::testing::PrintToString(written.substr(from, 80));
                    return;
                }
            }
        }
    }

    lineops::LineCollation m_collation;
    std::unique_ptr<UCollator, CollatorClose> m_numeric;
    brimseltest::TempFolder m_folder;
    brimseltest::TempFolder m_temporaries;
};

// Small sources in memory, and cut into runs of a line or a few, merged in
// many passes by one worker and by several.
TEST_P(OrderModelTest, SmallSourcesFollowTheRulesInMemoryAndThroughRuns)
{
    std::mt19937 random(1709u);
    for (int round = 0; round < 16; ++round) {
        const std::string text = generateSource(random, 1 + static_cast<std::size_t>(round) * 5);
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
            for (const unsigned workers : {1u, 3u}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", budget " + std::to_string(budget) + ", workers " +
                             std::to_string(workers) + ", source " + ::testing::PrintToString(text));
                lineops::OperationOptions options;
                options.memoryBudget = budget;
                options.workers = workers;
                expectOperationsFollowTheRules(text, options);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(m_temporaries.path()).empty());
}

// Sources of more than a megabyte whose lines share long starts beyond the
// key prefix: all workers group them in memory, and through runs of a few
// megabytes the last merge is cut into key ranges, a worker each.
TEST_P(OrderModelTest, LargeSourcesWithLongCommonStartsFollowTheRules)
{
    std::mt19937 random(2718u);
    const std::string start = GetParam().natural ? "logs/2026/FILE000000000000000000000000000000000017.part"
                                                 : "logs/\xC3\xA9t\xC3\xA9/archive-\xFF/a-very-long-common-start/";
    std::string text;
    while (text.size() < (std::size_t(5) << 18))
        text += generateSource(random, 1000, start);
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3) << 20}) {
        for (const unsigned workers : {1u, 2u, 5u}) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
            lineops::OperationOptions options;
            options.memoryBudget = budget;
            options.workers = workers;
            expectOperationsFollowTheRules(text, options);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Several runs of lines alike far beyond the key prefix (the addresses of
// a few hosts), one larger than a worker's share of them all and the others
// smaller: in memory the large one is ordered by every worker at once, the
// others each by one worker.
TEST_P(OrderModelTest, SeveralLongRunsOfTiesFollowTheRules)
{
    const std::vector<std::pair<std::string, int>> hosts = {
        {"https://www.example-shop.com/catalogue/garden/tools/item-", 20000},
        {"https://git.example.com/alice/projects/brimsel/commit/", 6000},
        {"http://news.example.org/2026/01/03/archive/story-", 5000},
        {"/home/frank/projects/dotfiles/src/third_party/json/", 4500},
    };
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        for (const auto& [host, lines] : hosts) {
            if (i >= lines)
                continue;
            // Numbers out of order, some written again in capitals.
            const std::string line = host + std::to_string(i * 7919 % lines) + (i % 3 == 0 ? "-A" : "-b");
            text += line + '\n';
            if (i % 11 == 0) {
                std::string shouted = line;
                for (char& c : shouted)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                text += shouted + '\n';
            }
        }
    }
    for (const unsigned workers : {2u, 3u, 5u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        lineops::OperationOptions options;
        options.workers = workers;
        expectOperationsFollowTheRules(text, options);
        if (::testing::Test::HasFailure())
            return;
    }
}

std::string nameOf(const ::testing::TestParamInfo<OrderSetting>& setting)
{
    return setting.param.name;
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderModelTest, ::testing::ValuesIn(kSettings), nameOf);

} // namespace
