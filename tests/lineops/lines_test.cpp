// SPDX-License-Identifier: GPL-3.0-or-later
// How a source splits into lines, and the byte-order mark at its start.
#include "grouping/linegrouping.h"
#include "lineops/lines.h"
#include "lineops/sortedlinelist.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

struct SplitCase {
    std::string source;
    Lines lines;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.source);
}

const SplitCase kSplitCases[] = {
    {""s, {}},
    {"a\r\nb\r\n"s, {"a", "b"}},
    {"a\rb"s, {"a", "b"}},
    {"a\nb"s, {"a", "b"}},
    {"a\r\nb"s, {"a", "b"}},
    {"a\r\n\r\n"s, {"a", ""}},
    {"\r\n\r\n\r\n"s, {"", "", ""}},
    {"a\n\rb"s, {"a", "", "b"}},
    {"a\r\r\nb"s, {"a", "", "b"}},
    // NUL is an ordinary byte of its line.
    {"ab\0cd\r\ne"s, {"ab\0cd"s, "e"}},
    {"a\r\n\0b"s, {"a", "\0b"s}},
    {"\0"s, {"\0"s}},
    {"\n"s, {""}},
    {"\r"s, {""}},
    {"\n\n"s, {"", ""}},
    {"\r\r"s, {"", ""}},
    {"\n\r"s, {"", ""}},
    {"a\r"s, {"a"}},
    {"a\n\n"s, {"a", ""}},
    {"a\r\n\n"s, {"a", ""}},
    {"a\r\r"s, {"a", ""}},
    {" a \t\r\n b"s, {" a \t", " b"}},
    {"\x1a"
     "b\r\nc\x1a"s,
     {"\x1a"
      "b",
      "c\x1a"}},
    // Lines longer than one 16-byte step of a vectorised search.
    {std::string(40, 'x') + "\r" + std::string(17, 'y') + "\n" + std::string(16, 'z'),
     {std::string(40, 'x'), std::string(17, 'y'), std::string(16, 'z')}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, ForEachLineGivesTheLinesInOrder)
{
    Lines lines;
    lineops::forEachLine(GetParam().source, [&](std::string_view line, std::uint64_t offset) {
        EXPECT_EQ(GetParam().source.substr(offset, line.size()), line);
        lines.emplace_back(line);
    });
    EXPECT_EQ(GetParam().lines, lines);
}

TEST_P(SplitTest, LoadingTakesExactlyTheseLines)
{
    lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    lineops::SortedLineList list(lineops::Duplicates::Accepted, collation);
    list.loadFromText(brimseltest::blockOf(GetParam().source));

    Lines loaded;
    for (std::uint64_t i = 0; i < list.count(); ++i)
        loaded.emplace_back(list.lineAt(i));
    Lines expected = GetParam().lines;
    std::sort(loaded.begin(), loaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, loaded);
    EXPECT_FALSE(list.hasByteOrderMark());
}

TEST_P(SplitTest, CountingFindsAsManyLines)
{
    EXPECT_EQ(GetParam().lines.size(), lineops::countLines(GetParam().source));
}

INSTANTIATE_TEST_SUITE_P(Breaks, SplitTest, ::testing::ValuesIn(kSplitCases));

// Texts of breaks and letters in every mix, cut at every length, so that
// pairs fall across and at the ends of the counter's sixteen-byte steps.
TEST(CountLinesTest, CountsWhatForEachLineFinds)
{
    std::uint64_t state = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const std::size_t size = round % 70;
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += "\r\nab"[(state >> 40) % 4];
        }
        for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 3); ++from) {
            const std::string_view view = std::string_view(text).substr(from);
            std::uint64_t lines = 0;
            lineops::forEachLine(view, [&](std::string_view, std::uint64_t) { ++lines; });
            EXPECT_EQ(lines, lineops::countLines(view)) << ::testing::PrintToString(std::string(view));
        }
    } // Long texts of breaks only, where every lane of the counter fills.
    for (const std::string& unit : {"\n"s, "\r"s, "\r\n"s, "\n\r"s, "a\r"s}) {
        std::string text;
        while (text.size() < 20000)
            text += unit;
        std::uint64_t lines = 0;
        lineops::forEachLine(text, [&](std::string_view, std::uint64_t) { ++lines; });
        EXPECT_EQ(lines, lineops::countLines(text)) << ::testing::PrintToString(unit);
    }
}

