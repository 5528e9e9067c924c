// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests: bulk loading against adding line by line, and both against
// two plain models written here from the rules: the literal binary-search
// insertion, and a stable sort of the source lines. Many generated sources,
// both policies, several locales and charsets, and the operations' files.
#include "lineops/errors.h"
#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;
using lineops::Duplicates;

const std::string kBom = "\xEF\xBB\xBF";

struct Split {
    bool byteOrderMark = false;
    std::vector<std::string> lines;
};

// The line rules as they read: CR LF, a lone CR or a lone LF ends a line; a
// break at the very end starts no further line; a UTF-8 mark at the very
// start is set aside.
Split splitByTheRules(std::string_view text)
{
    Split split;
    if (text.substr(0, 3) == kBom) {
        split.byteOrderMark = true;
        text.remove_prefix(3);
    }
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        split.lines.emplace_back(text.substr(i, j - i));
        if (j < text.size() && text[j] == '\r')
            ++j;
        if (j < text.size() && text[j] == '\n')
            ++j;
        i = j;
    }
    return split;
}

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

struct Listing {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> occurrences;
};

// The result by a stable sort: under Ignored the first line of each group of
// equal lines with the group's size; under Accepted all lines, equal ones in
// reverse source order.
Listing sortedByModel(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    Listing result;
    if (policy == Duplicates::Ignored) {
        for (const auto& line : source) {
            const auto group = std::find_if(result.lines.begin(), result.lines.end(),
                                            [&](const std::string& kept) { return collation.equal(kept, line); });
            if (group == result.lines.end()) {
                result.lines.push_back(line);
                result.occurrences.push_back(1);
            } else {
                ++result.occurrences[static_cast<std::size_t>(group - result.lines.begin())];
            }
        }
        std::vector<std::size_t> order(result.lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return collation.compare(result.lines[a], result.lines[b]) < 0;
        });
        Listing sorted;
        for (const std::size_t i : order) {
            sorted.lines.push_back(result.lines[i]);
            sorted.occurrences.push_back(result.occurrences[i]);
        }
        return sorted;
    }
    result.lines.assign(source.rbegin(), source.rend());
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [&](const std::string& a, const std::string& b) { return collation.compare(a, b) < 0; });
    result.occurrences.assign(result.lines.size(), 1);
    return result;
}

Listing listingOf(const lineops::SortedLineList& list)
{
    Listing listing;
    for (std::uint64_t i = 0; i < list.count(); ++i) {
        listing.lines.emplace_back(list.lineAt(i));
        listing.occurrences.push_back(list.occurrencesAt(i));
    }
    return listing;
}

std::string outputOf(const Split& split, const Listing& listing, bool withCounts)
{
    std::string out = split.byteOrderMark ? kBom : "";
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        out += listing.lines[i];
        if (withCounts)
            out += ": " + std::to_string(listing.occurrences[i]);
        out += "\r\n";
    }
    return out;
}

// Pieces that meet every rule of equality and order: case variants, accents
// precomposed and not, ß and ss, fullwidth letters, final sigma, the Kelvin
// sign, undecodable and truncated bytes, an encoded surrogate, NUL, Ctrl-Z,
// spaces and punctuation.
const std::vector<std::string> kPieces = {
    "apple",
    "Apple",
    "APPLE",
    "b",
    "B",
    "a",
    "A",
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
    "\xEF\xBD\x81",
    "\xCF\x83",
    "\xCF\x82",
    "\xCE\xA3",
    "k",
    "\xE2\x84\xAA",
    "\xFF",
    "\xFE",
    "\xC3",
    "\xED\xB3\xBF",
    "\x82",
    "\x83\x5C",
    "\0"s,
    "\x1A",
    " ",
    "-",
    "\t",
    "1",
    "10",
    "2",
};

std::string generateSource(std::mt19937& random)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string text = pick(4) == 0 ? kBom : "";
    const std::size_t lines = pick(10) == 0 ? pick(400) : pick(40);
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t pieces = pick(4);
        for (std::size_t p = 0; p < pieces; ++p)
            text += kPieces[pick(kPieces.size())];
        if (i + 1 < lines || pick(2) == 0)
            text += breaks[pick(3)];
    }
    return text;
}

void expectSameListing(const Listing& expected, const Listing& actual, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(expected.lines.size(), actual.lines.size());
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
        EXPECT_EQ(expected.lines[i], actual.lines[i]) << "line " << i;
        EXPECT_EQ(expected.occurrences[i], actual.occurrences[i]) << "occurrences of line " << i;
    }
}

