// SPDX-License-Identifier: GPL-3.0-or-later
// A merge of runs cut into key ranges, one a worker, must give exactly the
// whole merge: every group once, in the same order, with the same lines.
#include "grouping/linegrouping.h"
#include "lineops/collation.h"
#include "lineops/progress.h"
#include "runs/runs.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using lineops::Duplicates;
using namespace lineops::detail;

// What a merge gives of each group: its lines as written, and its count.
class RecordingSink : public MergeSink {
public:
    void group(const std::vector<RunReader*>& equal) override
    {
        std::uint64_t count = 0;
        for (RunReader* reader : equal) {
            count += reader->count();
            for (std::uint64_t i = 0; i < reader->lineCount(); ++i)
                m_lines += std::string(reader->nextLine()) + '\n';
        }
        m_lines += "= " + std::to_string(count) + '\n';
    }

    const std::string& lines() const { return m_lines; }

private:
    std::string m_lines;
};

// A source piece of lines that share long starts, so that thousands of
// groups share one key prefix and such a prefix spans many blocks of a run;
// the spellings differ in case, so that groups hold several lines.
std::string pieceOf(std::mt19937& random)
{
    const std::vector<std::string> starts = {
        "https://www.example-shop.com/catalog/electronics/audio/headphones/item-",
        "HTTPS://WWW.EXAMPLE-SHOP.COM/catalog/electronics/audio/headphones/item-",
        "/home/alice/projects/brimsel/src/lineops/grouping/linegrouping-",
        "/usr/share/doc/packages/changelog/Debian/entry-",
        "INFO  [billing.invoice] written disk value stopped job ",
        "\xC3\xA9t\xC3\xA9 ",
        "a",
        "b",
        "zz top ",
    };
    std::uniform_int_distribution<std::size_t> start(0, starts.size() - 1);
    std::uniform_int_distribution<int> number(0, 4000);
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += starts[start(random)] + std::to_string(number(random)) + '\n';
    return text;
}

TEST(RunsTest, AMergeCutIntoKeyRangesGivesTheWholeMerge)
{
    lineops::LineCollation collation({"en_US", "UTF-8"});
    std::mt19937 random(5u);
    std::vector<std::string> pieces;
    for (int p = 0; p < 4; ++p)
        pieces.push_back(pieceOf(random));
    const brimseltest::TempFolder folder;
    for (const Duplicates policy : {Duplicates::Ignored, Duplicates::Accepted}) {
        SCOPED_TRACE(policy == Duplicates::Ignored ? "distinct lines" : "every line");
        TemporaryFile file(folder.path());
        std::vector<lineops::detail::Run> runs;
        std::uint64_t start = 0;
        for (const std::string& piece : pieces) {
            const GroupedLines grouped = groupLines(piece, 0, policy, collation, nullptr, 1, KeepGroups::Yes);
            runs.push_back(writeRun(piece, start, grouped, {.policy = policy}, collation, file));
            start += piece.size();
        }
        lineops::ProgressMeter meter(nullptr, lineops::Stage::Writing, 0);
        RecordingSink whole;
        std::vector<RunReader> readers = readersFor(runs, KeyRange{});
        mergeRuns(readers, collation, whole, meter);

        for (const unsigned parts : {2u, 3u, 5u, 16u}) {
            SCOPED_TRACE("parts " + std::to_string(parts));
            const std::vector<KeyRange> ranges = rangesOf(runs, parts);
            EXPECT_GT(ranges.size(), 1u) << "the runs were not cut at all";
            std::string joined;
            for (const KeyRange& range : ranges) {
                RecordingSink part;
                std::vector<RunReader> partReaders = readersFor(runs, range);
                mergeRuns(partReaders, collation, part, meter, range);
                joined += part.lines();
            }
            ASSERT_EQ(whole.lines().size(), joined.size());
            EXPECT_TRUE(whole.lines() == joined);
        }
    }
}

} // namespace
