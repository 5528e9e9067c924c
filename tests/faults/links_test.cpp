// SPDX-License-Identifier: GPL-3.0-or-later
// Links met while a source or an output is named, in its folders as at its
// end. In a sticky folder that everybody may write, another user's link is
// not followed, so nobody can point another user's output at a file of
// theirs or have them read one; nor is another user's file there replaced,
// or a FIFO written. A loop of links, or a chain longer than the system
// follows, is refused. Each case checks that the file a link names, and the
// link itself, stay as they were.
#include "faultsupport.h"

#include "lineops/files.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using brimseltest::outcomeOf;
using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kOperations;
using faulttest::kSource;

const std::string kPrecious = "a file of root's\n";

// Runs `make` as the user nobody, in a child; it returns whether it made
// what it should.
void makeAsNobody(const std::function<bool()>& make)
{
    const brimseltest::ChildResult made = brimseltest::runInChild([&]() -> std::string {
        if (!brimseltest::dropRootPrivileges())
            return "cannot become nobody";
        return make() ? "made" : "failed";
    });
    ASSERT_EQ("made", made.report) << made.describe();
}

struct SharedFolderCase {
    const char* what;
    mode_t folderMode;
    bool folderOwnedByNobody;
    bool linkOfNobody;
    bool followed;
};

const SharedFolderCase kSharedFolderCases[] = {
    {"another user's link in a sticky shared folder", 01777, false, true, false},
    {"the user's own link in a sticky shared folder", 01777, false, false, true},
    {"the folder owner's link in a sticky shared folder", 01777, true, true, true},
    {"another user's link in a shared folder without the sticky bit", 0777, false, true, true},
};

// Where the link stands in the names an operation gets.
enum class LinkPlace { OutputsLastPart, OutputsFolder, Source };

struct LinkPlaceCase {
    const char* what;
    LinkPlace place;
};

const LinkPlaceCase kLinkPlaces[] = {
    {"as the output's last part", LinkPlace::OutputsLastPart},
    {"as a folder of the output", LinkPlace::OutputsFolder},
    {"as the source", LinkPlace::Source},
};

// A shared folder, made as a case says, in a folder of root's.
std::string makeSharedFolder(const brimseltest::TempFolder& folder, const SharedFolderCase& c)
{
    const std::string shared = folder.file("shared");
    std::filesystem::create_directory(shared);
    if (c.folderOwnedByNobody) {
        EXPECT_EQ(0, ::chown(shared.c_str(), brimseltest::kNobody, brimseltest::kNobody));
    }
    EXPECT_EQ(0, ::chmod(shared.c_str(), c.folderMode));
    return shared;
}

TEST(LinksTest, AnotherUsersLinkInAStickySharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links as another user";
    for (const LinkPlaceCase& place : kLinkPlaces) {
        for (const SharedFolderCase& c : kSharedFolderCases) {
            for (const auto& op : kOperations) {
                SCOPED_TRACE(std::string(c.what) + ", " + place.what + ", " + op.name);
                const brimseltest::TempFolder folder;
                ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0755));
                std::filesystem::create_directory(folder.file("root-only"));
                const std::string victim = folder.file("root-only/victim.txt");
                writeFile(victim, kPrecious);
                ASSERT_EQ(0, ::chmod(victim.c_str(), 0644));
                const std::string shared = makeSharedFolder(folder, c);
                // The link, what it points to, and the names the operation gets.
                std::string link = shared + "/report.txt";
                std::string pointsTo = victim;
                std::string source = folder.file("source.txt");
                std::string output = link;
                writeFile(source, kSource);
                if (place.place == LinkPlace::OutputsFolder) {
                    link = shared + "/dir";
                    pointsTo = folder.file("root-only");
                    output = link + "/victim.txt";
                } else if (place.place == LinkPlace::Source) {
                    source = link;
                    output = folder.file("out.txt");
                }
                if (c.linkOfNobody)
                    makeAsNobody([&] { return ::symlink(pointsTo.c_str(), link.c_str()) == 0; });
                else
                    std::filesystem::create_symlink(pointsTo, link);

                const std::string outcome = outcomeOf([&] { faulttest::runPlainly(op, source, output); });
                EXPECT_TRUE(std::filesystem::is_symlink(link));
                if (c.followed) {
                    EXPECT_EQ("no error", outcome);
                    EXPECT_EQ(place.place == LinkPlace::Source, kPrecious == readFile(victim));
                } else {
                    if (place.place == LinkPlace::Source)
                        EXPECT_EQ("EFOpenError: Cannot open file \"" + source + "\". Permission denied", outcome);
                    else
                        EXPECT_EQ(op.coded ? "EInOutError 5: File access denied"
                                           : "EFCreateError: Cannot create file \"" + output + "\". Permission denied",
                                  outcome);
                    EXPECT_EQ(kPrecious, readFile(victim));
                    EXPECT_EQ((std::set<std::string>{"victim.txt"}), brimseltest::entriesOf(folder.file("root-only")));
                    EXPECT_FALSE(std::filesystem::exists(folder.file("out.txt")));
                }
            }
        }
    }
}

