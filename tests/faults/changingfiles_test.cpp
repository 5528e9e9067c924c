// SPDX-License-Identifier: GPL-3.0-or-later
// Files that change under a running operation. The output's folder goes away
// or turns read-only after the source was read; the source is truncated or
// rewritten while it is read. The failure is reported exactly, nothing is
// lost, and a changed source gives the lines of its old or of its new
// content, never a mixture and never a crash.
#include "faultsupport.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using faulttest::kOperations;
using faulttest::kSource;
using lineops::Stage;

// Turns a stage into the word used in the trace messages, so a failing case says when its fault
// struck. The switch has no default, which lets a compiler's switch warning point out a stage
// added later.
const char* nameOf(Stage stage)
{
    switch (stage) {
    case Stage::Reading: return "reading";
    case Stage::Sorting: return "sorting";
    case Stage::Writing: return "writing";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

// Runs each operation once per stage and way of losing the folder. The source lies beside the
// output folder, not in it, so the fault breaks the output path alone and the source can still be
// compared afterwards.
TEST(ChangingFilesTest, TheOutputFolderRemovedAfterReadingIsReported)
{
    for (const Stage stage : {Stage::Sorting, Stage::Writing}) {
        for (const bool keepElsewhere : {true, false}) {
            for (const auto& op : kOperations) {
                SCOPED_TRACE(std::string(op.name) + ", folder " + (keepElsewhere ? "moved away" : "deleted") +
                             " when " + nameOf(stage) + " starts");
                const brimseltest::TempFolder top;
                const std::string source = top.file("source.txt");
                const std::string folder = top.file("out");
                const std::string output = folder + "/out.txt";
                writeFile(source, kSource);
                std::filesystem::create_directory(folder);
                writeFile(output, kFormerOutput);

                // The callback changes the disk while op.run is under way. It captures by
                // reference, so the paths must outlive the fault, as they do here by being
                // declared first.
                faulttest::FaultAtStage fault(stage, [&] {
                    if (keepElsewhere)
                        std::filesystem::rename(folder, top.file("moved"));
                    else
                        std::filesystem::remove_all(folder);
                });
                const std::string outcome = outcomeOf(
                    [&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
                ASSERT_TRUE(fault.fired());
                // Coded operations report a number and no path; the others name the output path
                // and the system's reason.
                EXPECT_EQ(op.coded ? "EInOutError 3: Invalid filename"
                                   : "EFCreateError: Cannot create file \"" + output + "\". No such file or directory",
                          outcome);
                EXPECT_EQ(kSource, readFile(source));
                // A moved folder can still be looked into: the former output must be unchanged,
                // and a leftover working file would show up as an extra entry.
                if (keepElsewhere) {
                    EXPECT_EQ(kFormerOutput, readFile(top.file("moved/out.txt")));
                    EXPECT_EQ((std::set<std::string>{"out.txt"}), brimseltest::entriesOf(top.file("moved")));
                    EXPECT_EQ((std::set<std::string>{"source.txt", "moved"}), brimseltest::entriesOf(top.path()));
                } else {
                    // After deletion only the source may remain, which also shows that the
                    // operation did not create the folder again.
                    EXPECT_EQ((std::set<std::string>{"source.txt"}), brimseltest::entriesOf(top.path()));
                }
            }
        }
    }
}

TEST(ChangingFilesTest, TheOutputFolderMadeReadOnlyAfterReadingIsReported)
{
    for (const Stage stage : {Stage::Sorting, Stage::Writing}) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + ", folder made read-only when " + nameOf(stage) + " starts");
            const brimseltest::TempFolder top;
            ASSERT_EQ(0, ::chmod(top.path().c_str(), 0755));
            const std::string folder = top.file("out");
            const std::string source = folder + "/source.txt";
            const std::string output = folder + "/out.txt";
            std::filesystem::create_directory(folder);
            writeFile(source, kSource);
            writeFile(output, kFormerOutput);
            if (::geteuid() == 0) {
                for (const std::string& name : {folder, source, output})
                    ASSERT_EQ(0, ::chown(name.c_str(), brimseltest::kNobody, brimseltest::kNobody));
            }

            // Root writes into read-only folders, so the operation runs as nobody.
            const auto child = brimseltest::runInChild([&]() -> std::string {
                if (::geteuid() == 0 && !brimseltest::dropRootPrivileges())
                    return "skip: cannot give up root privileges (setuid to nobody failed)";
                faulttest::FaultAtStage fault(stage, [&] { ::chmod(folder.c_str(), 0555); });
                return outcomeOf(
                    [&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
            });
            ASSERT_TRUE(child.exited) << child.describe();
            if (child.report.rfind("skip: ", 0) == 0)
                GTEST_SKIP() << child.report.substr(6);
            const std::string folderRefuses =
                "The folder \"" + folder +
                "\" does not allow new files, and the output is written to a new file there first, which then "
                "takes its name. Choose an output in a folder you may write to";
            EXPECT_EQ(op.coded
                          ? "EInOutError 5: File access denied. " + folderRefuses
                          : "EFCreateError: Cannot create file \"" + output + "\". Permission denied. " + folderRefuses,
                      child.report);
            EXPECT_EQ(0555u, brimseltest::permissionBits(folder));
            EXPECT_EQ(kSource, readFile(source));
            EXPECT_EQ(kFormerOutput, readFile(output));
            EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder));
        }
    }
}

// The output an operation gives for a source that holds `text` and keeps it.
std::string steadyResult(const faulttest::Operation& op, const std::string& text)
{
    // A folder of its own keeps these files out of the caller's, whose entries are compared
    // exactly.
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), text);
    faulttest::runPlainly(op, folder.file("source.txt"), folder.file("out.txt"));
    return readFile(folder.file("out.txt"));
}

