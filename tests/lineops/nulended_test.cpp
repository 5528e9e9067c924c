// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of lines ended by NUL: every operation and order, several
// sources, lists that select, large sources and first occurrences beyond
// their memory, from files and from pipes.
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brimseltest;
using namespace std::string_literals;
using lineops::Duplicates;

class NulEndedModelTest : public ModelFixture {};

// Lines ended by NUL, as lists of file names are: the model splits on NUL
// alone, takes no mark off, and ends every output line, the last too, in
// a NUL.
std::vector<std::string> splitOnNul(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t nul = std::min(text.find('\0', i), text.size());
        lines.emplace_back(text.substr(i, nul - i));
        i = nul + 1;
    }
    return lines;
}

std::string nulEndedOutputOf(const Listing& listing, bool withCounts)
{
    return joined(listing, withCounts, "\0"s);
}

// Lines of the pieces of kPieces with breaks of every kind inside them, and
// sometimes a UTF-8 or UTF-16 mark in front, which are bytes of the first
// line here.
std::string generateNulEndedSource(std::mt19937& random)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const char* const starts[] = {"", "", "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::string text = starts[pick(6)];
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    const std::size_t lines = pick(10) == 0 ? pick(300) : pick(40);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t pieces = pick(4);
        for (std::size_t p = 0; p < pieces; ++p)
            text += pick(3) == 0 ? breaks[pick(3)] : kPieces[pick(kPieces.size())];
        if (i + 1 < lines || pick(2) == 0)
            text += '\0';
    }
    return text;
}

// The alphabetical orders of the three operations, then every other order.
std::vector<OrderCase> nulEndedCases()
{
    std::vector<OrderCase> cases = {
        {"dedupe", lineops::deduplicate, {}, false},
        {"sort", lineops::sortOnly, {}, false},
        {"count", lineops::countDupes, {}, true},
    };
    cases.insert(cases.end(), std::begin(kOrderCases), std::end(kOrderCases));
    return cases;
}

Listing nulEndedModelFor(const OrderCase& c, const std::vector<std::string>& lines, lineops::LineCollation& collation)
{
    if (c.ordering.isPlain() && c.equality == lineops::Equality::IgnoringCase)
        return sortedByModel(lines, c.operation == lineops::sortOnly ? Duplicates::Accepted : Duplicates::Ignored,
                             collation);
    return modelFor(c, lines, collation);
}

