// SPDX-License-Identifier: GPL-3.0-or-later
// A feed's failure reaches the reader of that feed's stream, and only it:
// two feeds at once, and a corrupt compressed source among several in
// every way an operation takes, refused by name with nothing written.
#include "io/sourcefeed.h"
#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/operations.h"
#include "lineops/sourcetext.h"

#include "gzipped.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using lineops::detail::FeedSource;
using lineops::detail::SourceFeed;

// Lines enough to go through runs within a small budget.
std::string manyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string((i * 7919) % count) + "\n";
    return text;
}

// The gzip of `text` with bytes in its middle changed: its first part
// decompresses, then it fails.
std::string corruptGzipOf(const std::string& text)
{
    std::string bytes = brimseltest::gzipOf(text);
    for (std::size_t at = bytes.size() / 2; at < bytes.size() / 2 + 16; ++at)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

std::vector<FeedSource> opened(const std::vector<std::string>& names)
{
    return lineops::detail::openInTurn(names, false, nullptr, names.size());
}

// Reads a step of `feed`'s stream into `text`; false at its end.
bool readStep(const SourceFeed& feed, const std::string& name, std::string& text)
{
    char step[4096];
    const std::size_t got = lineops::readSource(feed.stream(), step, sizeof step, name);
    text.append(step, got);
    return got != 0;
}

class SourceFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        brimseltest::writeFile(m_good, brimseltest::gzipOf(m_text));
        brimseltest::writeFile(m_bad, corruptGzipOf(m_text));
    }

    const brimseltest::TempFolder m_folder;
    const std::string m_good = m_folder.file("good.gz");
    const std::string m_bad = m_folder.file("bad.gz");
    const std::string m_text = manyLines(200'000);
};

// Two feeds read at once, a step of each in turn, whichever was made first:
// the failing one's reader gets its source's error at the end of its
// stream, the other reads its text whole and hears nothing of it.
TEST_F(SourceFeedTest, TwoFeedsAtOnceEachReaderHearsItsOwnFeed)
{
    for (const bool badFirst : {true, false}) {
        SCOPED_TRACE(badFirst ? "the failing feed made first" : "the failing feed made second");
        std::optional<SourceFeed> bad;
        std::optional<SourceFeed> good;
        const auto makeBad = [&] { bad.emplace(opened({m_bad}), true, 64 << 20, lineops::LineEnds()); };
        const auto makeGood = [&] { good.emplace(opened({m_good}), true, 64 << 20, lineops::LineEnds()); };
        badFirst ? (makeBad(), makeGood()) : (makeGood(), makeBad());
        std::string goodText;
        std::string badText;
        std::string failure = "ended without an error";
        for (bool goodOn = true, badOn = true; goodOn || badOn;) {
            if (goodOn)
                goodOn = readStep(*good, m_good, goodText);
            try {
                if (badOn)
                    badOn = readStep(*bad, m_bad, badText);
            } catch (const lineops::EFOpenError& error) {
                failure = error.what();
                badOn = false;
            }
        }
        EXPECT_TRUE(goodText == m_text);
        EXPECT_EQ("Cannot open file \"" + m_bad + "\". The gzip data is corrupt",
                  failure.substr(0, failure.find(" (")));
    }
}

// A corrupt compressed source among plain ones fails naming it, whatever
// way the work takes (in memory, through runs, first occurrences read in
// blocks, a count), and also where the text goes to the viewer or to the
// window's count; the former output stays.
TEST_F(SourceFeedTest, ACorruptSourceAmongSeveralFailsNamingItInEveryWay)
{
    const std::string first = m_folder.file("first.txt");
    const std::string last = m_folder.file("last.txt");
    const std::string output = m_folder.file("output.txt");
    brimseltest::writeFile(first, "b\nA\n");
    brimseltest::writeFile(last, "a\n");
    const std::vector<std::string> sources = {first, m_bad, last};
    const lineops::LineCollation collation({"en_US", "UTF-8"});
    const auto withBudget = [](std::uint64_t budget, lineops::LineOrder order = lineops::LineOrder::Alphabetical) {
        lineops::OperationOptions options;
        options.memoryBudget = budget;
        options.ordering.order = order;
        return options;
    };
    const brimseltest::TempFolder temporaries;
    const struct {
        const char* way;
        std::function<void()> run;
    } cases[] = {
        {"Deduplicate in memory", [&] { lineops::deduplicateSources(sources, output, collation, withBudget(0)); }},
        {"Deduplicate through runs",
         [&] {
             lineops::OperationOptions options = withBudget(4 << 20);
             options.temporaryFolder = temporaries.path();
             lineops::deduplicateSources(sources, output, collation, options);
         }},
        {"Sort Only through runs",
         [&] {
             lineops::OperationOptions options = withBudget(4 << 20);
             options.temporaryFolder = temporaries.path();
             lineops::sortOnlySources(sources, output, collation, options);
         }},
        {"first occurrences of a stream",
         [&] {
             lineops::deduplicateSources(sources, output, collation,
                                         withBudget(0, lineops::LineOrder::FirstOccurrence));
         }},
        {"Count Dupes", [&] { lineops::countDupesSources(sources, output, collation, withBudget(0)); }},
        {"the compressed source alone", [&] { lineops::deduplicate(m_bad, output, collation, withBudget(0)); }},
        {"the viewer's text", [&] { (void)lineops::readSourceText(m_bad); }},
        {"the window's count",
         [&] { (void)lineops::countSourceLines(sources, lineops::LineEnd::Breaks, true, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        brimseltest::writeFile(output, "former");
        const std::string outcome = brimseltest::outcomeOf(c.run);
        EXPECT_EQ("EFOpenError: Cannot open file \"" + m_bad + "\". The gzip data is corrupt",
                  outcome.substr(0, outcome.find(" (")));
        EXPECT_EQ("former", brimseltest::readFile(output));
    }
}

} // namespace