// Many lines, so that reading takes several steps of the reader.
std::string manyLines(char letter, std::size_t count)
{
    // The numbers wrap at 1000, so there are at most 1000 distinct lines. Each full round takes 10
    // * 3 + 90 * 4 + 900 * 5 = 4890 bytes, and 7,000,000 lines are 7000 rounds, about 34 MB.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += letter;
        text += std::to_string(i % 1000);
        text += '\n';
    }
    return text;
}

// Which content wins depends on when the change meets the reading, so either steady result is
// accepted. Old lines start with "o" and new ones with "n", so output holding both matches
// neither.
TEST(ChangingFilesTest, ASourceChangedWhileItIsReadGivesItsOldOrItsNewLines)
{
    // 35 MB: the reader takes it in more than one step, so "halfway" falls
    // between two of them.
    const std::string oldText = manyLines('o', 7'000'000);
    // Longer than the old content: 40 MB.
    const std::string longer = manyLines('n', 8'000'000);
    const struct {
        const char* name;
        const std::string newText;
        // How the new content arrives: in place (the same file, emptied
        // first) or as a new file renamed over the old one.
        bool inPlace;
        double fromShare;
    } cases[] = {
        {"truncated to nothing when reading starts", "", true, 0.0},
        {"truncated to nothing halfway", "", true, 0.5},
        {"rewritten shorter in place when reading starts", "new\nNEW\nnewer\n", true, 0.0},
        {"rewritten shorter in place halfway", "new\nNEW\nnewer\n", true, 0.5},
        {"rewritten longer in place when reading starts", longer, true, 0.0},
        {"replaced by another file halfway", longer, false, 0.5},
    };
    for (const auto& op : kOperations) {
        // Computed once per operation, because every case starts from the same old text.
        const std::string oldResult = steadyResult(op, oldText);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", source " + c.name);
            const brimseltest::TempFolder folder;
            const std::string source = folder.file("source.txt");
            const std::string output = folder.file("out.txt");
            writeFile(source, oldText);

            faulttest::FaultAtStage fault(
                Stage::Reading,
                [&] {
                    if (c.inPlace) {
                        writeFile(source, c.newText);
                    } else {
                        // The new file is complete before the rename puts it in place in one step.
                        // A reader that already has the old file open keeps the old content, while
                        // opening the name again gives the new.
                        writeFile(folder.file("next.txt"), c.newText);
                        std::filesystem::rename(folder.file("next.txt"), source);
                    }
                },
                c.fromShare);
            const std::string outcome =
                outcomeOf([&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
            // Without this check, a fault that never struck would pass unnoticed, as the output
            // would simply equal the old result.
            ASSERT_TRUE(fault.fired());
            ASSERT_EQ("no error", outcome);
            const std::string result = readFile(output);
            // Compared inside EXPECT_TRUE so that a failure prints a size and 40 bytes, not
            // megabytes of text. The new result is computed only if the old one does not match.
            EXPECT_TRUE(result == oldResult || result == steadyResult(op, c.newText))
                << "the output holds " << result.size() << " bytes, starting " << result.substr(0, 40);
            EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
        }
    }
}

// Appends a line to `name` when the operation reports or asks whether to
// stop while it holds the file open, `times` times at most and 0.1 ms
// apart (so that a reader still finds the file's end, and a read of a few
// megabytes on many workers, done within a millisecond, still meets a
// change): a file that changes after it was opened, while it is read.
class AppendWhileOpen : public lineops::Progress {
public:
    AppendWhileOpen(std::string name, int times) : m_name(std::move(name)), m_times(times) {}

    void advance(Stage, std::uint64_t, std::uint64_t) override { change(); }
    bool stopRequested() const override
    {
        change();
        return false;
    }
    int appended() const
    {
        const std::lock_guard lock(m_lock);
        return m_appended;
    }

private:
    bool heldOpen() const
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == m_name)
                return true;
        }
        return false;
    }
    void change() const
    {
        const std::lock_guard lock(m_lock);
        const auto now = std::chrono::steady_clock::now();
        if (m_appended >= m_times || (m_appended > 0 && now - m_last < std::chrono::microseconds(100)) || !heldOpen())
            return;
        std::ofstream(m_name, std::ios::binary | std::ios::app) << "appended " << m_appended << "\n";
        ++m_appended;
        m_last = now;
    }

    std::string m_name;
    int m_times;
    mutable std::mutex m_lock;
    mutable int m_appended = 0;
    mutable std::chrono::steady_clock::time_point m_last;
};

