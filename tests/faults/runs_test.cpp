// SPDX-License-Identifier: GPL-3.0-or-later
// Faults while a source goes through sorted runs on disk: a temporary folder
// that fills, is missing or may not be written, Cancel in each stage, SIGKILL
// during the merge, and a source that changes between pieces. The former
// output, the source and the temporary folder stay as they were.
#include "faultsupport.h"

#include "lineops/errors.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;
using lineops::Stage;

// Small enough that 100,000 lines make dozens of runs.
constexpr std::uint64_t kBudget = 256 * 1024;

// A budget of 256 KiB against roughly 1.4 MB of source is what forces the detour over disk. The
// options keep only the pointer to `progress`, so the caller's object has to outlive the run.
lineops::OperationOptions inRuns(const std::string& temporaryFolder, lineops::Progress* progress = nullptr)
{
    lineops::OperationOptions options;
    options.memoryBudget = kBudget;
    options.temporaryFolder = temporaryFolder;
    options.progress = progress;
    return options;
}

// A source, a former output beside it, and a folder for the runs.
class RunsFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(source(), m_text);
        writeFile(output(), kFormerOutput);
        std::filesystem::create_directory(temporaries());
    }
    std::string source() const { return m_folder.file("source.txt"); }
    std::string output() const { return m_folder.file("out.txt"); }
    std::string temporaries() const { return m_folder.file("runs"); }

    // The set of names is compared whole, so a stray temporary beside the output fails the check
    // as surely as a missing file. A test that adds an entry of its own to the folder cannot use
    // it. The source is compared inside EXPECT_TRUE, which keeps a mismatch from printing the
    // whole text.
    void expectNothingLost() const
    {
        EXPECT_EQ(kFormerOutput, readFile(output()));
        EXPECT_TRUE(readFile(source()) == m_text) << "the source changed";
        EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt", "runs"}), brimseltest::entriesOf(m_folder.path()));
        EXPECT_TRUE(brimseltest::entriesOf(temporaries()).empty());
    }

    const brimseltest::TempFolder m_folder;
    const std::string m_text = faulttest::distinctLines(100'000);
};

TEST_F(RunsFaultTest, AFullTemporaryFolderIsDiskFullWithNothingLost)
{
    // Only the runs go to this small disk; the output stays in the fixture's folder, so running
    // out of space can come from the runs alone. The distinct lines, over a megabyte, cannot fit
    // in 64 KiB.
    const faulttest::SmallTmpfs disk(64 * 1024);
    if (disk.path().empty())
        GTEST_SKIP() << disk.whyNot();
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        // One text serves all the operations here, with no `op.coded` variant as there is for a
        // failing output.
        EXPECT_EQ("ETemporaryFileError: Disk full. " + lineops::cannotWriteTemporary(disk.path()) +
                      ". No space left on device",
                  outcomeOf([&] { op.run(source(), output(), faulttest::englishCollation(), inRuns(disk.path())); }));
        expectNothingLost();
        EXPECT_TRUE(brimseltest::entriesOf(disk.path()).empty());
    }
}

TEST_F(RunsFaultTest, AMissingOrUnwritableTemporaryFolderIsNamed)
{
    const std::string missing = m_folder.file("no such folder");
    const std::string readOnly = m_folder.file("read-only");
    std::filesystem::create_directory(readOnly);
    ASSERT_EQ(0, ::chmod(readOnly.c_str(), 0555));
    // The child may run as nobody, who must still pass through this folder and read the source.
    // Otherwise the run would stop at opening the source and never reach the read-only folder.
    ASSERT_EQ(0, ::chmod(m_folder.path().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(source().c_str(), 0644));
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ("EFCreateError: Cannot create a temporary file in \"" + missing + "\". No such file or directory",
                  outcomeOf([&] { op.run(source(), output(), faulttest::englishCollation(), inRuns(missing)); }));
        // Root may write anywhere: the run goes to a user who may not.
        const brimseltest::ChildResult child = brimseltest::runInChild([&]() -> std::string {
            // A user other than root is already bound by mode 0555 and stays as is. Root's
            // privileges are dropped in the child, so the test process keeps its own for the next
            // operation.
            if (::geteuid() == 0 && !brimseltest::dropRootPrivileges())
                return "cannot become nobody";
            return outcomeOf([&] { op.run(source(), output(), faulttest::englishCollation(), inRuns(readOnly)); });
        });
        EXPECT_EQ("EFCreateError: Cannot create a temporary file in \"" + readOnly + "\". Permission denied",
                  child.report);
        // Checked piece by piece, since "read-only" is an extra entry that `expectNothingLost`
        // would reject.
        EXPECT_EQ(kFormerOutput, readFile(output()));
        EXPECT_TRUE(brimseltest::entriesOf(readOnly).empty());
    }
}

