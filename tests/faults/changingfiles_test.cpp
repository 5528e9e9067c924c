// SPDX-License-Identifier: GPL-3.0-or-later
// Files that change under a running operation. The output's folder goes away
// or turns read-only after the source was read; the source is truncated or
// rewritten while it is read. The failure is reported exactly, nothing is
// lost, and a changed source gives the lines of its old or of its new
// content, never a mixture and never a crash.
#include "faultsupport.h"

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
using faulttest::kSource;
using lineops::Stage;

const char* nameOf(Stage stage)
{
    switch (stage) {
    case Stage::Reading: return "reading";
    case Stage::Sorting: return "sorting";
    case Stage::Writing: return "writing";
    }
    return "?";
}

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

                faulttest::FaultAtStage fault(stage, [&] {
                    if (keepElsewhere)
                        std::filesystem::rename(folder, top.file("moved"));
                    else
                        std::filesystem::remove_all(folder);
                });
                const std::string outcome = outcomeOf(
                    [&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
                ASSERT_TRUE(fault.fired());
                EXPECT_EQ(op.coded ? "EInOutError 3: Invalid filename"
                                   : "EFCreateError: Cannot create file \"" + output + "\". No such file or directory",
                          outcome);
                EXPECT_EQ(kSource, readFile(source));
                if (keepElsewhere) {
                    EXPECT_EQ(kFormerOutput, readFile(top.file("moved/out.txt")));
                    EXPECT_EQ((std::set<std::string>{"out.txt"}), brimseltest::entriesOf(top.file("moved")));
                    EXPECT_EQ((std::set<std::string>{"source.txt", "moved"}), brimseltest::entriesOf(top.path()));
                } else {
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
    const brimseltest::TempFolder folder;
    writeFile(folder.file("source.txt"), text);
    faulttest::runPlainly(op, folder.file("source.txt"), folder.file("out.txt"));
    return readFile(folder.file("out.txt"));
}

// Many lines, so that reading takes several steps of the reader.
std::string manyLines(char letter, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += letter;
        text += std::to_string(i % 1000);
        text += '\n';
    }
    return text;
}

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
                        writeFile(folder.file("next.txt"), c.newText);
                        std::filesystem::rename(folder.file("next.txt"), source);
                    }
                },
                c.fromShare);
            const std::string outcome =
                outcomeOf([&] { op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(fault)); });
            ASSERT_TRUE(fault.fired());
            ASSERT_EQ("no error", outcome);
            const std::string result = readFile(output);
            EXPECT_TRUE(result == oldResult || result == steadyResult(op, c.newText))
                << "the output holds " << result.size() << " bytes, starting " << result.substr(0, 40);
            EXPECT_EQ((std::set<std::string>{"source.txt", "out.txt"}), brimseltest::entriesOf(folder.path()));
        }
    }
}

} // namespace