// Outputs compared where they first differ, rather than shown whole.
void expectSameBytes(const std::string& expected, const std::string& actual, const char* what)
{
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (differ.first == expected.end() && differ.second == actual.end())
        return;
    const auto at = static_cast<std::size_t>(differ.first - expected.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << what << ": " << expected.size() << " bytes expected, " << actual.size()
                  << " written; first difference at " << at << ": expected "
                  << ::testing::PrintToString(expected.substr(from, 80)) << ", written "
                  << ::testing::PrintToString(actual.substr(from, 80));
}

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

class ModelTest : public ::testing::TestWithParam<lineops::TextSettings> {
protected:
    lineops::LineCollation m_collation{GetParam()};
};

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

// The worker counts every way through a source is tried with: one, the
// two-way split, and counts that do not divide evenly.
constexpr unsigned kWorkerCounts[] = {1, 2, 3, 5};

// Sources of more than a megabyte, so that all workers share them, whose
// lines begin with long common starts in several spellings, so that many
// lines tie on the first part of their keys.
std::string generateLargeSource(std::mt19937& random)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::vector<std::string> starts = {
        "INFO  [billing.invoice] written disk value stopped job ",
        "info  [billing.invoice] written disk value stopped job ",
        "WARN  [storage.\xC3\xA9t\xC3\xA9] rows=5 checksum expired for user ",
        "warn  [storage.e\xCC\x81te\xCC\x81] rows=5 checksum expired for user ",
        "ERROR [auth.session] stra\xC3\x9F"
        "e ",
        "error [AUTH.SESSION] STRA\xE1\xBA\x9E"
        "E ",
    };
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    std::string text;
    while (text.size() < (std::size_t(5) << 18)) {
        text += starts[pick(starts.size())];
        const std::size_t pieces = pick(5);
        for (std::size_t p = 0; p < pieces; ++p)
            text += kPieces[pick(kPieces.size())];
        if (pick(3) == 0)
            text += starts[pick(starts.size())] + kPieces[pick(kPieces.size())];
        text += breaks[pick(3)];
    }
    return text;
}

// The stable sort of the model with each line's key made once.
Listing sortedByKeys(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    struct Keyed {
        std::string key;
        std::string folded;
        std::string line;
        std::uint64_t occurrences = 1;
    };
    std::vector<Keyed> keyed;
    std::map<std::string, std::size_t> groupOf;
    for (const auto& line : source) {
        Keyed entry{{}, {}, line, 1};
        collation.appendFolded(line, entry.folded);
        if (policy == Duplicates::Ignored) {
            const auto [group, added] = groupOf.emplace(entry.folded, keyed.size());
            if (!added) {
                ++keyed[group->second].occurrences;
                continue;
            }
        }
        collation.appendSortKey(entry.folded, entry.key);
        keyed.push_back(std::move(entry));
    }
    if (policy == Duplicates::Accepted)
        std::reverse(keyed.begin(), keyed.end());
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.folded < b.folded;
    });
    Listing listing;
    for (const auto& entry : keyed) {
        listing.lines.push_back(entry.line);
        listing.occurrences.push_back(entry.occurrences);
    }
    return listing;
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
        for (const unsigned workers : kWorkerCounts) {
            SCOPED_TRACE("workers " + std::to_string(workers));
            for (const auto policy : {Duplicates::Ignored, Duplicates::Accepted}) {
                SCOPED_TRACE(policy == Duplicates::Ignored ? "duplicates ignored" : "duplicates accepted");
                lineops::SortedLineList bulk(policy, m_collation);
                bulk.setWorkers(workers);
                bulk.loadFromText(brimseltest::blockOf(text));
                expectSameListing(policy == Duplicates::Ignored ? distinct : all, listingOf(bulk),
                                  "bulk load against the model");
            }
            lineops::OperationOptions options;
            options.workers = workers;
            expectOperationsWrite(folder, source, split, distinct, all, m_collation, options);
            if (::testing::Test::HasFailure())
                return;
        }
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

TEST_P(ModelTest, LargeSourcesThroughRunsMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    std::mt19937 random(313u);
    const std::string text = kBom + generateLargeSource(random);
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    for (const unsigned workers : kWorkerCounts) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        lineops::OperationOptions options;
        options.memoryBudget = 3u << 20;
        options.workers = workers;
        expectOperationsWrite(folder, source, split, sortedByKeys(split.lines, Duplicates::Ignored, m_collation),
                              sortedByKeys(split.lines, Duplicates::Accepted, m_collation), m_collation, options);
        if (::testing::Test::HasFailure())
            return;
    }
}

// The other orders, each by a model of its own: first occurrences as the
// source gives them, counts by a stable sort of the alphabetical listing,
// and any order reversed line by line.
Listing inFirstOccurrenceOrder(const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    Listing listing;
    for (const auto& line : source) {
        const auto group = std::find_if(listing.lines.begin(), listing.lines.end(),
                                        [&](const std::string& kept) { return collation.equal(kept, line); });
        if (group == listing.lines.end()) {
            listing.lines.push_back(line);
            listing.occurrences.push_back(1);
        } else {
            ++listing.occurrences[static_cast<std::size_t>(group - listing.lines.begin())];
        }
    }
    return listing;
}

Listing byCount(Listing alphabetical)
{
    std::vector<std::size_t> order(alphabetical.lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return alphabetical.occurrences[a] > alphabetical.occurrences[b];
    });
    Listing listing;
    for (const std::size_t i : order) {
        listing.lines.push_back(alphabetical.lines[i]);
        listing.occurrences.push_back(alphabetical.occurrences[i]);
    }
    return listing;
}

Listing reversed(Listing listing)
{
    std::reverse(listing.lines.begin(), listing.lines.end());
    std::reverse(listing.occurrences.begin(), listing.occurrences.end());
    return listing;
}

