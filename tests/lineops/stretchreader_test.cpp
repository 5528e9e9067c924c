// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a file into pieces of whole lines read by every worker at its
// own offset: the pieces join to the file byte for byte and each but the
// last ends where a line ends, whatever the workers, block size and breaks;
// a line beyond the most a block may grow to fails as out of memory; a
// request to stop and an unreadable file are heard.
#include "io/stretchreader.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/progress.h"
#include "parallel/executor.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <vector>

namespace {

using lineops::FileHandle;
using lineops::LineEnd;
using lineops::LineEnds;
using lineops::detail::StretchReader;
using lineops::detail::Team;

// Whether `piece` ends where a line of `text` ends, `at` being where the
// piece ends in it.
bool endsAtALineEnd(const std::string& text, std::size_t at, LineEnds lineEnds)
{
    const char last = text[at - 1];
    if (lineEnds.nul())
        return last == '\0';
    return last == '\n' || (last == '\r' && (at == text.size() || text[at] != '\n'));
}

TEST(StretchReaderTest, PiecesAreWholeLinesThatJoinToTheFile)
{
    const std::string longLine(300, 'x');
    struct Case {
        const char* what;
        std::string text;
        LineEnd kind;
    };
    const std::vector<Case> cases = {
        {"an empty file", "", LineEnd::Breaks},
        {"one short line", "a\n", LineEnd::Breaks},
        {"no break at the end", "abc\ndef\nghi", LineEnd::Breaks},
        {"lines longer than a block", "a\n" + longLine + "\nb\n" + longLine + longLine + "\n", LineEnd::Breaks},
        {"CR LF, CR alone, LF", std::string(13, 'c') + "\r\n" + std::string(14, 'd') + "\r" + "e\n\r\n\r",
         LineEnd::Breaks},
        {"many short lines",
         [] {
             std::string text;
             for (int i = 0; i < 400; ++i)
                 text += std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
             return text;
         }(),
         LineEnd::Breaks},
        {"NUL-ended records with breaks inside", std::string("a\nb") + '\0' + longLine + '\0' + "c\r\n" + '\0',
         LineEnd::Nul},
    };
    brimseltest::TempFolder folder;
    for (const Case& c : cases) {
        const std::string name = folder.file("source.txt");
        brimseltest::writeFile(name, c.text);
        for (const unsigned workers : {1u, 2u, 3u, 5u}) {
            for (const std::uint64_t blockBytes : {std::uint64_t(16), std::uint64_t(64)}) {
                SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers) + ", block " +
                             std::to_string(blockBytes));
                const FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_GE(file.get(), 0);
                Team team(workers);
                StretchReader reader(file.get(), name, LineEnds(c.kind), blockBytes, std::uint64_t(1) << 20);
                std::string joined;
                for (std::string_view piece = reader.next(team); !piece.empty(); piece = reader.next(team)) {
                    joined += piece;
                    if (joined.size() < c.text.size()) {
                        EXPECT_TRUE(endsAtALineEnd(c.text, joined.size(), LineEnds(c.kind)))
                            << "a piece ends at " << joined.size();
                    }
                }
                EXPECT_EQ(c.text, joined);
                EXPECT_TRUE(reader.next(team).empty()) << "after the end";
            }
        }
    }
}

TEST(StretchReaderTest, ALineBeyondTheMostABlockMayGrowToFailsAsOutOfMemory)
{
    brimseltest::TempFolder folder;
    const std::string name = folder.file("long.txt");
    brimseltest::writeFile(name, std::string(10000, 'x') + "\n");
    const FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(file.get(), 0);
    Team team(2);
    StretchReader reader(file.get(), name, LineEnds(), 64, 4096);
    EXPECT_THROW(reader.next(team), lineops::EOutOfMemory);
}

TEST(StretchReaderTest, ARequestToStopAndAnUnreadableFileAreHeard)
{
    brimseltest::TempFolder folder;
    const std::string name = folder.file("lines.txt");
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\n";
    brimseltest::writeFile(name, text);
    const FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(file.get(), 0);
    Team team(2);
    const brimseltest::StopAfterReads progress(3);
    StretchReader reader(file.get(), name, LineEnds(), 64, 4096, &progress);
    EXPECT_THROW(
        {
            for (int piece = 0; piece < 1000; ++piece)
                reader.next(team);
        },
        lineops::ECancelled);

    // A folder opens, but reading it fails.
    const FileHandle directory(::open(folder.path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(directory.get(), 0);
    StretchReader unreadable(directory.get(), folder.path(), LineEnds(), 64, 4096);
    EXPECT_THROW(unreadable.next(team), lineops::EFOpenError);
}

} // namespace
