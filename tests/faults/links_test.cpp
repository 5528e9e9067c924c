// SPDX-License-Identifier: GPL-3.0-or-later
// Links where the output is named. In a sticky folder that everybody may
// write, another user's link is not followed, so nobody can point the output
// at a file of theirs; a loop of links, or a chain longer than the system
// follows, is refused. Each case checks that the file a link names, and the
// link itself, stay as they were.
#include "faultsupport.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Makes the link `name` -> `target` as the user nobody, in a child.
void makeLinkAsNobody(const std::string& target, const std::string& name)
{
    const brimseltest::ChildResult made = brimseltest::runInChild([&]() -> std::string {
        if (!brimseltest::dropRootPrivileges())
            return "cannot become nobody";
        return ::symlink(target.c_str(), name.c_str()) == 0 ? "made" : "symlink failed";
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

TEST(LinksTest, AnotherUsersLinkInAStickySharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links as another user";
    for (const SharedFolderCase& c : kSharedFolderCases) {
        for (const auto& op : kOperations) {
            SCOPED_TRACE(std::string(c.what) + ", " + op.name);
            const brimseltest::TempFolder folder;
            ASSERT_EQ(0, ::chmod(folder.path().c_str(), 0755));
            const std::string source = folder.file("source.txt");
            const std::string victim = folder.file("victim.txt");
            const std::string shared = folder.file("shared");
            const std::string link = shared + "/report.txt";
            writeFile(source, kSource);
            writeFile(victim, kPrecious);
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0644));
            std::filesystem::create_directory(shared);
            if (c.folderOwnedByNobody) {
                ASSERT_EQ(0, ::chown(shared.c_str(), brimseltest::kNobody, brimseltest::kNobody));
            }
            ASSERT_EQ(0, ::chmod(shared.c_str(), c.folderMode));
            if (c.linkOfNobody)
                makeLinkAsNobody(victim, link);
            else
                std::filesystem::create_symlink(victim, link);

            const std::string outcome = outcomeOf([&] { faulttest::runPlainly(op, source, link); });
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            if (c.followed) {
                EXPECT_EQ("no error", outcome);
                EXPECT_NE(kPrecious, readFile(victim));
            } else {
                EXPECT_EQ(op.coded ? "EInOutError 5: File access denied"
                                   : "EFCreateError: Cannot create file \"" + link + "\". Permission denied",
                          outcome);
                EXPECT_EQ(kPrecious, readFile(victim));
                EXPECT_EQ((std::set<std::string>{"report.txt"}), brimseltest::entriesOf(shared));
            }
            EXPECT_EQ(kSource, readFile(source));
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
