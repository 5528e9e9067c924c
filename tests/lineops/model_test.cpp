// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests: bulk loading against adding line by line, and both against
// two plain models written here from the rules: the literal binary-search
// insertion, and a stable sort of the source lines. Many generated sources,
// both policies, several locales and charsets, the operations' files, every
// order, in memory and through runs on disk.
#include "lineops/errors.h"
#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>
// The hash the tables take, inlined as the library inlines it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace brimseltest;
using lineops::Duplicates;

// The list as its algorithm is written: a binary search that stops at an
// equal line under Ignored and goes on past equal lines under Accepted, then
// an insertion that moves the lines behind.
class LiteralList {
public:
    LiteralList(Duplicates policy, lineops::LineCollation& collation) : m_policy(policy), m_collation(collation) {}

    lineops::LookupResult lookUp(std::string_view line) const
    {
        std::int64_t lo = 0;
        std::int64_t hi = static_cast<std::int64_t>(m_lines.size()) - 1;
        bool found = false;
        while (lo <= hi) {
            const std::int64_t mid = (lo + hi) / 2;
            const int order = m_collation.compare(m_lines[static_cast<std::size_t>(mid)], line);
            if (order < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (order == 0) {
                    found = true;
                    if (m_policy == Duplicates::Ignored)
                        lo = mid;
                }
            }
        }
        return {found, static_cast<std::uint64_t>(lo)};
    }

    void add(const std::string& line)
    {
        const lineops::LookupResult place = lookUp(line);
        if (place.found && m_policy == Duplicates::Ignored) {
            ++m_occurrences[place.index];
            return;
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(place.index), line);
        m_occurrences.insert(m_occurrences.begin() + static_cast<std::ptrdiff_t>(place.index), 1);
    }

    const std::vector<std::string>& lines() const { return m_lines; }
    const std::vector<std::uint64_t>& occurrences() const { return m_occurrences; }

private:
    Duplicates m_policy;
    lineops::LineCollation& m_collation;
    std::vector<std::string> m_lines;
    std::vector<std::uint64_t> m_occurrences;
};

// Runs the three operations on `source` and checks their files against the
// listings of the model.
void expectOperationsWrite(const brimseltest::TempFolder& folder, const std::string& source, const Split& split,
                           const Listing& distinct, const Listing& all, lineops::LineCollation& collation,
                           const lineops::OperationOptions& options = {})
{
    lineops::deduplicate(source, folder.file("dedupe.txt"), collation, options);
    lineops::sortOnly(source, folder.file("sort.txt"), collation, options);
    lineops::countDupes(source, folder.file("count.txt"), collation, options);
    expectSameBytes(outputOf(split, distinct, false), brimseltest::readFile(folder.file("dedupe.txt")), "dedupe");
    expectSameBytes(outputOf(split, all, false), brimseltest::readFile(folder.file("sort.txt")), "sort");
    expectSameBytes(outputOf(split, distinct, true), brimseltest::readFile(folder.file("count.txt")), "count");
}

class ModelTest : public ModelFixture {};

TEST_P(ModelTest, BulkLoadingEqualsAddingOneByOneAndTheModels)
{
    std::mt19937 random(20240601u);
    for (int round = 0; round < 150; ++round) {
        const std::string text = generateSource(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text));
        const Split split = splitByTheRules(text);

        for (const auto policy : {Duplicates::Ignored, Duplicates::Accepted}) {
            SCOPED_TRACE(policy == Duplicates::Ignored ? "duplicates ignored" : "duplicates accepted");
            lineops::SortedLineList bulk(policy, m_collation);
            bulk.loadFromText(brimseltest::blockOf(text));
            lineops::SortedLineList oneByOne(policy, m_collation);
            LiteralList literal(policy, m_collation);
            for (const auto& line : split.lines) {
                oneByOne.add(line);
                literal.add(line);
            }

            EXPECT_EQ(split.byteOrderMark, bulk.hasByteOrderMark());
            const Listing literalListing{literal.lines(), literal.occurrences()};
            expectSameListing(literalListing, listingOf(oneByOne), "one by one against the literal list");
            expectSameListing(listingOf(oneByOne), listingOf(bulk), "bulk load against one by one");
            expectSameListing(sortedByModel(split.lines, policy, m_collation), listingOf(bulk),
                              "bulk load against the stable sort");

            std::vector<std::string> probes(kPieces.begin(), kPieces.end());
            probes.insert(probes.end(), split.lines.begin(), split.lines.end());
            probes.push_back("");
            for (const auto& probe : probes) {
                const lineops::LookupResult expected = literal.lookUp(probe);
                const lineops::LookupResult actual = bulk.lookUp(probe);
                EXPECT_EQ(expected.found, actual.found) << ::testing::PrintToString(probe);
                EXPECT_EQ(expected.index, actual.index) << ::testing::PrintToString(probe);
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST_P(ModelTest, OperationsWriteWhatTheModelsSay)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(77u);
    for (int round = 0; round < 25; ++round) {
        const std::string text = generateSource(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text));
        const Split split = splitByTheRules(text);
        brimseltest::writeFile(source, text);
        expectOperationsWrite(folder, source, split, sortedByModel(split.lines, Duplicates::Ignored, m_collation),
                              sortedByModel(split.lines, Duplicates::Accepted, m_collation), m_collation);
        EXPECT_EQ(text, brimseltest::readFile(source));
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ((std::set<std::string>{"source.txt", "dedupe.txt", "sort.txt", "count.txt"}),
              brimseltest::entriesOf(folder.path()));
}

TEST_P(ModelTest, TheOrderIsTotal)
{
    std::mt19937 random(5u);
    std::vector<std::string> lines;
    for (int i = 0; i < 250; ++i) {
        std::string line;
        const auto pieces = std::uniform_int_distribution<int>(0, 3)(random);
        for (int p = 0; p < pieces; ++p)
            line += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(random)];
        lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& a, const std::string& b) { return m_collation.compare(a, b) < 0; });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const int order = m_collation.compare(lines[i], lines[j]);
            ASSERT_LE(order, 0) << ::testing::PrintToString(lines[i]) << " after "
                                << ::testing::PrintToString(lines[j]);
            ASSERT_EQ(order == 0, m_collation.equal(lines[i], lines[j]));
            ASSERT_EQ(order<0, m_collation.compare(lines[j], lines[i])> 0);
        }
    }
}

