// SPDX-License-Identifier: GPL-3.0-or-later
// Memory that runs out after the source was read: while the lines are
// grouped and sorted, and while the output is written. The limit is set by
// the operation's own progress report, so reading has all it needs and the
// fault strikes exactly in the stage named. Always "Out of memory", and the
// former output is kept.
#include "faultsupport.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;
using lineops::Stage;

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(MemoryTest, MemoryRunningOutAfterReadingKeepsTheFormerOutput)
{
    if (!faulttest::addressSpaceLimitsWork())
        GTEST_SKIP() << "built with AddressSanitizer, which needs more address space than any limit allows";
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    const std::string output = folder.file("out.txt");
    // 1.4 MB of 100,000 lines: grouping them needs several megabytes more,
    // writing them a buffer of four.
    const std::string text = faulttest::distinctLines(100'000);
    writeFile(source, text);
    writeFile(output, kFormerOutput);

    const struct {
        Stage stage;
        std::uint64_t headroom;
    } cases[] = {
        {Stage::Sorting, 1 * kMiB},
        {Stage::Writing, 1 * kMiB},
    };
    for (const auto& c : cases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + (c.stage == Stage::Sorting ? " while grouping" : " while writing"));
            const auto child = brimseltest::runInChild([&] {
                bool limited = false;
                faulttest::FaultAtStage fault(c.stage, [&] { limited = faulttest::limitAddressSpace(c.headroom); });
                const std::string outcome = outcomeOf(
                    [&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
                return limited ? outcome : "the limit was never set";
            });
            ASSERT_TRUE(child.exited) << child.describe();
            EXPECT_EQ("EOutOfMemory: Out of memory", child.report);
            EXPECT_EQ(text, readFile(source));
            EXPECT_EQ(kFormerOutput, readFile(output));
            EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
        }
    }
}

} // namespace
