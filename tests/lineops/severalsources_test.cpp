// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of several sources read as one: where one source's end meets
// the next one's start, every order, in memory and through runs on disk,
// and a large source cut into several.
#include "lineops/errors.h"
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace brimseltest;
using namespace std::string_literals;
using lineops::Duplicates;

class SeveralSourcesModelTest : public ModelFixture {};

// Several sources read as one: each source's lines by the rules, one
// source's after another's; the mark is the first source's.
Split splitSources(const std::vector<std::string>& texts)
{
    Split whole;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Split split = splitByTheRules(texts[i]);
        if (i == 0)
            whole.byteOrderMark = split.byteOrderMark;
        whole.lines.insert(whole.lines.end(), split.lines.begin(), split.lines.end());
    }
    return whole;
}

// Sources where one's end meets the next one's start: no final break, a
// lone CR before an LF, a mark, an empty source, a source of a mark alone.
const std::vector<std::vector<std::string>> kSourceSets = {
    {"b\nA", "a\n"}, {"x\r", "\ny\r", "\r\n"}, {kBom + "c\nB", kBom + "b\r\n" + kBom, "", kBom}, {"", kBom + "z", "Z"},
    {"", ""},
};

// Several sources, and every order, in memory and through runs on disk,
// with one and several workers; the generated sources break their last
// line or not, start with a mark or not.
TEST_P(SeveralSourcesModelTest, SeveralSourcesAreOneInTheirOrder)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string output = folder.file("output.txt");
    std::mt19937 random(5150u);
    std::vector<std::vector<std::string>> sets = kSourceSets;
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> texts(1 + round % 4);
        for (std::string& text : texts)
            text = generateSource(random);
        sets.push_back(texts);
    }
    const OrderCase plainCases[] = {
        {"dedupe", lineops::deduplicate, {}, false},
        {"count", lineops::countDupes, {}, true},
    };
    std::vector<OrderCase> cases(std::begin(plainCases), std::end(plainCases));
    cases.insert(cases.end(), std::begin(kOrderCases), std::end(kOrderCases));
    for (std::size_t set = 0; set < sets.size(); ++set) {
        const std::vector<std::string>& texts = sets[set];
        SCOPED_TRACE("set " + std::to_string(set) + ": " + ::testing::PrintToString(texts));
        std::vector<std::string> names;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            names.push_back(folder.file("source" + std::to_string(i) + ".txt"));
            brimseltest::writeFile(names.back(), texts[i]);
        }
        const Split split = splitSources(texts);
        const std::string sorted =
            outputOf(split, sortedByModel(split.lines, Duplicates::Accepted, m_collation), false);
        const std::vector<Way> ways = everyWay({0, 256, 3000}, {1, 3});
        lineops::OperationOptions options;
        options.temporaryFolder = temporaries.path();
        expectEveryWayWrites(sorted, options, ways,
                             {{"sort", fromSources(lineops::sortOnlySources, names, output, m_collation)}});
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            options.ordering = c.ordering;
            options.equality = c.equality;
            expectEveryWayWrites(
                outputOf(split, modelFor(c, split.lines, m_collation), c.counts), options, ways,
                {{"the output", fromSources(forSeveralSources(c.operation), names, output, m_collation)}});
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i], brimseltest::readFile(names[i]));
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// A large source cut at line breaks into sources: the stream they make
// outgrows a piece, so that what was read of it is the first run and the
// rest follows in pieces, in memory otherwise; any number of workers.
TEST_P(SeveralSourcesModelTest, LargeSourcesCutIntoSeveralMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string output = folder.file("output.txt");
    std::mt19937 random(6161u);
    const std::string text = kBom + generateLargeSource(random);
    std::vector<std::string> names;
    for (std::size_t from = 0, part = 0; from < text.size(); ++part) {
        std::size_t to = std::min(text.size(), from + text.size() / 3 + 1);
        while (to < text.size() && text[to - 1] != '\n')
            ++to;
        names.push_back(folder.file("part" + std::to_string(part) + ".txt"));
        brimseltest::writeFile(names.back(), text.substr(from, to - from));
        from = to;
    }
    ASSERT_GE(names.size(), 3u);
    const Split split = splitByTheRules(text);
    const std::string distinct = outputOf(split, sortedByKeys(split.lines, Duplicates::Ignored, m_collation), false);
    const std::string all =
        outputOf(split, reversed(sortedByKeys(split.lines, Duplicates::Accepted, m_collation)), false);
    const std::vector<Way> ways = everyWay({0, 3u << 20});
    lineops::OperationOptions options;
    options.temporaryFolder = folder.path();
    expectEveryWayWrites(distinct, options, ways,
                         {{"dedupe", fromSources(lineops::deduplicateSources, names, output, m_collation)}});
    options.ordering = {lineops::LineOrder::Alphabetical, true};
    expectEveryWayWrites(all, options, ways,
                         {{"sort, reversed", fromSources(lineops::sortOnlySources, names, output, m_collation)}});
}

// A UTF-16 source is worked alone; among several it is refused, naming it,
// with nothing written.
TEST(SeveralSourcesTest, AUtf16SourceAmongSeveralIsRefused)
{
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const brimseltest::TempFolder folder;
    const std::string plain = folder.file("plain.txt");
    const std::string utf16 = folder.file("utf16.txt");
    const std::string output = folder.file("output.txt");
    brimseltest::writeFile(plain, "a\n");
    brimseltest::writeFile(utf16, "\xFF\xFE"
                                  "b\0\n\0"s);
    brimseltest::writeFile(output, "former");
    for (const auto& names : {std::vector{plain, utf16}, std::vector{utf16, plain}}) {
        try {
            lineops::deduplicateSources(names, output, collation);
            ADD_FAILURE() << "no error";
        } catch (const lineops::EFOpenError& error) {
            EXPECT_NE(std::string(error.what()).find(utf16), std::string::npos) << error.what();
        }
        EXPECT_EQ("former", brimseltest::readFile(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SeveralSourcesModelTest, ::testing::ValuesIn(modelSettings()), nameOf);

} // namespace