// What waits to be read in a FIFO opened without blocking.
std::string readWaiting(int fifo)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fifo, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// An output that exists already in a sticky shared folder and belongs to
// another user is neither replaced (to be given back to its owner with the
// new content) nor, as a FIFO, written.
TEST(LinksTest, AnotherUsersFileInAStickySharedFolderIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files as another user";
    for (const bool fifo : {false, true}) {
        for (const SharedFolderCase& c : kSharedFolderCases) {
            for (const auto& op : kOperations) {
                SCOPED_TRACE(std::string(fifo ? "a FIFO" : "a file") + ", " + c.what + ", " + op.name);
                const brimseltest::TempFolder folder;
                ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0755));
                const std::string source = folder.file("source.txt");
                writeFile(source, kSource);
                const std::string shared = makeSharedFolder(folder, c);
                const std::string output = shared + "/list_new.txt";
                const auto make = [&] {
                    if (fifo)
                        return ::mkfifo(output.c_str(), 0666) == 0;
                    const int fd = ::open(output.c_str(), O_CREAT | O_WRONLY, 0666);
                    return fd >= 0 && ::close(fd) == 0;
                };
                if (c.linkOfNobody)
                    makeAsNobody(make);
                else
                    ASSERT_TRUE(make());
                // A reader, so that a write into the FIFO does not wait.
                const lineops::FileHandle reader(fifo ? ::open(output.c_str(), O_RDONLY | O_NONBLOCK) : -1);
                const std::string outcome = outcomeOf([&] { faulttest::runPlainly(op, source, output); });
                const std::string written = fifo ? readWaiting(reader.get()) : readFile(output);
                if (c.followed) {
                    EXPECT_EQ("no error", outcome);
                    EXPECT_NE(std::string::npos, written.find("fig"));
                } else {
                    EXPECT_EQ(op.coded ? "EInOutError 5: File access denied"
                                       : "EFCreateError: Cannot create file \"" + output + "\". Permission denied",
                              outcome);
                    EXPECT_EQ("", written);
                    struct stat info {};
                    ASSERT_EQ(0, ::lstat(output.c_str(), &info));
                    EXPECT_EQ(brimseltest::kNobody, info.st_uid);
                    EXPECT_EQ((std::set<std::string>{"list_new.txt"}), brimseltest::entriesOf(shared));
                }
            }
        }
    }
}

// A chain of `count` links, link1 -> link2 -> ... -> link<count> -> target.txt.
void makeChain(const brimseltest::TempFolder& folder, int count)
{
    for (int i = 1; i <= count; ++i) {
        const std::string next = i == count ? "target.txt" : "link" + std::to_string(i + 1);
        std::filesystem::create_symlink(next, folder.file("link" + std::to_string(i)));
    }
}

TEST(LinksTest, ALoopOrAChainOfMoreThanFortyLinksIsRefused)
{
    struct Case {
        const char* what;
        int chain;
    };
    for (const Case& c : {Case{"a loop of two links", 0}, Case{"a chain of 41 links", 41}}) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(c.what) + ", " + op.name);
            const brimseltest::TempFolder folder;
            const std::string source = folder.file("source.txt");
            writeFile(source, kSource);
            if (c.chain == 0) {
                std::filesystem::create_symlink("link2", folder.file("link1"));
                std::filesystem::create_symlink("link1", folder.file("link2"));
            } else {
                makeChain(folder, c.chain);
            }
            const std::set<std::string> before = brimseltest::entriesOf(folder.path());

            EXPECT_EQ(op.coded ? "EInOutError 40: I/O error 40"
                               : "EFCreateError: Cannot create file \"" + folder.file("link1") +
                                     "\". Too many levels of symbolic links",
                      outcomeOf([&] { faulttest::runPlainly(op, source, folder.file("link1")); }));
            EXPECT_EQ(before, brimseltest::entriesOf(folder.path()));
            for (const std::string& name : before) {
                if (name.starts_with("link")) {
                    EXPECT_TRUE(std::filesystem::is_symlink(folder.file(name))) << name;
                }
            }
        }
    }
}

TEST(LinksTest, AChainOfFortyLinksIsFollowedToItsEnd)
{
    const brimseltest::TempFolder folder;
    const std::string source = folder.file("source.txt");
    writeFile(source, kSource);
    makeChain(folder, 40);
    EXPECT_EQ("no error", outcomeOf([&] { faulttest::runPlainly(kOperations[0], source, folder.file("link1")); }));
    EXPECT_EQ("Apple\r\nfig\r\npear\r\n", readFile(folder.file("target.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link40")));
}

} // namespace
