// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that really fills while the output is written: a 1 MiB tmpfs.
// Deduplicate and Sort Only report "Stream write error", Count Dupes "Disk
// full", each naming the output and the system's reason; the former output,
// the source and the free space stay as they were.
#include "faultsupport.h"

#include "lineops/errors.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/statvfs.h>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;

constexpr std::uint64_t kTmpfsBytes = 1024 * 1024;

std::uint64_t freeBytes(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The operation's own words, then the output and the system's reason.
std::string fullDiskMessage(const faulttest::Operation& op, const std::string& output)
{
    const std::string where = lineops::cannotWriteFile(output) + ". No space left on device";
    return op.coded ? "EInOutError 101: Disk full. " + where : "EWriteError: Stream write error. " + where;
}

TEST(FullDiskTest, AFullTmpfsKeepsTheFormerOutputAndLeavesNoTemporary)
{
    const faulttest::SmallTmpfs disk(kTmpfsBytes);
    if (disk.path().empty())
        GTEST_SKIP() << disk.whyNot();
    // The source lies elsewhere; its output (about 1.3 MB) cannot fit.
    const brimseltest::TempFolder elsewhere;
    const std::string source = elsewhere.file("source.txt");
    const std::string text = faulttest::distinctLines(100'000);
    writeFile(source, text);
    const std::string output = disk.path() + "/out.txt";
    writeFile(output, kFormerOutput);
    const std::uint64_t freeBefore = freeBytes(disk.path());

    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(fullDiskMessage(op, output), outcomeOf([&] { faulttest::runPlainly(op, source, output); }));
        EXPECT_EQ(kFormerOutput, readFile(output));
        EXPECT_EQ(text, readFile(source));
        EXPECT_EQ((std::set<std::string>{"out.txt"}), brimseltest::entriesOf(disk.path()));
        EXPECT_EQ(freeBefore, freeBytes(disk.path())) << "the partial temporary must be gone, space and all";
    }
}

TEST(FullDiskTest, AFullTmpfsMakesNoNewOutput)
{
    const faulttest::SmallTmpfs disk(kTmpfsBytes);
    if (disk.path().empty())
        GTEST_SKIP() << disk.whyNot();
    const brimseltest::TempFolder elsewhere;
    const std::string source = elsewhere.file("source.txt");
    writeFile(source, faulttest::distinctLines(100'000));

    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(fullDiskMessage(op, disk.path() + "/new.txt"),
                  outcomeOf([&] { faulttest::runPlainly(op, source, disk.path() + "/new.txt"); }));
        EXPECT_TRUE(brimseltest::entriesOf(disk.path()).empty());
    }
}

TEST(FullDiskTest, ASourceThatIsItsOwnOutputSurvivesAFullTmpfs)
{
    const faulttest::SmallTmpfs disk(kTmpfsBytes);
    if (disk.path().empty())
        GTEST_SKIP() << disk.whyNot();
    // 600 KB: the source fits, the source and its replacement together do not.
    const std::string source = disk.path() + "/list.txt";
    const std::string text = faulttest::distinctLines(45'000);
    ASSERT_LT(text.size(), kTmpfsBytes);
    ASSERT_GT(2 * text.size(), kTmpfsBytes);

    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        writeFile(source, text);
        EXPECT_EQ(fullDiskMessage(op, source), outcomeOf([&] { faulttest::runPlainly(op, source, source); }));
        EXPECT_EQ(text, readFile(source));
        EXPECT_EQ((std::set<std::string>{"list.txt"}), brimseltest::entriesOf(disk.path()));
    }
}

} // namespace
