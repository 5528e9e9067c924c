// SPDX-License-Identifier: GPL-3.0-or-later
// The sorted line list: its two duplicates policies, the binary search's
// results, occurrence counts, and loading that replaces and can be added to.
#include "lineops/sortedlinelist.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

using lineops::Duplicates;
using lineops::SortedLineList;

// Exercises the sorted list through its public calls: lines are added one by one or loaded as a
// whole, then read back by index, looked up, or saved and compared as file text. The tests run the
// Ignored policy, which joins equal lines into one counted entry, against Accepted, which keeps
// each line. Equality disregards letter case under the fixture's collation, which is declared once
// and handed to every list.
class SortedLineListTest : public ::testing::Test {
protected:
    static std::vector<std::string> linesOf(const SortedLineList& list)
    {
        std::vector<std::string> lines;
        for (std::uint64_t i = 0; i < list.count(); ++i)
            lines.emplace_back(list.lineAt(i));
        return lines;
    }
    static std::vector<std::uint64_t> occurrencesOf(const SortedLineList& list)
    {
        std::vector<std::uint64_t> counts;
        for (std::uint64_t i = 0; i < list.count(); ++i)
            counts.push_back(list.occurrencesAt(i));
        return counts;
    }
    // The order of `lines` matters: it decides which spelling is kept under Ignored and how equal
    // lines are placed under Accepted.
    static void addAll(SortedLineList& list, const std::vector<std::string>& lines)
    {
        for (const auto& line : lines)
            list.add(line);
    }
    // The index is checked even when nothing is found, since it then tells where the line would be
    // inserted.
    static void expectLookUp(const SortedLineList& list, std::string_view line, bool found, std::uint64_t index)
    {
        const lineops::LookupResult result = list.lookUp(line);
        EXPECT_EQ(found, result.found) << ::testing::PrintToString(std::string(line));
        EXPECT_EQ(index, result.index) << ::testing::PrintToString(std::string(line));
    }

    lineops::LineCollation m_collation{lineops::TextSettings{"en_US", "UTF-8"}};
};

TEST_F(SortedLineListTest, IgnoredKeepsTheFirstSpellingAndCountsTheRest)
{
    SortedLineList list(Duplicates::Ignored, m_collation);
    // "Apple" comes before "apple" and "APPLE", so it stays as the spelling and the other two
    // raise its count to 3.
    addAll(list, {"b", "Apple", "a", "apple", "APPLE"});
    EXPECT_EQ((std::vector<std::string>{"a", "Apple", "b"}), linesOf(list));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 3, 1}), occurrencesOf(list));
}

TEST_F(SortedLineListTest, AcceptedPutsANewLineInFrontOfItsEquals)
{
    SortedLineList list(Duplicates::Accepted, m_collation);
    // Each new equal goes before the former ones: "Apple", then "apple" in front of it, then
    // "APPLE" in front of both. None are joined, so every count stays 1.
    addAll(list, {"b", "Apple", "a", "apple", "APPLE"});
    EXPECT_EQ((std::vector<std::string>{"a", "APPLE", "apple", "Apple", "b"}), linesOf(list));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 1, 1, 1, 1}), occurrencesOf(list));
}

TEST_F(SortedLineListTest, AnEmptyListFindsNothingAtZero)
{
    for (const auto policy : {Duplicates::Ignored, Duplicates::Accepted}) {
        const SortedLineList list(policy, m_collation);
        EXPECT_EQ(0u, list.count());
        expectLookUp(list, "", false, 0);
        expectLookUp(list, "x", false, 0);
    }
}

