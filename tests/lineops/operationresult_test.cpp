// SPDX-License-Identifier: GPL-3.0-or-later
// What an operation says it did: the lines it read of its sources and the
// lines it wrote, on every way through them, equal to the lines the files
// really hold.
#include "lineops/operations.h"
#include "lineops/sourcetext.h"

#include "gzipped.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using brimseltest::gzipOf;

// Words of a few hundred spellings, some in two cases, some alone; the
// last line ends without a break, `lineEnd` ends the others.
std::string wordsText(std::uint64_t lines, char lineEnd = '\n')
{
    std::string text;
    for (std::uint64_t i = 0; i < lines; ++i) {
        const std::uint64_t word = i * 7919 % (i % 5 == 0 ? 100000 : 700);
        text += (i % 3 == 0 ? "Word" : "word") + std::to_string(word);
        if (i + 1 < lines)
            text += lineEnd;
    }
    return text;
}

// ASCII text as UTF-16LE after its mark.
std::string utf16LeOf(const std::string& text)
{
    std::string out = "\xff\xfe";
    for (const char c : text) {
        out += c;
        // A zero high byte is right for ASCII alone. It is added as a char, since the literal "\0"
        // would append nothing.
        out += '\0';
    }
    return out;
}

// One row of the table: an operation, its sources, and what must be true of the run. The test
// writes the sources to files, lets `options` adjust the run, then looks for `way` in the
// explanation and for `sourceLines` in the result.
struct ResultCase {
    const char* name;
    lineops::SourcesOperation operation;
    // The sources' bytes, and the lines they hold together.
    std::vector<std::string> sources;
    std::uint64_t sourceLines;
    // What the way chosen says of itself.
    const char* way;
    // Called with the test's own folder just before the operation runs, so that a case can put
    // list files there.
    std::function<void(lineops::OperationOptions&, const std::string& folder)> options;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its name, not as
// a dump of the struct's bytes.
void PrintTo(const ResultCase& c, std::ostream* out)
{
    *out << c.name;
}

void none(lineops::OperationOptions&, const std::string&) {}

void tinyMemory(lineops::OperationOptions& options, const std::string&)
{
    // Far below the size of the sources: 6000 lines of at least five bytes each make 30000 bytes
    // or more.
    options.memoryBudget = 3000;
    options.workers = 3;
}

void keepOrder(lineops::OperationOptions& options, const std::string&)
{
    options.ordering.order = lineops::LineOrder::FirstOccurrence;
}

std::string listFile(const std::string& folder)
{
    const std::string list = folder + "/list.txt";
    // The words depend on the line's index alone, so these are the first 400 lines of the
    // 6000-line source too. The list therefore takes some lines away and leaves others, such as
    // the lone words further down.
    brimseltest::writeFile(list, wordsText(400));
    return list;
}

// The table is built before a test has its folder, so whatever needs a path waits in the `options`
// functions.
std::vector<ResultCase> resultCases()
{
    const std::string words = wordsText(6000);
    // Ends without a break, as `words` does. In {first, words, first + "\n"} the count is 1500 +
    // 6000 + 1500 = 9000: the final break starts no further line, and sources run together without
    // a break between them would lose two.
    const std::string first = wordsText(1500);
    // The length 12 is given because a plain literal would stop at its first NUL. These bytes are
    // two lines, equal but for case, with CR and LF inside them, so the total is 2 + 3000 = 3002;
    // taking CR or LF as a break would raise it.
    const std::string nul = std::string("a\rb\nc\0A\rB\nC\0", 12) + wordsText(3000, '\0');
    return {
        {"DeduplicateInMemory", lineops::deduplicateSources, {words}, 6000, "way: in memory", none},
        {"SortInMemory", lineops::sortOnlySources, {words}, 6000, "way: in memory", none},
        {"CountInMemory", lineops::countDupesSources, {words}, 6000, "way: in memory", none},
        {"DeduplicateThroughRuns", lineops::deduplicateSources, {words}, 6000, "way: runs on disk", tinyMemory},
        {"SortThroughRuns", lineops::sortOnlySources, {words}, 6000, "way: runs on disk", tinyMemory},
        {"CountByCountThroughRuns",
         lineops::countDupesSources,
         {words},
         6000,
         "way: runs on disk",
         [](lineops::OperationOptions& options, const std::string& folder) {
             tinyMemory(options, folder);
             options.ordering.order = lineops::LineOrder::ByCount;
         }},
        {"SortReversedThroughRuns",
         lineops::sortOnlySources,
         {words},
         6000,
         "way: runs on disk",
         [](lineops::OperationOptions& options, const std::string& folder) {
             tinyMemory(options, folder);
             options.ordering.reverse = true;
         }},
        {"KeepOrder", lineops::deduplicateSources, {words}, 6000, "way: first occurrences", keepOrder},
        {"KeepOrderInBuckets",
         lineops::countDupesSources,
         {words},
         6000,
         "way: first occurrences",
         [](lineops::OperationOptions& options, const std::string& folder) {
             tinyMemory(options, folder);
             keepOrder(options, folder);
         }},
        {"RepeatedInMemory",
         lineops::countDupesSources,
         {words},
         6000,
         "way: in memory",
         [](lineops::OperationOptions& options, const std::string&) {
             options.selection.occurrences = lineops::Occurrences::Repeated;
         }},
        {"UniqueThroughRuns",
         lineops::deduplicateSources,
         {words},
         6000,
         "way: runs on disk",
         [](lineops::OperationOptions& options, const std::string& folder) {
             tinyMemory(options, folder);
             // Needs words that occur once, such as word39595, or nothing would be written and the
             // test would fail.
             options.selection.occurrences = lineops::Occurrences::Unique;
         }},
        {"Subtract",
         lineops::sortOnlySources,
         {words},
         6000,
         "way: in memory",
         [](lineops::OperationOptions& options, const std::string& folder) {
             options.selection.subtract = {listFile(folder)};
         }},
        {"SubtractByListsOnDisk",
         lineops::deduplicateSources,
         {words},
         6000,
         "the lists' parts",
         [](lineops::OperationOptions& options, const std::string& folder) {
             options.selection.subtract = {listFile(folder)};
             // Smaller than the list itself, whose 400 lines take at least 2000 bytes.
             options.memoryBudget = 256;
         }},
        {"SeveralSourcesJoined",
         lineops::deduplicateSources,
         {first, words, first + "\n"},
         9000,
         "way: in memory",
         none},
        {"SeveralSourcesThroughRuns",
         lineops::sortOnlySources,
         {first, words, first + "\n"},
         9000,
         "way: runs on disk",
         tinyMemory},
        {"SeveralSourcesKeepOrder",
         lineops::countDupesSources,
         {first, words},
         7500,
         "way: first occurrences",
         keepOrder},
        {"Utf16Source", lineops::countDupesSources, {utf16LeOf(words)}, 6000, "way: UTF-8 copies", none},
        {"Utf16SourceThroughRuns", lineops::sortOnlySources, {utf16LeOf(words)}, 6000, "way: runs on disk", tinyMemory},
        {"NulEndedLines",
         lineops::countDupesSources,
         {nul},
         3002,
         "way: in memory",
         [](lineops::OperationOptions& options, const std::string&) { options.lineEnd = lineops::LineEnd::Nul; }},
        {"NulEndedLinesThroughRuns",
         lineops::sortOnlySources,
         {nul},
         3002,
         "way: runs on disk",
         [](lineops::OperationOptions& options, const std::string& folder) {
             tinyMemory(options, folder);
             options.lineEnd = lineops::LineEnd::Nul;
         }},
        {"CompressedSource", lineops::deduplicateSources, {gzipOf(words)}, 6000, "way: in memory", none},
        {"CompressedSourceThroughRuns",
         lineops::countDupesSources,
         {gzipOf(words)},
         6000,
         "way: runs on disk",
         tinyMemory},
        {"CompressedSourceKeepOrder",
         lineops::deduplicateSources,
         {gzipOf(words)},
         6000,
         "way: first occurrences",
         keepOrder},
    };
}

// How many lines a UTF-16LE output holds: its LF units, and a last line
// without one.
std::uint64_t utf16LeLines(const std::string& bytes)
{
    std::uint64_t lines = 0;
    // Start of the current line, first set just past the two-byte mark.
    std::size_t at = 2;
    // Written as `unit + 1 < size` so that an empty output cannot wrap the unsigned size below
    // zero.
    for (std::size_t unit = at; unit + 1 < bytes.size(); unit += 2) {
        // Both bytes must match, since 0A is also the low byte of other units, such as 0A 01 for
        // U+010A.
        if (bytes[unit] == '\n' && bytes[unit + 1] == '\0') {
            ++lines;
            at = unit + 2;
        }
    }
    // After "a", LF, "b" the bytes end at 8 and `at` is 6, so the open line makes 2. After a final
    // LF `at` equals the size and nothing is added.
    return lines + (at + 1 < bytes.size() ? 1 : 0);
}

class OperationResultTest : public ::testing::TestWithParam<ResultCase> {
protected:
    lineops::LineCollation m_collation{{"en_US", "UTF-8"}};
};

TEST_P(OperationResultTest, CountsTheLinesTheFilesHold)
{
    const ResultCase& c = GetParam();
    const brimseltest::TempFolder folder;
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        sources.push_back(folder.file("source" + std::to_string(i)));
        brimseltest::writeFile(sources.back(), c.sources[i]);
    }
    const std::string output = folder.file("output");
    lineops::OperationOptions options;
    options.temporaryFolder = folder.path();
    // Must come before the run: it may write the list files that the selection names.
    c.options(options, folder.path());
    std::string told;
    options.explain = [&](const std::string& line) { told += line + "\n"; };

    const lineops::OperationResult result = c.operation(sources, output, m_collation, options);

    // Equal counts alone would not show which way was taken; this fails a case that went another
    // way than it is meant to cover.
    EXPECT_NE(std::string::npos, told.find(c.way)) << told;
    const bool utf16 = c.sources.front().starts_with("\xff\xfe");
    if (!utf16) {
        EXPECT_EQ(c.sourceLines, lineops::countSourceLines(sources, options.lineEnd));
    }
    EXPECT_EQ(c.sourceLines, result.linesRead);
    const std::uint64_t written = utf16 ? utf16LeLines(brimseltest::readFile(output))
                                        : lineops::countSourceLines({output}, options.lineEnd, false);
    // Keeps the comparison below from passing on an empty output with a reported count of zero.
    EXPECT_LT(0u, written);
    EXPECT_EQ(written, result.linesWritten);
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ways, OperationResultTest, ::testing::ValuesIn(resultCases()),
                         [](const ::testing::TestParamInfo<ResultCase>& param) { return param.param.name; });

} // namespace