// Lines grouped by their bytes, in alphabetical order, lines that differ
// only in case by their code points.
Listing sortedExactly(const std::vector<std::string>& source, Duplicates policy, lineops::LineCollation& collation)
{
    const auto less = [&](const std::string& a, const std::string& b) {
        const int order = collation.compare(a, b);
        return order != 0 ? order < 0 : collation.compareExact(a, b) < 0;
    };
    Listing listing;
    if (policy == Duplicates::Accepted) {
        listing.lines.assign(source.rbegin(), source.rend());
        std::stable_sort(listing.lines.begin(), listing.lines.end(), less);
        listing.occurrences.assign(listing.lines.size(), 1);
        return listing;
    }
    std::map<std::string, std::uint64_t> counts;
    for (const auto& line : source)
        ++counts[line];
    for (const auto& [line, count] : counts)
        listing.lines.push_back(line);
    std::stable_sort(listing.lines.begin(), listing.lines.end(), less);
    for (const auto& line : listing.lines)
        listing.occurrences.push_back(counts[line]);
    return listing;
}

Listing inFirstOccurrenceOrderExactly(const std::vector<std::string>& source)
{
    Listing listing;
    std::map<std::string, std::size_t> groupOf;
    for (const auto& line : source) {
        const auto [group, added] = groupOf.emplace(line, listing.lines.size());
        if (added) {
            listing.lines.push_back(line);
            listing.occurrences.push_back(1);
        } else {
            ++listing.occurrences[group->second];
        }
    }
    return listing;
}

struct OrderCase {
    const char* name;
    lineops::LineOperation operation;
    lineops::Ordering ordering;
    bool counts;
    lineops::Equality equality = lineops::Equality::IgnoringCase;
};

const OrderCase kOrderCases[] = {
    {"dedupe, first occurrences", lineops::deduplicate, {lineops::LineOrder::FirstOccurrence, false}, false},
    {"count, first occurrences", lineops::countDupes, {lineops::LineOrder::FirstOccurrence, false}, true},
    {"count, by count", lineops::countDupes, {lineops::LineOrder::ByCount, false}, true},
    {"count, by count reversed", lineops::countDupes, {lineops::LineOrder::ByCount, true}, true},
    {"dedupe, reversed", lineops::deduplicate, {lineops::LineOrder::Alphabetical, true}, false},
    {"count, reversed", lineops::countDupes, {lineops::LineOrder::Alphabetical, true}, true},
    {"sort, reversed", lineops::sortOnly, {lineops::LineOrder::Alphabetical, true}, false},
    {"dedupe, case-sensitive", lineops::deduplicate, {}, false, lineops::Equality::ExactBytes},
    {"sort, case-sensitive", lineops::sortOnly, {}, false, lineops::Equality::ExactBytes},
    {"count, case-sensitive, by count",
     lineops::countDupes,
     {lineops::LineOrder::ByCount, false},
     true,
     lineops::Equality::ExactBytes},
    {"count, case-sensitive, first occurrences",
     lineops::countDupes,
     {lineops::LineOrder::FirstOccurrence, false},
     true,
     lineops::Equality::ExactBytes},
    {"sort, case-sensitive, reversed",
     lineops::sortOnly,
     {lineops::LineOrder::Alphabetical, true},
     false,
     lineops::Equality::ExactBytes},
};

Listing modelFor(const OrderCase& c, const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    if (c.equality == lineops::Equality::ExactBytes) {
        if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
            return inFirstOccurrenceOrderExactly(source);
        const Listing alphabetical = sortedExactly(
            source, c.operation == lineops::sortOnly ? Duplicates::Accepted : Duplicates::Ignored, collation);
        const Listing ordered = c.ordering.order == lineops::LineOrder::ByCount ? byCount(alphabetical) : alphabetical;
        return c.ordering.reverse ? reversed(ordered) : ordered;
    }
    if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
        return inFirstOccurrenceOrder(source, collation);
    if (c.operation == lineops::sortOnly)
        return reversed(sortedByModel(source, Duplicates::Accepted, collation));
    const Listing alphabetical = sortedByModel(source, Duplicates::Ignored, collation);
    const Listing ordered = c.ordering.order == lineops::LineOrder::ByCount ? byCount(alphabetical) : alphabetical;
    return c.ordering.reverse ? reversed(ordered) : ordered;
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
            for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
                SCOPED_TRACE("budget " + std::to_string(budget));
                lineops::OperationOptions options;
                options.ordering = c.ordering;
                options.equality = c.equality;
                options.memoryBudget = budget;
                options.workers = budget == 0 ? 0 : 1 + static_cast<unsigned>(round % 3);
                options.temporaryFolder = temporaries.path();
                c.operation(source, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "from the file");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// The lines a selection keeps, by a model of its own: a line is one of a
// list when the list holds a line the collation finds equal to it (or,
// case-sensitive, the same bytes), and the listing of the whole source is
// cut to what is kept.
struct SelectionCase {
    const char* name;
    lineops::Occurrences occurrences;
    bool subtractFirst;
    bool commonSecond;
};

const SelectionCase kSelectionCases[] = {
    {"repeated", lineops::Occurrences::Repeated, false, false},
    {"unique", lineops::Occurrences::Unique, false, false},
    {"subtract", lineops::Occurrences::Any, true, false},
    {"common", lineops::Occurrences::Any, false, true},
    {"repeated, subtract and common", lineops::Occurrences::Repeated, true, true},
    {"unique and subtract", lineops::Occurrences::Unique, true, false},
};

bool inList(const std::vector<std::string>& list, const std::string& line, lineops::Equality equality,
            lineops::LineCollation& collation)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& listed) {
        return equality == lineops::Equality::ExactBytes ? listed == line : collation.equal(listed, line);
    });
}

