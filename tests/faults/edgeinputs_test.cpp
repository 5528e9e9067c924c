// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs at the edges for all three operations: an empty file, a file of
// nothing but line breaks, lines made of every byte value, ten million empty
// lines and a single line of 200 MB, whose peak memory must stay a small
// multiple of the line.
#include "faultsupport.h"

#include "lineops/sortedlinelist.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kOperations;

struct Expected {
    std::string deduplicate;
    std::string sortOnly;
    std::string countDupes;

    const std::string& of(std::size_t operation) const
    {
        return operation == 0 ? deduplicate : operation == 1 ? sortOnly : countDupes;
    }
};

// Runs every operation on `text` and compares the output bytes.
void expectOutputs(const std::string& text, const Expected& expected)
{
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), text);
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
        SCOPED_TRACE(kOperations[i].name);
        EXPECT_EQ("no error", outcomeOf([&] {
                      faulttest::runPlainly(kOperations[i], folder.file("source.txt"), folder.file("out.txt"));
                  }));
        EXPECT_TRUE(readFile(folder.file("out.txt")) == expected.of(i)) << "the output differs";
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
    }
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(EdgeInputsTest, AnEmptyFileGivesAnEmptyOutput)
{
    expectOutputs("", {"", "", ""});
}

TEST(EdgeInputsTest, OnlyLineBreaksGiveEmptyLines)
{
    // CR LF, LF, a lone CR, CR LF: four empty lines.
    expectOutputs("\r\n\n\r\r\n", {"\r\n", repeated("\r\n", 4), ": 4\r\n"});
}

TEST(EdgeInputsTest, TenMillionEmptyLines)
{
    expectOutputs(std::string(10'000'000, '\n'), {"\r\n", repeated("\r\n", 10'000'000), ": 10000000\r\n"});
}

// The output that adding `lines` one by one to a list gives.
std::string outputByAdding(const std::vector<std::string>& lines, lineops::Duplicates policy, bool withCounts)
{
    lineops::SortedLineList list(policy, faulttest::englishCollation());
    for (const std::string& line : lines)
        list.add(line);
    std::string out;
    for (std::uint64_t i = 0; i < list.count(); ++i) {
        out += list.lineAt(i);
        if (withCounts)
            out += ": " + std::to_string(list.occurrencesAt(i));
        out += "\r\n";
    }
    return out;
}

TEST(EdgeInputsTest, LinesOfEveryByteValue)
{
    // Each byte but CR and LF alone, between letters, twice in a row, and
    // all of them in one line.
    std::vector<std::string> lines;
    std::string all;
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        if (byte == '\r' || byte == '\n')
            continue;
        lines.emplace_back(1, byte);
        lines.push_back(std::string("a") + byte + "B");
        lines.push_back(std::string("A") + byte + "b");
        lines.emplace_back(2, byte);
        all += byte;
    }
    lines.push_back(all);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";

    const Expected expected{
        outputByAdding(lines, lineops::Duplicates::Ignored, false),
        outputByAdding(lines, lineops::Duplicates::Accepted, false),
        outputByAdding(lines, lineops::Duplicates::Ignored, true),
    };
    EXPECT_EQ(4 * 254 + 1, std::count(expected.sortOnly.begin(), expected.sortOnly.end(), '\n'));
    expectOutputs(text, expected);
}

// 64 bytes of ASCII, UTF-8 and a tab, repeated to make the long line.
const std::string kUnit = "Brimsel \xC3\xA9\xC3\xA8 \xE2\x82\xAC 0123456789 ABCDEFGHIJ abcdefghij\t-_=+[]{}();<>?";

bool fileIsLineThenTail(const std::string& name, std::uint64_t units, const std::string& tail)
{
    std::ifstream in(name, std::ios::binary);
    std::string chunk(kUnit.size() * 4096, '\0');
    const std::string expectedChunk = repeated(kUnit, 4096);
    for (std::uint64_t done = 0; done < units; done += 4096) {
        if (!in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || chunk != expectedChunk)
            return false;
    }
    std::string rest(tail.size() + 1, '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    return static_cast<std::size_t>(in.gcount()) == tail.size() && rest.substr(0, tail.size()) == tail;
}

long peakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(EdgeInputsTest, ASingleLineOf200MegabytesIsWrittenWholeWithoutExplodingMemory)
{
    ASSERT_EQ(64u, kUnit.size());
    constexpr std::uint64_t kUnits = 200 * 1024 * 1024 / 64;
    constexpr std::uint64_t kLineBytes = kUnits * 64;
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    {
        // Written in blocks: the test process keeps no copy of the line.
        std::ofstream out(source, std::ios::binary);
        const std::string block = repeated(kUnit, 4096);
        for (std::uint64_t done = 0; done < kUnits; done += 4096)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.flush());
    }
    const std::string tails[] = {"\r\n", "\r\n", ": 1\r\n"};
    for (std::size_t i = 0; i < std::size(kOperations); ++i) {
        SCOPED_TRACE(kOperations[i].name);
        const std::string output = folder.file("out.txt");
        // In a child, whose peak memory is the operation's alone.
        const auto child = brimseltest::runInChild(
            [&] {
                const long before = peakResidentKiB();
                const std::string outcome = outcomeOf([&] { faulttest::runPlainly(kOperations[i], source, output); });
                return outcome + "; peak grew by " + std::to_string((peakResidentKiB() - before) / 1024) + " MiB";
            },
            600);
        ASSERT_TRUE(child.exited) << child.describe();
        const auto separator = child.report.find("; peak grew by ");
        ASSERT_NE(std::string::npos, separator) << child.report;
        EXPECT_EQ("no error", child.report.substr(0, separator));
        const long grewMiB = std::stol(child.report.substr(separator + 15));
        RecordProperty(std::string(kOperations[i].name) + " peak MiB", static_cast<int>(grewMiB));
        // The line, its folded forms (UTF-16 on the way) and the output
        // buffers: about five times the line today. Six is the ceiling, eight
        // under AddressSanitizer, whose shadow and quarantine hold more.
        const std::uint64_t ceiling = faulttest::addressSpaceLimitsWork() ? 6 : 8;
        EXPECT_LT(static_cast<std::uint64_t>(grewMiB), ceiling * kLineBytes / (1024 * 1024)) << child.report;
        EXPECT_TRUE(fileIsLineThenTail(output, kUnits, tails[i]));
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
        std::printf("%s on a 200 MB line: %s\n", kOperations[i].name, child.report.c_str());
    }
}

} // namespace

namespace {

// Files under /proc and /sys announce a size of 0 yet have content; they are
// read to their end, like a copy of them in a regular file.
TEST(EdgeInputsTest, AFileThatAnnouncesNoSizeIsReadToItsEnd)
{
    const std::string announcesNothing = "/proc/filesystems";
    const std::string content = readFile(announcesNothing);
    ASSERT_FALSE(content.empty());
    const brimseltest::TempFolder folder;
    writeFile(folder.file("copy.txt"), content);
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ("no error", outcomeOf([&] { faulttest::runPlainly(op, announcesNothing, folder.file("out.txt")); }));
        EXPECT_EQ("no error",
                  outcomeOf([&] { faulttest::runPlainly(op, folder.file("copy.txt"), folder.file("expected.txt")); }));
        EXPECT_EQ(readFile(folder.file("expected.txt")), readFile(folder.file("out.txt")));
        EXPECT_FALSE(readFile(folder.file("out.txt")).empty());
    }
}

} // namespace
