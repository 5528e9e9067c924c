// SPDX-License-Identifier: GPL-3.0-or-later
// Model tests of sources read in blocks: first occurrences where blocks end
// inside or after every kind of break, streams from a pipe, buckets on disk
// that outgrow what was foreseen, and short ASCII lines compared in place.
#include "lineops/operations.h"

#include "models.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brimseltest;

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
                lineops::OperationOptions options;
                options.ordering = {lineops::LineOrder::FirstOccurrence, false};
                expectEveryWayWrites(outputOf(split, model, counts), options, everyWay({0}),
                                     {{"the output", fromFile(counts ? lineops::countDupes : lineops::deduplicate,
                                                              source, output, collation)}});
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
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
    for (const bool counts : {false, true}) {
        lineops::OperationOptions options;
        options.ordering = {lineops::LineOrder::FirstOccurrence, false};
        options.temporaryFolder = folder.path();
        expectEveryWayWrites(
            outputOf(split, model, counts), options, everyWay({0, 4u << 20}),
            {{"the output", fromPipe(counts ? lineops::countDupes : lineops::deduplicate, text, output, collation)}});
    }
}

// A stream's block grows for a line longer than it and moves: the lines of
// that block are read from where it lies after the read, not before. Many
// short lines, then one of 1.5 MiB, then a few more, from a pipe.
TEST(BlockReadingTest, StreamsWhoseBlockGrowsForALongLineMatchTheModel)
{
    const brimseltest::TempFolder folder;
    const std::string output = folder.file("output.txt");
    lineops::LineCollation collation({"en_US", "UTF-8"});
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 2 == 0 ? "Line " : "line ") + std::to_string(i % 700) + '\n';
    text += std::string(std::size_t(3) << 19, 'L') + '\n';
    for (int i = 0; i < 50; ++i)
        text += "after " + std::to_string(i % 7) + '\n';
    const Split split = splitByTheRules(text);
    const Listing model = inFirstOccurrenceOrderByFolding(split.lines, collation);
    lineops::OperationOptions options;
    options.ordering = {lineops::LineOrder::FirstOccurrence, false};
    options.temporaryFolder = folder.path();
    expectEveryWayWrites(outputOf(split, model, false), options, everyWay({0}, {1, 2, 3}),
                         {{"the output", fromPipe(lineops::deduplicate, text, output, collation)}});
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
        SCOPED_TRACE(counts ? "count" : "dedupe");
        options.temporaryFolder = folder.path();
        expectEveryWayWrites(expected, options, everyWay({4u << 20}, kManyWorkerCounts),
                             {{"the output", fromFile(operation, source, folder.file("buckets.txt"), collation)}});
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

} // namespace