Listing selectedBy(const SelectionCase& s, const Listing& whole, const std::vector<std::string>& first,
                   const std::vector<std::string>& second, lineops::Equality equality,
                   lineops::LineCollation& collation)
{
    Listing kept;
    for (std::size_t i = 0; i < whole.lines.size(); ++i) {
        const std::string& line = whole.lines[i];
        const std::uint64_t count = whole.occurrences[i];
        if ((s.occurrences == lineops::Occurrences::Repeated && count < 2) ||
            (s.occurrences == lineops::Occurrences::Unique && count != 1) ||
            (s.subtractFirst && inList(first, line, equality, collation)) ||
            (s.commonSecond && !inList(second, line, equality, collation)))
            continue;
        kept.lines.push_back(line);
        kept.occurrences.push_back(count);
    }
    return kept;
}

lineops::Selection selectionFor(const SelectionCase& s, const std::string& first, const std::string& second)
{
    lineops::Selection selection;
    selection.occurrences = s.occurrences;
    if (s.subtractFirst)
        selection.subtract.push_back(first);
    if (s.commonSecond)
        selection.common.push_back(second);
    return selection;
}

// Every order and operation with lines chosen by count and by other lists,
// in memory, through runs and through buckets on disk (tiny budgets).
TEST_P(ModelTest, SelectedLinesAreThoseOfTheirModels)
{
    const brimseltest::TempFolder folder;
    const brimseltest::TempFolder temporaries;
    const std::string source = folder.file("source.txt");
    const std::string first = folder.file("first.txt");
    const std::string second = folder.file("second.txt");
    const std::string output = folder.file("output.txt");
    std::vector<OrderCase> cases(std::begin(kOrderCases), std::end(kOrderCases));
    cases.push_back({"dedupe", lineops::deduplicate, {}, false});
    cases.push_back({"count", lineops::countDupes, {}, true});
    cases.push_back({"sort", lineops::sortOnly, {}, false});
    std::mt19937 random(4242u);
    for (int round = 0; round < 8; ++round) {
        const std::string text = generateSource(random);
        const std::string firstText = generateSource(random);
        const std::string secondText = generateSource(random);
        const Split split = splitByTheRules(text);
        brimseltest::writeFile(source, text);
        brimseltest::writeFile(first, firstText);
        brimseltest::writeFile(second, secondText);
        SCOPED_TRACE("round " + std::to_string(round) + ", source " + ::testing::PrintToString(text) + ", lists " +
                     ::testing::PrintToString(firstText) + " and " + ::testing::PrintToString(secondText));
        const std::vector<std::string> firstLines = splitByTheRules(firstText).lines;
        const std::vector<std::string> secondLines = splitByTheRules(secondText).lines;
        for (const OrderCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases of other orders hold Sort Only reversed only.
            const Listing whole = c.operation == lineops::sortOnly && c.ordering.isPlain() &&
                                          c.equality == lineops::Equality::IgnoringCase
                                      ? sortedByModel(split.lines, Duplicates::Accepted, m_collation)
                                      : modelFor(c, split.lines, m_collation);
            for (const SelectionCase& s : kSelectionCases) {
                if (c.operation == lineops::sortOnly && s.occurrences != lineops::Occurrences::Any)
                    continue;
                SCOPED_TRACE(s.name);
                const std::string expected =
                    outputOf(split, selectedBy(s, whole, firstLines, secondLines, c.equality, m_collation), c.counts);
                for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
                    SCOPED_TRACE("budget " + std::to_string(budget));
                    lineops::OperationOptions options;
                    options.ordering = c.ordering;
                    options.equality = c.equality;
                    options.selection = selectionFor(s, first, second);
                    options.memoryBudget = budget;
                    options.workers = budget == 0 ? 0 : 1 + static_cast<unsigned>(round % 3);
                    options.temporaryFolder = temporaries.path();
                    c.operation(source, output, m_collation, options);
                    expectSameBytes(expected, brimseltest::readFile(output), "the output");
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Several lists of each kind: any list subtracts, only what every common
// list holds is kept; Sort Only has no counts to choose by.
TEST_P(ModelTest, ListsOfEachKindJoinAsTheySay)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    brimseltest::writeFile(source, "pear\nApple\nfig\napple\nkiwi\nPlum\nfig\n");
    brimseltest::writeFile(folder.file("a.txt"), "KIWI\n");
    brimseltest::writeFile(folder.file("b.txt"), "plum\r\nnone");
    brimseltest::writeFile(folder.file("c.txt"), "\xEF\xBB\xBF"
                                                 "apple\nfig\npear\nkiwi\n");
    brimseltest::writeFile(folder.file("d.txt"), "Fig\nAPPLE\nkiwi");
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    options.ordering.order = lineops::LineOrder::FirstOccurrence;
    options.selection.subtract = {folder.file("a.txt"), folder.file("b.txt")};
    options.selection.common = {folder.file("c.txt"), folder.file("d.txt")};
    lineops::countDupes(source, output, m_collation, options);
    EXPECT_EQ("Apple: 2\nfig: 2\n", brimseltest::readFile(output));

    options.selection.occurrences = lineops::Occurrences::Repeated;
    EXPECT_THROW(lineops::sortOnly(source, output, m_collation, options), lineops::Error);
    options.selection.occurrences = lineops::Occurrences::Any;
    options.selection.common.push_back(folder.file("missing.txt"));
    EXPECT_THROW(lineops::deduplicate(source, output, m_collation, options), lineops::EFOpenError);
    EXPECT_EQ("Apple: 2\nfig: 2\n", brimseltest::readFile(output));
}

// For large sources: first occurrences found through the folded forms.
Listing inFirstOccurrenceOrderByFolding(const std::vector<std::string>& source, lineops::LineCollation& collation)
{
    Listing listing;
    std::map<std::string, std::size_t> groupOf;
    for (const auto& line : source) {
        std::string folded;
        collation.appendFolded(line, folded);
        const auto [group, added] = groupOf.emplace(folded, listing.lines.size());
        if (added) {
            listing.lines.push_back(line);
            listing.occurrences.push_back(1);
        } else {
            ++listing.occurrences[group->second];
        }
    }
    return listing;
}

// The model of a large source in one of the orders below, `alphabetical`
// its distinct lines in alphabetical order.
Listing largeModelFor(const OrderCase& c, const Split& split, const Listing& alphabetical,
                      lineops::LineCollation& collation)
{
    if (c.equality == lineops::Equality::ExactBytes)
        return modelFor(c, split.lines, collation);
    if (c.ordering.order == lineops::LineOrder::FirstOccurrence)
        return inFirstOccurrenceOrderByFolding(split.lines, collation);
    if (c.operation == lineops::sortOnly)
        return reversed(sortedByKeys(split.lines, Duplicates::Accepted, collation));
    if (c.ordering.order == lineops::LineOrder::ByCount)
        return c.ordering.reverse ? reversed(byCount(alphabetical)) : byCount(alphabetical);
    return reversed(alphabetical);
}

// Both workers in memory, where the second one's groups join the first's,
// and runs of a few megabytes; the orders that depend on how the workers'
// groups join.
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
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3) << 20}) {
            for (const unsigned workers : kWorkerCounts) {
                SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.ordering = c.ordering;
                options.equality = c.equality;
                options.memoryBudget = budget;
                options.workers = workers;
                c.operation(source, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "the output");
            }
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// Lines chosen by count and by lists on sources of a few megabytes, so that
// every worker selects its share: in memory, first occurrences, and runs.
TEST_P(ModelTest, LargeSourcesSelectAsTheirModels)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string subtract = folder.file("subtract.txt");
    const std::string common = folder.file("common.txt");
    const std::string output = folder.file("output.txt");
    std::mt19937 random(5150u);
    const std::string text = generateLargeSource(random);
    const Split split = splitByTheRules(text);
    brimseltest::writeFile(source, text);
    // Lists of some of the source's lines, some in upper case.
    std::string subtracted;
    std::string kept;
    for (const std::string& line : split.lines) {
        const std::size_t pick = random() % 8;
        std::string spelled = line;
        if (random() % 2 == 0)
            std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        if (pick == 0)
            subtracted += spelled + "\n";
        else if (pick < 6)
            kept += spelled + "\r\n";
    }
    brimseltest::writeFile(subtract, subtracted);
    brimseltest::writeFile(common, kept);
    const auto identities = [&](const std::string& list, lineops::Equality equality) {
        std::set<std::string> held;
        for (const std::string& line : splitByTheRules(list).lines) {
            std::string identity;
            if (equality == lineops::Equality::ExactBytes)
                identity = line;
            else
                m_collation.appendFolded(line, identity);
            held.insert(identity);
        }
        return held;
    };
    const Listing alphabetical = sortedByKeys(split.lines, Duplicates::Ignored, m_collation);
    const std::set<std::string> large = {"dedupe, first occurrences", "count, by count", "sort, reversed",
                                         "dedupe, case-sensitive"};
    for (const OrderCase& c : kOrderCases) {
        if (large.count(c.name) == 0)
            continue;
        SCOPED_TRACE(c.name);
        const bool byCounts = c.operation != lineops::sortOnly;
        const std::set<std::string> gone = identities(subtracted, c.equality);
        const std::set<std::string> held = identities(kept, c.equality);
        const Listing whole = largeModelFor(c, split, alphabetical, m_collation);
        Listing model;
        for (std::size_t i = 0; i < whole.lines.size(); ++i) {
            std::string identity;
            if (c.equality == lineops::Equality::ExactBytes)
                identity = whole.lines[i];
            else
                m_collation.appendFolded(whole.lines[i], identity);
            if ((byCounts && whole.occurrences[i] < 2) || gone.count(identity) != 0 || held.count(identity) == 0)
                continue;
            model.lines.push_back(whole.lines[i]);
            model.occurrences.push_back(whole.occurrences[i]);
        }
        // The lists choose: some lines are kept, not all.
        ASSERT_FALSE(model.lines.empty());
        ASSERT_LT(model.lines.size(), whole.lines.size());
        const std::string expected = outputOf(split, model, c.counts);
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3) << 20}) {
            for (const unsigned workers : kWorkerCounts) {
                SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.ordering = c.ordering;
                options.equality = c.equality;
                options.memoryBudget = budget;
                options.workers = workers;
                options.selection.occurrences = byCounts ? lineops::Occurrences::Repeated : lineops::Occurrences::Any;
                options.selection.subtract = {subtract};
                options.selection.common = {common};
                c.operation(source, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "the output");
            }
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

// First occurrences of sources of a few megabytes, read in blocks. Their
// lines of one letter each end in the same break, so that over three
// shifts every place where a block may end falls once inside a CR LF,
// once after a lone CR and so on; a line is longer than several blocks,
// and the mark at the start is set aside. Where blocks end does not depend
// on the locale.
TEST(BlockReadingTest, FirstOccurrencesOfSourcesReadInBlocksMatchTheModel)
{
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    const std::string letters = "aAbBc";
    for (const std::string lineBreak : {"\r\n", "\r", "\n"}) {
        for (std::size_t shift = 0; shift < 3; ++shift) {
            SCOPED_TRACE("break " + ::testing::PrintToString(lineBreak) + ", shift " + std::to_string(shift));
            std::string text = shift == 1 ? kBom : "";
            text += std::string(shift + 1, 'q') + lineBreak;
            const auto addLetters = [&](std::size_t bytes) {
                for (std::size_t i = 0; i < bytes / (1 + lineBreak.size()); ++i)
                    text += letters[i * 7 % letters.size()] + lineBreak;
            };
            addLetters(std::size_t(9) << 17);
            text += std::string(std::size_t(3) << 19, 'L') + lineBreak;
            addLetters(std::size_t(9) << 17);
            brimseltest::writeFile(source, text);
            const Split split = splitByTheRules(text);
            const Listing model = inFirstOccurrenceOrderByFolding(split.lines, collation);
            for (const bool counts : {false, true}) {
                for (const unsigned workers : kWorkerCounts) {
                    SCOPED_TRACE("workers " + std::to_string(workers));
                    lineops::OperationOptions options;
                    options.ordering = {lineops::LineOrder::FirstOccurrence, false};
                    options.workers = workers;
                    (counts ? lineops::countDupes : lineops::deduplicate)(source, output, collation, options);
                    expectSameBytes(outputOf(split, model, counts), brimseltest::readFile(output), "the output");
                }
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Runs `operation` on `text` read from a pipe, as standard input is read.
void runOnPipe(lineops::LineOperation operation, const std::string& text, const std::string& output,
               lineops::LineCollation& collation, lineops::OperationOptions options)
{
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // A writer left with bytes when the operation fails gets EPIPE, not a
    // signal that ends the test.
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t written = ::write(fds[1], text.data() + at, text.size() - at);
            if (written <= 0)
                break;
            at += static_cast<std::size_t>(written);
        }
        ::close(fds[1]);
    });
    options.streamSources = true;
    try {
        operation("/proc/self/fd/" + std::to_string(fds[0]), output, collation, options);
    } catch (...) {
        ::close(fds[0]);
        writer.join();
        throw;
    }
    ::close(fds[0]);
    writer.join();
}

// Sources from a pipe in first-occurrence order: worked in memory when the
// stream ends soon enough, else through runs after what was read of it.
TEST(BlockReadingTest, StreamsInFirstOccurrenceOrderMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string output = folder.file("output.txt");
    lineops::LineCollation collation({"en_US", "UTF-8"});
    std::mt19937 random(4242u);
    const std::string text = kBom + generateLargeSource(random);
    const Split split = splitByTheRules(text);
    const Listing model = inFirstOccurrenceOrderByFolding(split.lines, collation);
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(4) << 20}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        for (const bool counts : {false, true}) {
            for (const unsigned workers : kWorkerCounts) {
                SCOPED_TRACE("workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.ordering = {lineops::LineOrder::FirstOccurrence, false};
                options.memoryBudget = budget;
                options.workers = workers;
                options.temporaryFolder = folder.path();
                runOnPipe(counts ? lineops::countDupes : lineops::deduplicate, text, output, collation, options);
                expectSameBytes(outputOf(split, model, counts), brimseltest::readFile(output), "the output");
            }
        }
    }
}

// First occurrences past their memory go to buckets on disk, sized by the
// lines seen so far. Here the source starts with long lines and goes on
// with many short ones, so that the buckets come out too large and are
// parted again; the output must be that of the work in memory, for any
// number of workers.
TEST(BlockReadingTest, BucketsLargerThanForeseenArePartedAgain)
{
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += "Long line " + std::to_string(i) + std::string(140, i % 2 == 0 ? 'x' : 'X') + '\n';
    for (int i = 0; i < 1500000; ++i) {
        text += i % 3 == 0 ? 'W' : 'w';
        text += std::to_string(i * 7 % 700001);
        text += i % 5 == 0 ? "\r\n" : "\n";
    }
    brimseltest::writeFile(source, text);
    for (const bool counts : {false, true}) {
        const auto operation = counts ? lineops::countDupes : lineops::deduplicate;
        lineops::OperationOptions options;
        options.ordering = {lineops::LineOrder::FirstOccurrence, false};
        operation(source, folder.file("memory.txt"), collation, options);
        const std::string expected = brimseltest::readFile(folder.file("memory.txt"));
        for (const unsigned workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(counts ? "count" : "dedupe") + ", workers " + std::to_string(workers));
            options.memoryBudget = 4u << 20;
            options.workers = workers;
            options.temporaryFolder = folder.path();
            operation(source, folder.file("buckets.txt"), collation, options);
            expectSameBytes(expected, brimseltest::readFile(folder.file("buckets.txt")), "the output");
        }
    }
}