TEST_P(ModelTest, LargeSourcesWithLongCommonStartsMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(31u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The second round starts with a byte-order mark, which the output
        // repeats before both workers' halves.
        const std::string text = (round == 1 ? kBom : "") + generateLargeSource(random);
        const Split split = splitByTheRules(text);
        const Listing distinct = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
        const Listing all = sortedByKeys(split.lines, Duplicates::Accepted, m_collation);
        brimseltest::writeFile(source, text);
        forEachWay({}, everyWay({0}), [&](const lineops::OperationOptions& options) {
            for (const auto policy : {Duplicates::Ignored, Duplicates::Accepted}) {
                SCOPED_TRACE(policy == Duplicates::Ignored ? "duplicates ignored" : "duplicates accepted");
                lineops::SortedLineList bulk(policy, m_collation);
                bulk.setWorkers(options.workers);
                bulk.loadFromText(brimseltest::blockOf(text));
                expectSameListing(policy == Duplicates::Ignored ? distinct : all, listingOf(bulk),
                                  "bulk load against the model");
            }
            expectOperationsWrite(folder, source, split, distinct, all, m_collation, options);
        });
        if (::testing::Test::HasFailure())
            return;
    }
}

// Budgets so small that sources are cut into pieces of a line or a few,
// each a run on disk, merged in many passes; and worker counts beyond the
// cores there are. The bytes must be those of the model all the same.
TEST_P(ModelTest, ThroughRunsOnDiskTheOperationsWriteWhatTheModelsSay)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(4242u);
    for (int round = 0; round < 24; ++round) {
        const std::string text = generateSource(random);
        const Split split = splitByTheRules(text);
        brimseltest::writeFile(source, text);
        lineops::OperationOptions options;
        options.memoryBudget = round % 2 == 0 ? 256 : 3000;
        options.workers = std::vector<unsigned>{1, 2, 3, 5}[static_cast<std::size_t>(round / 2 % 4)];
        options.temporaryFolder = temporaries.path();
        SCOPED_TRACE("round " + std::to_string(round) + ", budget " + std::to_string(options.memoryBudget) +
                     ", workers " + std::to_string(options.workers) + ", source " + ::testing::PrintToString(text));
        expectOperationsWrite(folder, source, split, sortedByModel(split.lines, Duplicates::Ignored, m_collation),
                              sortedByModel(split.lines, Duplicates::Accepted, m_collation), m_collation, options);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Budgets at which a source makes a few more runs than a worker's part of
// one merge reads at once (24 MB with two workers: eleven runs, nine at
// once; 20 MB with three: five runs, four at once), so that only the first
// runs are merged before the last merge. Short lines in many spellings,
// each spelling in every run, so that the place the merged runs take among
// the others decides which spelling comes first.
TEST_P(ModelTest, RunsAFewMoreThanOneMergeReadsMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(777u);
    std::string text;
    for (int line = 0; line < 300000; ++line) {
        text += kPieces[random() % kPieces.size()];
        text += std::to_string(random() % 3000);
        text += '\n';
    }
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    const Listing distinct = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    const Listing all = sortedByKeys(split.lines, Duplicates::Accepted, m_collation);
    lineops::OperationOptions options;
    options.temporaryFolder = temporaries.path();
    forEachWay(options, {{24u << 20, 2}, {20u << 20, 3}}, [&](const lineops::OperationOptions& way) {
        expectOperationsWrite(folder, source, split, distinct, all, m_collation, way);
    });
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

TEST_P(ModelTest, LargeSourcesThroughRunsMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(313u);
    const std::string text = kBom + generateLargeSource(random);
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    const Listing distinct = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    const Listing all = sortedByKeys(split.lines, Duplicates::Accepted, m_collation);
    forEachWay({}, everyWay({3u << 20}), [&](const lineops::OperationOptions& options) {
        expectOperationsWrite(folder, source, split, distinct, all, m_collation, options);
    });
}

// Every order in memory and through runs on disk (tiny budgets, several
// workers).
TEST_P(ModelTest, OtherOrdersWriteWhatTheirModelsSay)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(9090u);
    for (int round = 0; round < 12; ++round) {
        const std::string text = generateSource(random);
        const Split split = splitByTheRules(text);
        brimseltest::writeFile(source, text);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text));
        for (const OrderCase& c : kOrderCases) {
            SCOPED_TRACE(c.name);
            const std::string expected = outputOf(split, modelFor(c, split.lines, m_collation), c.counts);
            lineops::OperationOptions options = optionsFor(c);
            options.temporaryFolder = temporaries.path();
            expectEveryWayWrites(expected, options, inMemoryAndThroughRuns(1 + static_cast<unsigned>(round % 3)),
                                 {{"from the file", fromFile(c.operation, source, output, m_collation)}});
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Both workers in memory, where the second one's groups join the first's,
// and runs of a few megabytes; the orders that depend on how the workers'
// groups join; and sixteen workers, more than most machines have cores,
// whose shares hold a few lines of each block.
TEST_P(ModelTest, LargeSourcesInOtherOrdersMatchTheirModels)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(717u);
    const std::string text = generateLargeSource(random);
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    const Listing alphabetical = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    const std::set<std::string> large = {"dedupe, first occurrences", "count, by count", "sort, reversed",
                                         "dedupe, case-sensitive", "sort, case-sensitive"};
    for (const OrderCase& c : kOrderCases) {
        if (large.count(c.name) == 0)
            continue;
        SCOPED_TRACE(c.name);
        const std::string expected = outputOf(split, largeModelFor(c, split, alphabetical, m_collation), c.counts);
        expectEveryWayWrites(expected, optionsFor(c), everyWay({0, 3u << 20}, kManyWorkerCounts),
                             {{"the output", fromFile(c.operation, source, output, m_collation)}});
        if (::testing::Test::HasFailure())
            return;
    }
}

// Two lines alike in all that the tables keep of a line: the top half of
// their hashes (which also says where a table looks for them) and the first
// sixteen bytes of their identities. Only the whole lines tell them apart,
// in one worker's table and where a later worker's groups join the first's
// (the first line starts the source, the second ends it). The pair was
// found by a birthday search over such lines.
TEST_P(ModelTest, LinesAlikeInAllTheTablesKeepStayApart)
{
    const std::string first = "collision-probe-gkbaaaaa";
    const std::string second = "collision-probe-clfaaaaa";
    ASSERT_EQ(XXH3_64bits(first.data(), first.size()) >> 32, XXH3_64bits(second.data(), second.size()) >> 32)
        << "the lines' hashes no longer share their top half: find another pair";
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(4242u);
    const std::string text = first + "\n" + generateLargeSource(random) + second + "\n";
    const Split split = splitByTheRules(text);
    const Listing distinct = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    const Listing all = sortedByKeys(split.lines, Duplicates::Accepted, m_collation);
    brimseltest::writeFile(source, text);
    forEachWay({}, everyWay({0, 3u << 20}, kManyWorkerCounts), [&](const lineops::OperationOptions& options) {
        expectOperationsWrite(folder, source, split, distinct, all, m_collation, options);
    });
    for (const OrderCase& c : kOrderCases) {
        if (c.name != std::string("dedupe, first occurrences") && c.name != std::string("dedupe, case-sensitive"))
            continue;
        SCOPED_TRACE(c.name);
        const std::string expected = outputOf(split, largeModelFor(c, split, distinct, m_collation), c.counts);
        expectEveryWayWrites(expected, optionsFor(c), everyWay({0, 3u << 20}),
                             {{"the output", fromFile(c.operation, source, output, m_collation)}});
    }
}

TEST(OrderingTest, OrdersAnOperationDoesNotHaveAreRefused)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    brimseltest::writeFile(source, "b\na\n");
    lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});
    const struct {
        lineops::LineOperation operation;
        lineops::Ordering ordering;
    } refused[] = {
        {lineops::sortOnly, {lineops::LineOrder::FirstOccurrence, false}},
        {lineops::sortOnly, {lineops::LineOrder::ByCount, false}},
        {lineops::deduplicate, {lineops::LineOrder::ByCount, false}},
        {lineops::deduplicate, {lineops::LineOrder::FirstOccurrence, true}},
        {lineops::countDupes, {lineops::LineOrder::FirstOccurrence, true}},
    };
    for (const auto& r : refused) {
        lineops::OperationOptions options;
        options.ordering = r.ordering;
        EXPECT_THROW(r.operation(source, folder.file("output.txt"), collation, options), lineops::Error);
    }
    EXPECT_EQ((std::set<std::string>{"source.txt"}), brimseltest::entriesOf(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Settings, ModelTest, ::testing::ValuesIn(modelSettings()), nameOf);

} // namespace