TEST_F(SortedLineListTest, LookUpUnderIgnoredGivesTheEqualLineOrTheInsertionPlace)
{
    SortedLineList list(Duplicates::Ignored, m_collation);
    addAll(list, {"b", "Apple", "a", "fig", "pear", "cherry"});
    // a, Apple, b, cherry, fig, pear
    expectLookUp(list, "A", true, 0);
    expectLookUp(list, "APPLE", true, 1);
    expectLookUp(list, "Pear", true, 5);
    expectLookUp(list, "FIG", true, 4);
    expectLookUp(list, "", false, 0);
    // "ab" sorts after "a" and before "Apple", hence place 1. In the same way "pea" goes just
    // before "pear" at 5, and "zebra" gets 6, the count, as the place past the end.
    expectLookUp(list, "ab", false, 1);
    expectLookUp(list, "c", false, 3);
    expectLookUp(list, "zebra", false, 6);
    expectLookUp(list, "pea", false, 5);
}

TEST_F(SortedLineListTest, LookUpUnderAcceptedGivesTheFirstLineNotLess)
{
    SortedLineList list(Duplicates::Accepted, m_collation);
    // The five spellings of b fill places 1 to 5, the newest first. A search for any of them must
    // give 1, not whichever equal the binary search meets first, and "bb" gives 6, the place after
    // them all.
    addAll(list, {"x", "b", "B", "a", "b", "c", "B", "b", "d"});
    // a, b, B, b, B, b, c, d, x
    ASSERT_EQ(9u, list.count());
    expectLookUp(list, "b", true, 1);
    expectLookUp(list, "B", true, 1);
    expectLookUp(list, "a", true, 0);
    expectLookUp(list, "c", true, 6);
    expectLookUp(list, "x", true, 8);
    expectLookUp(list, "bb", false, 6);
    expectLookUp(list, "", false, 0);
    expectLookUp(list, "y", false, 9);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "B", "b", "B", "b", "c", "d", "x"}), linesOf(list));
}

TEST_F(SortedLineListTest, LoadingReplacesTheFormerLines)
{
    SortedLineList list(Duplicates::Ignored, m_collation);
    addAll(list, {"x", "y"});
    // "x" and "y" must be gone, and the unended last line "B" must count towards "b", giving 2.
    list.loadFromText(brimseltest::blockOf("b\r\na\nB"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), linesOf(list));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2}), occurrencesOf(list));

    list.loadFromText(brimseltest::blockOf(""));
    EXPECT_EQ(0u, list.count());
}

TEST_F(SortedLineListTest, LinesCanBeAddedAfterLoading)
{
    SortedLineList ignored(Duplicates::Ignored, m_collation);
    ignored.loadFromText(brimseltest::blockOf("d\nb\nB"));
    // "D" meets the loaded "d" and raises its count to 2 while the loaded spelling stays, so
    // loaded and added lines share one order and one set of counts.
    addAll(ignored, {"c", "D", "a"});
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), linesOf(ignored));
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 1, 2}), occurrencesOf(ignored));

    SortedLineList accepted(Duplicates::Accepted, m_collation);
    // Loading places equals as adding does: "B" comes later in the text and so stands before "b".
    // The added "D" then goes in front of the loaded "d".
    accepted.loadFromText(brimseltest::blockOf("d\nb\nB"));
    addAll(accepted, {"c", "D", "bB"});
    EXPECT_EQ((std::vector<std::string>{"B", "b", "bB", "c", "D", "d"}), linesOf(accepted));
}

TEST_F(SortedLineListTest, ALongLineIsKeptWhole)
{
    const std::string longLine(20000, 'q');
    SortedLineList list(Duplicates::Ignored, m_collation);
    list.loadFromText(brimseltest::blockOf("a\n" + longLine + "\r\n" + longLine + "\r\nz"));
    ASSERT_EQ(3u, list.count());
    EXPECT_EQ(longLine, list.lineAt(1));
    EXPECT_EQ(2u, list.occurrencesAt(1));
}