// Short ASCII lines of every byte but the breaks, in both cases where they
// have two, at every length up to seventeen: counted as equal exactly when
// their bytes are equal with A to Z taken as a to z.
TEST(BlockReadingTest, ShortAsciiLinesAreEqualExactlyWhenTheirSmallLettersAre)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("output.txt");
    std::string bytes;
    for (int c = 1; c < 0x80; ++c) {
        if (c != '\r' && c != '\n')
            bytes += static_cast<char>(c);
    }
    const auto lower = [](std::string line) {
        for (char& c : line)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        return line;
    };
    const auto upper = [](std::string line) {
        for (char& c : line)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        return line;
    };
    std::vector<std::string> lines;
    for (std::size_t length = 1; length <= 17; ++length) {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            std::string line;
            for (std::size_t i = 0; i < length; ++i)
                line += bytes[(at + i * 5) % bytes.size()];
            lines.push_back(line);
            lines.push_back(upper(line));
            lines.push_back(lower(line));
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    brimseltest::writeFile(source, text);
    std::map<std::string, std::size_t> placeOf;
    std::vector<std::pair<std::string, std::uint64_t>> expected;
    for (const std::string& line : lines) {
        const auto [place, added] = placeOf.emplace(lower(line), expected.size());
        if (added)
            expected.emplace_back(line, 0);
        ++expected[place->second].second;
    }
    std::string counted;
    for (const auto& [line, count] : expected)
        counted += line + ": " + std::to_string(count) + "\r\n";
    lineops::LineCollation collation({"en_US", "UTF-8"});
    lineops::OperationOptions options;
    options.ordering = {lineops::LineOrder::FirstOccurrence, false};
    lineops::countDupes(source, output, collation, options);
    expectSameBytes(counted, brimseltest::readFile(output), "the output");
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

// UTF-16 sources: valid text of the pieces above, with the characters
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
TEST_P(ModelTest, Utf16SourcesComeBackInTheirOwnForm)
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
            for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256)}) {
                SCOPED_TRACE(std::string(o.name) + ", budget " + std::to_string(budget));
                lineops::OperationOptions options;
                options.memoryBudget = budget;
                options.temporaryFolder = temporaries.path();
                o.operation(source, output, m_collation, options);
                expectSameBytes(mark + utf16Of(o.expected.substr(kBom.size()), littleEndian),
                                brimseltest::readFile(output), "output");
            }
        }
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// What is not UTF-16 in a UTF-16 source, lone surrogates and an odd last
// byte, keeps its identity: every line comes back with its bytes.
TEST(Utf16Test, LoneSurrogatesAndAnOddLastByteKeepTheirBytes)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::vector<std::string> lines = {"b\0"s, "\0\xD8"s, "a\0"s, "\0\xDCx\0"s, "\x3D\xD8\x00\xDE"s, "a\0A"s};
    std::string text = "\xFF\xFE";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? "\n\0"s : "");
    brimseltest::writeFile(source, text);
    lineops::LineCollation collation({"en_US", "UTF-8"});
    for (const auto operation : {lineops::deduplicate, lineops::sortOnly}) {
        lineops::OperationOptions options;
        options.lineBreak = lineops::LineBreak::Lf;
        operation(source, folder.file("output.txt"), collation, options);
        const std::string written = brimseltest::readFile(folder.file("output.txt"));
        ASSERT_TRUE(written.starts_with("\xFF\xFE"));
        std::vector<std::string> back;
        for (std::size_t at = 2; at < written.size();) {
            const std::size_t end = written.find("\n\0"s, at);
            ASSERT_NE(std::string::npos, end) << ::testing::PrintToString(written);
            back.push_back(written.substr(at, end - at));
            at = end + 2;
        }
        std::vector<std::string> expected = lines;
        std::sort(expected.begin(), expected.end());
        std::sort(back.begin(), back.end());
        EXPECT_EQ(expected, back);
    }
}