// `text` as UTF-16, little-endian, after its mark: ASCII only.
std::string utf16Of(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The file that changes: the source, the first of two sources, a list.
enum class Changing { Source, FirstOfTwo, List };

// A source or list that changes after it was opened, on every way it is
// read: a way that reads it from its start again does so, a few times at
// most, and gives the lines of what it last read; a way that reads it once
// (several sources, one through the feed, a UTF-16 source, a list), and
// one that found it changed every time, fails naming it, nothing written.
TEST(ChangingFilesTest, ASourceOrListChangedWhileItIsReadIsReadAgainOrRefused)
{
    // About 4 MB: read in several steps, so that the operation reports and
    // asks to stop while it reads.
    const std::string text = manyLines('o', 800'000);
    const struct {
        const char* name;
        // Whether the way reads the source again from its start.
        bool rereads;
        Changing changing;
        bool utf16;
        std::uint64_t budget;
        lineops::LineOrder order;
    } ways[] = {
        {"in memory", true, Changing::Source, false, 0, lineops::LineOrder::Alphabetical},
        {"through runs", true, Changing::Source, false, 4u << 20, lineops::LineOrder::Alphabetical},
        {"first occurrences", true, Changing::Source, false, 0, lineops::LineOrder::FirstOccurrence},
        {"two sources read as one", false, Changing::FirstOfTwo, false, 0, lineops::LineOrder::Alphabetical},
        {"two sources through the feed and runs", false, Changing::FirstOfTwo, false, 4u << 20,
         lineops::LineOrder::Alphabetical},
        {"a UTF-16 source", false, Changing::Source, true, 0, lineops::LineOrder::Alphabetical},
        {"a list", false, Changing::List, false, 0, lineops::LineOrder::Alphabetical},
        {"a list parted on disk", false, Changing::List, false, 1, lineops::LineOrder::Alphabetical},
    };
    const lineops::SourcesOperation several[] = {lineops::deduplicateSources, lineops::sortOnlySources,
                                                 lineops::countDupesSources};
    for (const auto& way : ways) {
        for (std::size_t o = 0; o < std::size(kOperations); ++o) {
            const auto& op = kOperations[o];
            if (way.order == lineops::LineOrder::FirstOccurrence && op.run == lineops::sortOnly)
                continue;
            for (const int times : {1, std::numeric_limits<int>::max()}) {
                SCOPED_TRACE(std::string(op.name) + ", " + way.name + (times == 1 ? ", changed once" : ", changing"));
                const brimseltest::TempFolder folder;
                const std::string source = folder.file("source.txt");
                const std::string other = folder.file("other.txt");
                const std::string list = folder.file("list.txt");
                const std::string output = folder.file("out.txt");
                const std::string sourceText = way.changing == Changing::List ? kSource : text;
                writeFile(source, way.utf16 ? utf16Of(sourceText) : sourceText);
                writeFile(other, "another source\n");
                writeFile(list, way.changing == Changing::List ? text : "pear\n");
                writeFile(output, kFormerOutput);
                const std::string changing = way.changing == Changing::List ? list : source;
                const auto run = [&](lineops::Progress* progress, const std::string& to) {
                    lineops::OperationOptions options;
                    options.progress = progress;
                    options.memoryBudget = way.budget;
                    options.ordering.order = way.order;
                    options.temporaryFolder = folder.path();
                    options.selection.subtract = {list};
                    if (way.changing == Changing::FirstOfTwo)
                        several[o]({source, other}, to, faulttest::englishCollation(), options);
                    else
                        op.run(source, to, faulttest::englishCollation(), options);
                };
                AppendWhileOpen change(changing, times);
                const std::string outcome = outcomeOf([&] { run(&change, output); });
                ASSERT_GT(change.appended(), 0);
                if (way.rereads && times == 1) {
                    EXPECT_EQ("no error", outcome);
                    const std::string result = readFile(output);
                    run(nullptr, folder.file("steady.txt"));
                    EXPECT_TRUE(result == readFile(folder.file("steady.txt")))
                        << "the output holds " << result.size() << " bytes, starting " << result.substr(0, 40);
                } else {
                    EXPECT_EQ("EFOpenError: Cannot open file \"" + changing + "\". The file changed while it was read",
                              outcome);
                    EXPECT_TRUE(readFile(output) == kFormerOutput) << "the output was replaced";
                }
                std::filesystem::remove(folder.file("steady.txt"));
                EXPECT_EQ((std::set<std::string>{"source.txt", "other.txt", "list.txt", "out.txt"}),
                          brimseltest::entriesOf(folder.path()));
            }
        }
    }
}

} // namespace
