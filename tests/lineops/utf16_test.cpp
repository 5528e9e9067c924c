// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of UTF-16 sources: worked as their text in UTF-8 would be,
// written back in their own form, and what is no UTF-16 kept byte for byte.
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brimseltest;
using namespace std::string_literals;
using lineops::Duplicates;

class Utf16ModelTest : public ModelFixture {};

// UTF-16 sources: valid text of the pieces of kPieces, with the characters
// beyond the first plane as surrogate pairs.
const std::vector<std::string> kTextPieces = {
    "apple",
    "Apple",
    "APPLE",
    "b",
    "B",
    "pear",
    "PEAR",
    "\xC3\xA9",
    "\xC3\x89",
    "e\xCC\x81",
    "e",
    "E",
    "\xC3\x9F",
    "ss",
    "SS",
    "\xE1\xBA\x9E",
    "\xEF\xBC\xA1",
    "\xCF\x83",
    "\xCF\x82",
    "\xCE\xA3",
    "k",
    "\xE2\x84\xAA",
    "\0"s,
    " ",
    "-",
    "1",
    "10",
    "\xF0\x9F\x98\x80",
    "\xF0\x9F\x98\x81",
    "\xEF\xBB\xBF",
};

// Valid UTF-8 as UTF-16 of either byte order.
std::string utf16Of(std::string_view utf8, bool littleEndian)
{
    std::string out;
    const auto unit = [&](char32_t u) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out += littleEndian ? std::string{low, high} : std::string{high, low};
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        i += length;
    }
    return out;
}

// A source in UTF-16 is worked as its text in UTF-8 would be, in memory and
// through runs, whatever the charset of the locale, and written back in its
// own UTF-16 after its mark. Only the mark is taken off: a U+FEFF after it,
// even at the start of the first line, is text.
TEST_P(Utf16ModelTest, Utf16SourcesComeBackInTheirOwnForm)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    lineops::LineCollation utf8({GetParam().icuLocale, "UTF-8"});
    std::mt19937 random(1616u);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 8; ++round) {
        std::string text = round < 4 ? kBom : "";
        const std::size_t lines = 1 + pick(40);
        const char* const breaks[] = {"\r\n", "\n", "\r"};
        for (std::size_t i = 0; i < lines; ++i) {
            for (std::size_t p = pick(4); p > 0; --p)
                text += kTextPieces[pick(kTextPieces.size())];
            text += breaks[pick(3)];
        }
        // The text is worked as UTF-8 after a mark of its own.
        const Split split = splitByTheRules(kBom + text);
        const bool littleEndian = round % 2 == 0;
        const std::string mark = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        brimseltest::writeFile(source, mark + utf16Of(text, littleEndian));
        SCOPED_TRACE("round " + std::to_string(round) + ", text " + ::testing::PrintToString(text));
        const struct {
            const char* name;
            lineops::LineOperation operation;
            std::string expected;
        } operations[] = {
            {"dedupe", lineops::deduplicate,
             outputOf(split, sortedByModel(split.lines, Duplicates::Ignored, utf8), false)},
            {"sort", lineops::sortOnly, outputOf(split, sortedByModel(split.lines, Duplicates::Accepted, utf8), false)},
            {"count", lineops::countDupes,
             outputOf(split, sortedByModel(split.lines, Duplicates::Ignored, utf8), true)},
        };
        for (const auto& o : operations) {
            SCOPED_TRACE(o.name);
            lineops::OperationOptions options;
            options.temporaryFolder = temporaries.path();
            expectEveryWayWrites(mark + utf16Of(o.expected.substr(kBom.size()), littleEndian), options,
                                 inMemoryAndThroughRuns(0, {256}),
                                 {{"output", fromFile(o.operation, source, output, m_collation)}});
        }
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// What is not UTF-16 in a UTF-16 source keeps its identity: every line
// comes back with its bytes, lone surrogates too, each break at an even
// offset, and an odd last byte, no unit of any line, as the last byte.
TEST(Utf16Test, LoneSurrogatesKeepTheirBytesAndAnOddLastByteStaysLast)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::vector<std::string> lines = {"b\0"s, "\0\xD8"s, "a\0"s, "\0\xDCx\0"s, "\x3D\xD8\x00\xDE"s, "c\0"s};
    std::string text = "\xFF\xFE";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? "\n\0"s : "");
    brimseltest::writeFile(source, text + "A");
    lineops::LineCollation collation({"en_US", "UTF-8"});
    for (const auto operation : {lineops::deduplicate, lineops::sortOnly}) {
        lineops::OperationOptions options;
        options.lineBreak = lineops::LineBreak::Lf;
        operation(source, folder.file("output.txt"), collation, options);
        const std::string written = brimseltest::readFile(folder.file("output.txt"));
        ASSERT_TRUE(written.starts_with("\xFF\xFE"));
        ASSERT_TRUE(written.ends_with("\n\0A"s)) << ::testing::PrintToString(written);
        std::vector<std::string> back;
        for (std::size_t at = 2, from = 2; at + 1 < written.size(); at += 2) {
            if (written.compare(at, 2, "\n\0"s) == 0) {
                back.push_back(written.substr(from, at - from));
                from = at + 2;
            }
        }
        std::vector<std::string> expected = lines;
        std::sort(expected.begin(), expected.end());
        std::sort(back.begin(), back.end());
        EXPECT_EQ(expected, back);
    }
}