// The entry for several sources of the operation `operation` is.
lineops::SourcesOperation forSeveralSources(lineops::LineOperation operation)
{
    if (operation == lineops::sortOnly)
        return lineops::sortOnlySources;
    if (operation == lineops::countDupes)
        return lineops::countDupesSources;
    return lineops::deduplicateSources;
}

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
TEST_P(ModelTest, SeveralSourcesAreOneInTheirOrder)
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
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
            for (const unsigned workers : {1u, 3u}) {
                SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.memoryBudget = budget;
                options.workers = workers;
                options.temporaryFolder = temporaries.path();
                lineops::sortOnlySources(names, output, m_collation, options);
                expectSameBytes(sorted, brimseltest::readFile(output), "sort");
                for (const OrderCase& c : cases) {
                    SCOPED_TRACE(c.name);
                    options.ordering = c.ordering;
                    options.equality = c.equality;
                    forSeveralSources(c.operation)(names, output, m_collation, options);
                    expectSameBytes(outputOf(split, modelFor(c, split.lines, m_collation), c.counts),
                                    brimseltest::readFile(output), "the output");
                }
            }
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
TEST_P(ModelTest, LargeSourcesCutIntoSeveralMatchTheModel)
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
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3) << 20}) {
        for (const unsigned workers : kWorkerCounts) {
            SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
            lineops::OperationOptions options;
            options.memoryBudget = budget;
            options.workers = workers;
            options.temporaryFolder = folder.path();
            lineops::deduplicateSources(names, output, m_collation, options);
            expectSameBytes(distinct, brimseltest::readFile(output), "dedupe");
            options.ordering = {lineops::LineOrder::Alphabetical, true};
            lineops::sortOnlySources(names, output, m_collation, options);
            expectSameBytes(all, brimseltest::readFile(output), "sort, reversed");
        }
    }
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