// Long lines that agree on their first few hundred bytes, some differing
// only in length, others only in letter case, spread over a source large
// enough for two workers: each distinct line is one entry with its count.
TEST_F(SortedLineListTest, LongLinesThatPartLateAreCountedApart)
{
    const std::string shared(300, 'a');
    // The lengths lie close together, and the lines of 301 letters part only at the last one.
    // `shared + "b"` and `shared + "B"` are equal apart from case, so the nine kinds make eight
    // entries.
    const std::vector<std::string> kinds = {
        std::string(254, 'a'), std::string(255, 'a'), std::string(256, 'a'), shared, shared + "a", shared + "b",
        shared + "B",          std::string(16, 'a'),  std::string(17, 'a')};
    std::map<std::string, std::uint64_t> expected;
    std::string text;
    std::uint64_t state = 7;
    while (text.size() < (std::size_t(3) << 20)) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The high bits choose the kind because the low bits of such a generator repeat after a
        // short period.
        const std::string& line = kinds[(state >> 33) % kinds.size()];
        text += line + "\n";
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ++expected[lower];
    }
    SortedLineList list(Duplicates::Ignored, m_collation);
    list.loadFromText(brimseltest::blockOf(text));
    std::map<std::string, std::uint64_t> counted;
    for (std::uint64_t i = 0; i < list.count(); ++i) {
        std::string lower(list.lineAt(i));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Counts are summed by lower-case text, so a group wrongly split into two entries would
        // still give the right sum. The comparison of list.count() with the number of expected
        // groups is what reveals a split.
        counted[lower] += list.occurrencesAt(i);
    }
    EXPECT_EQ(expected.size(), list.count());
    EXPECT_TRUE(expected == counted);
}

TEST_F(SortedLineListTest, SavingWritesTheMarkThenEveryLineWithCrLf)
{
    const brimseltest::TempFolder folder;
    SortedLineList list(Duplicates::Ignored, m_collation);
    // The lines end in LF, CR LF and a lone CR, the last one in nothing. That gives pear, Apple,
    // pear, apple, so each entry counts 2 under its first spelling.
    list.loadFromText(brimseltest::blockOf("\xEF\xBB\xBF"
                                           "pear\nApple\r\npear\rapple"));
    EXPECT_TRUE(list.hasByteOrderMark());

    list.saveToFile(folder.file("lines.txt"));
    EXPECT_EQ("\xEF\xBB\xBF"
              "Apple\r\npear\r\n",
              brimseltest::readFile(folder.file("lines.txt")));
    list.saveCountsToFile(folder.file("counts.txt"));
    EXPECT_EQ("\xEF\xBB\xBF"
              "Apple: 2\r\npear: 2\r\n",
              brimseltest::readFile(folder.file("counts.txt")));

    // A list that was never loaded has no mark to write and no lines, so its file is empty.
    SortedLineList empty(Duplicates::Accepted, m_collation);
    empty.saveToFile(folder.file("empty.txt"));
    EXPECT_EQ("", brimseltest::readFile(folder.file("empty.txt")));
}

TEST_F(SortedLineListTest, LoadingFromAFileMatchesLoadingItsText)
{
    const brimseltest::TempFolder folder;
    // Mixes all three kinds of break, two empty lines and an unended last line, so that a
    // difference in how the file and the text are split would change the lines or their counts.
    const std::string text = "\xEF\xBB\xBF"
                             "b\r\nApple\n\na\rapple\r\rAPPLE";
    brimseltest::writeFile(folder.file("source.txt"), text);
    for (const auto policy : {Duplicates::Ignored, Duplicates::Accepted}) {
        SortedLineList fromFile(policy, m_collation);
        fromFile.loadFromFile(folder.file("source.txt"));
        SortedLineList fromText(policy, m_collation);
        fromText.loadFromText(brimseltest::blockOf(text));
        EXPECT_EQ(linesOf(fromText), linesOf(fromFile));
        EXPECT_EQ(occurrencesOf(fromText), occurrencesOf(fromFile));
        EXPECT_TRUE(fromFile.hasByteOrderMark());
    }
}

} // namespace