// An odd last byte follows the whole output, whatever line it came after
// and wherever the order puts that line, in memory and through runs: the
// output reads back in units.
TEST(Utf16Test, AnOddLastByteIsTheOutputsLastByte)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    const std::string list = folder.file("list.txt");
    brimseltest::writeFile(list, "a\n");
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    const struct {
        const char* name;
        lineops::LineOperation operation;
        std::string source;
        bool subtract;
        std::string expected;
    } cases[] = {
        {"sort, after a break", lineops::sortOnly, le + "b\0\n\0a\0\n\0\x01"s, false, le + "a\0\n\0b\0\n\0\x01"s},
        {"sort, after an unended line", lineops::sortOnly, le + "b\0\n\0a\0\x01"s, false, le + "a\0\n\0b\0\n\0\x01"s},
        {"dedupe, big-endian", lineops::deduplicate, be + "\0b\0\n\0a\0\n\0A\x7F"s, false, be + "\0a\0\n\0b\0\n\x7F"s},
        {"count", lineops::countDupes, le + "b\0\n\0a\0\n\0\xFF"s, false,
         le + "a\0:\0 \0"
              "1\0\n\0b\0:\0 \0"
              "1\0\n\0\xFF"s},
        {"the odd byte alone", lineops::sortOnly, le + "\x01"s, false, le + "\x01"s},
        {"a list subtracted", lineops::deduplicate, le + "b\0\n\0a\0\x01"s, true, le + "b\0\n\0\x01"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brimseltest::writeFile(source, c.source);
        lineops::OperationOptions options;
        options.lineBreak = lineops::LineBreak::Lf;
        options.temporaryFolder = temporaries.path();
        if (c.subtract)
            options.selection.subtract = {list};
        expectEveryWayWrites(c.expected, options, inMemoryAndThroughRuns(2, {1, 256}),
                             {{"output", fromFile(c.operation, source, output, collation)}});
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// The lists of a UTF-16 source choose its lines as for its UTF-8 text, in
// memory and parted on disk; they are read once, by the UTF-8 copy's own
// run, and one that is missing fails with the output untouched.
TEST(Utf16Test, ListsChooseTheLinesOfAUtf16SourceReadOnce)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    brimseltest::writeFile(source, "\xFF\xFE" + utf16Of("pear\nApple\nfig\napple\nkiwi\n", true));
    brimseltest::writeFile(folder.file("old.txt"), "FIG\nKiwi\n");
    lineops::LineCollation collation({"en_US", "UTF-8"});
    lineops::OperationOptions options;
    options.temporaryFolder = temporaries.path();
    options.selection.subtract = {folder.file("old.txt")};
    int listsRead = 0;
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256)}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        options.memoryBudget = budget;
        listsRead = 0;
        options.explain = [&](const std::string& line) {
            listsRead += line.starts_with("plan:") && line.find("the lists' lines") != std::string::npos ? 1 : 0;
        };
        lineops::deduplicate(source, output, collation, options);
        EXPECT_EQ("\xFF\xFE" + utf16Of("Apple\r\npear\r\n", true), brimseltest::readFile(output));
        EXPECT_EQ(1, listsRead);
    }
    options.selection.common = {folder.file("missing.txt")};
    EXPECT_THROW(lineops::deduplicate(source, output, collation, options), lineops::EFOpenError);
    EXPECT_EQ("\xFF\xFE" + utf16Of("Apple\r\npear\r\n", true), brimseltest::readFile(output));
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// A list in UTF-16 is read as its text, as a source is: of either byte
// order, its lines ended as a source's are, an odd last byte no line's,
// for a source of UTF-8, of a one-byte charset or of UTF-16, with the
// lists in memory and parted on disk.
TEST(Utf16Test, Utf16ListsAreReadAsTheirText)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string list = folder.file("list.txt");
    const std::string output = folder.file("output.txt");
    const std::string le = "\xFF\xFE";
    const std::string be = "\xFE\xFF";
    const std::string fruit = "pear\nApple\nfig\napple\nkiwi\n";
    const struct {
        const char* name;
        lineops::TextSettings settings;
        std::string source;
        std::string list;
        bool subtract;
        std::string expected;
    } cases[] = {
        {"subtracted, little-endian",
         {"en_US", "UTF-8"},
         fruit,
         le + utf16Of("FIG\nKiwi\n", true),
         true,
         "Apple\npear\n"},
        {"in common, big-endian", {"en_US", "UTF-8"}, fruit, be + utf16Of("FIG\nKiwi\n", false), false, "fig\nkiwi\n"},
        {"breaks of every kind, the last line unended",
         {"en_US", "UTF-8"},
         fruit,
         le + utf16Of("fig\r\nAPPLE\rkiwi", true),
         false,
         "Apple\nfig\nkiwi\n"},
        {"an odd last byte",
         {"en_US", "UTF-8"},
         fruit,
         le + utf16Of("fig\n", true) + "\x01",
         true,
         "Apple\nkiwi\npear\n"},
        {"a source of a one-byte charset",
         {"root", "ISO-8859-1"},
         "\xE9t\xE9\nb\n",
         le + utf16Of("\xC3\x89T\xC3\x89\n", true),
         true,
         "b\n"},
        {"a UTF-16 source",
         {"en_US", "UTF-8"},
         le + utf16Of(fruit, true),
         be + utf16Of("PEAR\n", false),
         true,
         le + utf16Of("Apple\nfig\nkiwi\n", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brimseltest::writeFile(source, c.source);
        brimseltest::writeFile(list, c.list);
        lineops::LineCollation collation(c.settings);
        lineops::OperationOptions options;
        options.lineBreak = lineops::LineBreak::Lf;
        options.temporaryFolder = temporaries.path();
        (c.subtract ? options.selection.subtract : options.selection.common) = {list};
        expectEveryWayWrites(c.expected, options, inMemoryAndThroughRuns(2, {1, 256}),
                             {{"output", fromFile(lineops::deduplicate, source, output, collation)}});
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, Utf16ModelTest, ::testing::ValuesIn(modelSettings()), nameOf);

} // namespace