std::string nameOf(const ::testing::TestParamInfo<lineops::TextSettings>& settings)
{
    std::string name = settings.param.icuLocale + "_" + settings.param.charset;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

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
    std::string out;
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        out += listing.lines[i];
        if (withCounts)
            out += ": " + std::to_string(listing.occurrences[i]);
        out += '\0';
    }
    return out;
}

// Lines of the pieces above with breaks of every kind inside them, and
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
TEST_P(ModelTest, NulEndedLinesWriteWhatTheModelsSay)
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
            for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
                SCOPED_TRACE("budget " + std::to_string(budget));
                lineops::OperationOptions options;
                options.lineEnd = lineops::LineEnd::Nul;
                options.lineBreak = round % 2 == 0 ? lineops::LineBreak::CrLf : lineops::LineBreak::Lf;
                options.ordering = c.ordering;
                options.equality = c.equality;
                options.memoryBudget = budget;
                options.workers = budget == 0 ? 0 : 1 + static_cast<unsigned>(round % 3);
                options.temporaryFolder = temporaries.path();
                c.operation(source, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "from the file");
                runOnPipe(c.operation, text, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "from a pipe");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Several sources of NUL-ended lines: each source's lines its own (a NUL
// between one that ends without one and the next), and a mark in front of
// any of them bytes of its first line.
TEST_P(ModelTest, SeveralNulEndedSourcesAreOneInTheirOrder)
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
            for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256), std::uint64_t(3000)}) {
                SCOPED_TRACE("budget " + std::to_string(budget));
                lineops::OperationOptions options;
                options.lineEnd = lineops::LineEnd::Nul;
                options.ordering = c.ordering;
                options.equality = c.equality;
                options.memoryBudget = budget;
                options.workers = budget == 0 ? 0 : 1 + static_cast<unsigned>(set % 3);
                options.temporaryFolder = temporaries.path();
                forSeveralSources(c.operation)(names, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "the output");
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_TRUE(brimseltest::entriesOf(temporaries.path()).empty());
}