// Asks to stop once `stage` has come halfway.
class StopAtStage : public lineops::Progress {
public:
    explicit StopAtStage(Stage stage) : m_stage(stage) {}
    // Doubling `done` avoids a rounded half: of 5 steps, 2 give 4 and go on, 3 give 6 and stop. A
    // total of 0 stops at once. The flag is never cleared, so each run needs a new object.
    void advance(Stage stage, std::uint64_t done, std::uint64_t total) override
    {
        if (stage == m_stage && done * 2 >= total)
            m_stop = true;
    }
    bool stopRequested() const override { return m_stop; }
    bool stopped() const { return m_stop; }

private:
    Stage m_stage;
    // Atomic, so that progress may be reported on one thread while another asks whether to stop.
    std::atomic<bool> m_stop{false};
};

TEST_F(RunsFaultTest, CancelWhileMakingRunsOrMergingWritesNothing)
{
    for (const Stage stage : {Stage::Sorting, Stage::Writing}) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + (stage == Stage::Sorting ? ", making runs" : ", merging"));
            StopAtStage stop(stage);
            EXPECT_EQ("ECancelled: Cancelled", outcomeOf([&] {
                          op.run(source(), output(), faulttest::englishCollation(), inRuns(temporaries(), &stop));
                      }));
            EXPECT_TRUE(stop.stopped());
            expectNothingLost();
        }
    }
}

TEST_F(RunsFaultTest, SigkillDuringTheMergeLeavesTheFormerOutputAndNoRuns)
{
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        ASSERT_TRUE(faulttest::killedAtStage(op, source(), output(), inRuns(temporaries()), Stage::Writing, 0.5))
            << "the merge was never reached";
        // SIGKILL lets the killed process clean up nothing, so an empty runs folder shows that the
        // runs did not depend on a cleanup at exit.
        expectNothingLost();
    }
}

TEST_F(RunsFaultTest, ASourceChangedBetweenPiecesGivesItsOldOrItsNewLines)
{
    const std::string newText = faulttest::distinctLines(30'000) + "a line of the new content\n";
    for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The reference result for one whole text, made in a folder of its own with default
        // options. Output mixed from old and new lines would match neither reference.
        const auto resultOf = [&](const std::string& text) {
            const brimseltest::TempFolder other;
            writeFile(other.file("source.txt"), text);
            op.run(other.file("source.txt"), other.file("out.txt"), faulttest::englishCollation(), {});
            return readFile(other.file("out.txt"));
        };
        // The previous operation's fault left the new text in the source, so the old one is put
        // back first.
        writeFile(source(), m_text);
        faulttest::FaultAtStage fault(
            Stage::Sorting, [&] { writeFile(source(), newText); }, 0.3);
        EXPECT_EQ("no error", outcomeOf([&] {
                      op.run(source(), output(), faulttest::englishCollation(), inRuns(temporaries(), &fault));
                  }));
        // Without this check, a run whose source never changed would pass as the old result.
        ASSERT_TRUE(fault.fired());
        const std::string result = readFile(output());
        EXPECT_TRUE(result == resultOf(newText) || result == resultOf(m_text))
            << "the output holds " << result.size() << " bytes, starting " << result.substr(0, 40);
        EXPECT_TRUE(brimseltest::entriesOf(temporaries()).empty());
        writeFile(output(), kFormerOutput);
    }
}

} // namespace