// Every operation and order on NUL-ended lines, in memory and through runs
// on disk (tiny budgets), with one worker and several, from a file and from
// a pipe; --eol has no say.
TEST_P(NulEndedModelTest, NulEndedLinesWriteWhatTheModelsSay)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(2718u);
    const std::vector<OrderCase> cases = nulEndedCases();
    for (int round = 0; round < 12; ++round) {
        const std::string text = generateNulEndedSource(random);
        const std::vector<std::string> lines = splitOnNul(text);
        brimseltest::writeFile(source, text);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text));
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string expected = nulEndedOutputOf(nulEndedModelFor(c, lines, m_collation), c.counts);
            lineops::OperationOptions options = optionsFor(c);
            options.lineEnd = lineops::LineEnd::Nul;
            options.lineBreak = round % 2 == 0 ? lineops::LineBreak::CrLf : lineops::LineBreak::Lf;
            options.temporaryFolder = temporaries.path();
            expectEveryWayWrites(expected, options, inMemoryAndThroughRuns(1 + static_cast<unsigned>(round % 3)),
                                 {{"from the file", fromFile(c.operation, source, output, m_collation)},
                                  {"from a pipe", fromPipe(c.operation, text, output, m_collation)}});
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Several sources of NUL-ended lines: each source's lines its own (a NUL
// between one that ends without one and the next), and a mark in front of
// any of them bytes of its first line.
TEST_P(NulEndedModelTest, SeveralNulEndedSourcesAreOneInTheirOrder)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string output = folder.file("output.txt");
    std::mt19937 random(1618u);
    std::vector<std::vector<std::string>> sets = {
        {"b\nA", "a\0"s},
        {kBom + "x", kBom + "y\0"s, "", "\xFF\xFEz"},
    };
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> texts(1 + round % 4);
        for (std::string& text : texts)
            text = generateNulEndedSource(random);
        sets.push_back(texts);
    }
    const std::vector<OrderCase> cases = nulEndedCases();
    for (std::size_t set = 0; set < sets.size(); ++set) {
        const std::vector<std::string>& texts = sets[set];
        SCOPED_TRACE("set " + std::to_string(set) + ": " + ::testing::PrintToString(texts));
        std::vector<std::string> names;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            names.push_back(folder.file("source" + std::to_string(i) + ".txt"));
            brimseltest::writeFile(names.back(), texts[i]);
            const std::vector<std::string> own = splitOnNul(texts[i]);
            lines.insert(lines.end(), own.begin(), own.end());
        }
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string expected = nulEndedOutputOf(nulEndedModelFor(c, lines, m_collation), c.counts);
            lineops::OperationOptions options = optionsFor(c);
            options.lineEnd = lineops::LineEnd::Nul;
            options.temporaryFolder = temporaries.path();
            expectEveryWayWrites(
                expected, options, inMemoryAndThroughRuns(1 + static_cast<unsigned>(set % 3)),
                {{"the output", fromSources(forSeveralSources(c.operation), names, output, m_collation)}});
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Lines selected by lists under NUL-ended lines: the lists' lines end in
// NUL too, and their breaks and marks are bytes of their lines.
TEST_P(NulEndedModelTest, NulEndedListsSelectAsTheirModelsSay)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    const std::string output = folder.file("output.txt");
    const OrderCase cases[] = {
        {"dedupe", lineops::deduplicate, {}, false},
        {"count, first occurrences", lineops::countDupes, {lineops::LineOrder::FirstOccurrence, false}, true},
        {"sort, case-sensitive", lineops::sortOnly, {}, false, lineops::Equality::ExactBytes},
    };
    std::mt19937 random(1414u);
    for (int round = 0; round < 6; ++round) {
        const std::string text = generateNulEndedSource(random);
        const std::string firstText = generateNulEndedSource(random);
        const std::string secondText = generateNulEndedSource(random);
        brimseltest::writeFile(source, text);
        brimseltest::writeFile(first, firstText);
        brimseltest::writeFile(second, secondText);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text) + ", lists " +
                     ::testing::PrintToString(firstText) + " and " + ::testing::PrintToString(secondText));
        const std::vector<std::string> lines = splitOnNul(text);
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Listing whole = nulEndedModelFor(c, lines, m_collation);
            for (const SelectionCase& s : kSelectionCases) {
                if (c.operation == lineops::sortOnly && s.occurrences != lineops::Occurrences::Any)
                    continue;
                SCOPED_TRACE(s.name);
                const std::string expected = nulEndedOutputOf(
                    selectedBy(s, whole, splitOnNul(firstText), splitOnNul(secondText), c.equality, m_collation),
                    c.counts);
                lineops::OperationOptions options = optionsFor(c);
                options.lineEnd = lineops::LineEnd::Nul;
                options.selection = selectionFor(s, first, second);
                options.temporaryFolder = temporaries.path();
                expectEveryWayWrites(expected, options,
                                     inMemoryAndThroughRuns(1 + static_cast<unsigned>(round % 3), {256}),
                                     {{"the output", fromFile(c.operation, source, output, m_collation)}});
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Sources of more than a megabyte, whose lines hold every kind of break:
// the workers' stretches, the pieces of the runs and the blocks of first
// occurrences must all end at NULs.
TEST_P(NulEndedModelTest, LargeNulEndedSourcesMatchTheModels)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(1618u);
    std::string text = generateLargeSource(random);
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.replace(at, 2, 1, '\0');
    const std::vector<std::string> lines = splitOnNul(text);
    brimseltest::writeFile(source, text);
    const Listing alphabetical = sortedByKeys(lines, Duplicates::Ignored, m_collation);
    const struct {
        const char* name;
        lineops::LineOperation operation;
        lineops::Ordering ordering;
        bool counts;
        Listing model;
    } cases[] = {
        {"dedupe", lineops::deduplicate, {}, false, alphabetical},
        {"sort", lineops::sortOnly, {}, false, sortedByKeys(lines, Duplicates::Accepted, m_collation)},
        {"count, by count", lineops::countDupes, {lineops::LineOrder::ByCount, false}, true, byCount(alphabetical)},
        {"count, first occurrences",
         lineops::countDupes,
         {lineops::LineOrder::FirstOccurrence, false},
         true,
         inFirstOccurrenceOrderByFolding(lines, m_collation)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = nulEndedOutputOf(c.model, c.counts);
        lineops::OperationOptions options;
        options.lineEnd = lineops::LineEnd::Nul;
        options.ordering = c.ordering;
        options.temporaryFolder = folder.path();
        expectEveryWayWrites(expected, options, everyWay({0, 3u << 20}),
                             {{"the output", fromFile(c.operation, source, output, m_collation)}});
        if (::testing::Test::HasFailure())
            return;
    }
}

// First occurrences of NUL-ended lines beyond their memory, through the
// buckets on disk, from a file and from a pipe: a source of several blocks,
// many distinct lines with breaks inside, and one line longer than a block.
TEST(BlockReadingTest, NulEndedFirstOccurrencesBeyondMemoryMatchTheModel)
{
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::string text = "\xEF\xBB\xBF"
                       "first\r\n";
    text += '\0';
    for (int i = 0; i < 200000; ++i) {
        text += i % 3 == 0 ? "Name\n" : "name\r";
        text += std::to_string(i * 7 % 90001);
        text += i % 5 == 0 ? "\r\n" : "";
        text += '\0';
        if (i == 100000)
            text += std::string(std::size_t(3) << 19, 'L') + '\0';
    }
    brimseltest::writeFile(source, text);
    const std::vector<std::string> lines = splitOnNul(text);
    const Listing model = inFirstOccurrenceOrderByFolding(lines, collation);
    for (const bool counts : {false, true}) {
        SCOPED_TRACE(counts ? "count" : "dedupe");
        lineops::OperationOptions options;
        options.lineEnd = lineops::LineEnd::Nul;
        options.ordering = {lineops::LineOrder::FirstOccurrence, false};
        options.temporaryFolder = folder.path();
        const auto operation = counts ? lineops::countDupes : lineops::deduplicate;
        expectEveryWayWrites(nulEndedOutputOf(model, counts), options, everyWay({4u << 20}),
                             {{"from the file", fromFile(operation, source, output, collation)},
                              {"from a pipe", fromPipe(operation, text, output, collation)}});
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, NulEndedModelTest, ::testing::ValuesIn(modelSettings()), nameOf);

} // namespace