// Lines ended by NUL: CR and LF are bytes of their line, a mark is no
// mark, and the counter finds what the split finds, however the NULs fall
// across its sixteen-byte steps and its lanes of 255 of them.
TEST(NulEndedLinesTest, OnlyANulEndsALine)
{
    const struct {
        std::string source;
        Lines lines;
    } cases[] = {
        {""s, {}},
        {"\0"s, {""}},
        {"a\r\nb\0c\rd\0\ne"s, {"a\r\nb", "c\rd", "\ne"}},
        {"\xEF\xBB\xBF"
         "a\0\0"s,
         {"\xEF\xBB\xBF"
          "a",
          ""}},
        {std::string(40, 'x') + "\n\0"s + std::string(17, 'y'), {std::string(40, 'x') + "\n", std::string(17, 'y')}},
    };
    const lineops::LineEnds nul(lineops::LineEnd::Nul);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source));
        Lines lines;
        nul.forEach(c.source, [&](std::string_view line, std::uint64_t offset) {
            EXPECT_EQ(c.source.substr(offset, line.size()), line);
            lines.emplace_back(line);
        });
        EXPECT_EQ(c.lines, lines);
        EXPECT_EQ(c.lines.size(), nul.count(c.source));
        EXPECT_EQ(0u, nul.markBytes(c.source));
    }
    std::uint64_t state = 777;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t size = round < 200 ? round % 70 : 4000 + round * 37;
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += "\0\0\r\na"[(state >> 40) % (round < 250 ? 5 : 2)];
        }
        std::uint64_t lines = 0;
        nul.forEach(text, [&](std::string_view, std::uint64_t) { ++lines; });
        EXPECT_EQ(lines, nul.count(text)) << "round " << round;
    }
}

// Counted a stretch a worker, a text holds the lines it holds counted whole,
// wherever the stretches' shares of the bytes fall: between the CR and LF
// of a pair, after a lone CR, in a last line without a break; and so do
// lines ended by NUL.
TEST(CountLinesTest, CountsAsManyOnAnyNumberOfWorkers)
{
    std::uint64_t state = 99;
    for (const std::string& unit : {"\r\n"s, "ab\r"s, "a\n\r"s, "a\0"s, ""s}) {
        for (const std::size_t size : {std::size_t(700001), std::size_t(700002), std::size_t(700003)}) {
            std::string text;
            while (text.size() < size) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                text += unit.empty() ? std::string(1, "\r\n\0ab"[(state >> 40) % 5]) : unit;
            }
            text.resize(size);
            for (const lineops::LineEnds ends : {lineops::LineEnds(), lineops::LineEnds(lineops::LineEnd::Nul)}) {
                for (const unsigned workers : {1u, 2u, 3u, 5u})
                    EXPECT_EQ(ends.count(text), lineops::detail::countLinesOnWorkers(text, workers, ends))
                        << ::testing::PrintToString(unit) << " size " << size << ", workers " << workers;
            }
        }
    }
}

struct BomCase {
    std::string source;
    bool byteOrderMark;
    Lines lines;
};

TEST(ByteOrderMarkTest, OnlyAMarkAtTheVeryStartIsSetAside)
{
    const BomCase cases[] = {
        {"\xEF\xBB\xBF"s, true, {}},
        {"\xEF\xBB\xBF"
         "a\r\nb"s,
         true,
         {"a", "b"}},
        {"\xEF\xBB\xBF\r\n"s, true, {""}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "a"s,
         true,
         {"\xEF\xBB\xBF"
          "a"}},
        {"a\n\xEF\xBB\xBF"
         "b"s,
         false,
         {"\xEF\xBB\xBF"
          "b",
          "a"}},
        {"\xEF\xBB"
         "a"s,
         false,
         {"\xEF\xBB"
          "a"}},
        {"\xEF\xBB"s, false, {"\xEF\xBB"}},
    };
    lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source));
        lineops::SortedLineList list(lineops::Duplicates::Accepted, collation);
        list.loadFromText(brimseltest::blockOf(c.source));
        EXPECT_EQ(c.byteOrderMark, list.hasByteOrderMark());
        Lines loaded;
        for (std::uint64_t i = 0; i < list.count(); ++i)
            loaded.emplace_back(list.lineAt(i));
        Lines expected = c.lines;
        std::sort(loaded.begin(), loaded.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, loaded);
    }
}

} // namespace