// Lines selected by lists under NUL-ended lines: the lists' lines end in
// NUL too, and their breaks and marks are bytes of their lines.
TEST_P(ModelTest, NulEndedListsSelectAsTheirModelsSay)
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
                for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(256)}) {
                    SCOPED_TRACE("budget " + std::to_string(budget));
                    lineops::OperationOptions options;
                    options.lineEnd = lineops::LineEnd::Nul;
                    options.ordering = c.ordering;
                    options.equality = c.equality;
                    options.selection = selectionFor(s, first, second);
                    options.memoryBudget = budget;
                    options.workers = budget == 0 ? 0 : 1 + static_cast<unsigned>(round % 3);
                    options.temporaryFolder = temporaries.path();
                    c.operation(source, output, m_collation, options);
                    expectSameBytes(expected, brimseltest::readFile(output), "the output");
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Sources of more than a megabyte, whose lines hold every kind of break:
// the workers' stretches, the pieces of the runs and the blocks of first
// occurrences must all end at NULs.
TEST_P(ModelTest, LargeNulEndedSourcesMatchTheModels)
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
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(3) << 20}) {
            for (const unsigned workers : kWorkerCounts) {
                SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.lineEnd = lineops::LineEnd::Nul;
                options.ordering = c.ordering;
                options.memoryBudget = budget;
                options.workers = workers;
                options.temporaryFolder = folder.path();
                c.operation(source, output, m_collation, options);
                expectSameBytes(expected, brimseltest::readFile(output), "the output");
            }
        }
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
        for (const unsigned workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(counts ? "count" : "dedupe") + ", workers " + std::to_string(workers));
            lineops::OperationOptions options;
            options.lineEnd = lineops::LineEnd::Nul;
            options.ordering = {lineops::LineOrder::FirstOccurrence, false};
            options.memoryBudget = 4u << 20;
            options.workers = workers;
            options.temporaryFolder = folder.path();
            const auto operation = counts ? lineops::countDupes : lineops::deduplicate;
            operation(source, output, collation, options);
            expectSameBytes(nulEndedOutputOf(model, counts), brimseltest::readFile(output), "from the file");
            runOnPipe(operation, text, output, collation, options);
            expectSameBytes(nulEndedOutputOf(model, counts), brimseltest::readFile(output), "from a pipe");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ModelTest,
                         ::testing::Values(lineops::TextSettings{"en_US", "UTF-8"},
                                           lineops::TextSettings{"root", "UTF-8"},
                                           lineops::TextSettings{"sv_SE", "UTF-8"},
                                           lineops::TextSettings{"root", "ISO-8859-1"},
                                           lineops::TextSettings{"ja_JP", "Shift_JIS"}),
                         nameOf);

} // namespace
