// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a source into pieces of whole lines: a long line from a pipe,
// which hands out its bytes 64 KiB at a time, is searched for its end once,
// not again from its start after every read; a line that never ends fails
// at the most a piece may grow to, and a request to stop is heard while it
// is read.
#include "io/sourcepieces.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/progress.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using lineops::ByteBlock;
using lineops::FileHandle;
using lineops::detail::SourcePieces;

// A pipe whose writer hands `text` over in small writes, from a thread of
// its own.
class PipeSource {
public:
    explicit PipeSource(std::string text)
    {
        int ends[2];
        EXPECT_EQ(0, ::pipe2(ends, O_CLOEXEC));
        m_read = FileHandle(ends[0]);
        m_writer = std::thread([text = std::move(text), fd = ends[1]] {
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t wrote = ::write(fd, text.data() + at, std::min<std::size_t>(text.size() - at, 4096));
                if (wrote <= 0)
                    break;
                at += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        });
    }
    ~PipeSource()
    {
        m_read = FileHandle();
        m_writer.join();
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    int get() const { return m_read.get(); }

private:
    FileHandle m_read;
    std::thread m_writer;
};

TEST(SourcePiecesTest, ALongLineFromAPipeIsSearchedOnce)
{
    const std::string longLine(8u << 20, 'a');
    const std::string text = "first\n" + longLine + "\r\nb\nc\rlast";
    const std::string name = "a pipe";
    for (const std::uint64_t maxLines : {std::uint64_t(2), SourcePieces::kAnyLines}) {
        SCOPED_TRACE("at most " + std::to_string(maxLines) + " lines a piece");
        const PipeSource pipe(text);
        SourcePieces pieces(pipe.get(), name, lineops::LineEnds(), maxLines, std::uint64_t(1) << 30);
        ByteBlock block(4096);
        std::string joined;
        for (std::uint64_t length; (length = pieces.next(block)) > 0;)
            joined.append(block.data(), length);
        EXPECT_EQ(text, joined);
        // Searched again from the line's start after every read, the long
        // line alone would take some 500 times its length.
        EXPECT_LE(pieces.searched(), 3 * text.size());
    }
}

// Under NUL-ended lines a piece ends only after a NUL: the breaks inside
// the lines, a CR at the end of a read among them, cut nothing, and no
// piece holds more whole lines than it may.
TEST(SourcePiecesTest, NulEndedLinesAreCutOnlyAfterTheirNul)
{
    std::string text;
    for (int line = 0; line < 3000; ++line)
        text += "line " + std::to_string(line) + (line % 3 == 0 ? "\r" : "\r\n") + std::string(line % 7, '\n') + '\0';
    text += "last\r\nwithout its NUL\r";
    const std::string name = "a pipe";
    for (const std::uint64_t maxLines : {std::uint64_t(2), std::uint64_t(1000), SourcePieces::kAnyLines}) {
        SCOPED_TRACE("at most " + std::to_string(maxLines) + " lines a piece");
        const PipeSource pipe(text);
        SourcePieces pieces(pipe.get(), name, lineops::LineEnds(lineops::LineEnd::Nul), maxLines,
                            std::uint64_t(1) << 30);
        ByteBlock block(4096);
        std::string joined;
        for (std::uint64_t length; (length = pieces.next(block)) > 0;) {
            const std::string_view piece(block.data(), length);
            joined.append(piece);
            if (joined.size() == text.size())
                break;
            EXPECT_EQ('\0', piece.back());
            if (maxLines != SourcePieces::kAnyLines) {
                EXPECT_LE(lineops::countNulLines(piece), maxLines);
            }
        }
        EXPECT_EQ(text, joined);
    }
}

TEST(SourcePiecesTest, ALineLongerThanThePieceMayGrowToFailsAsOutOfMemory)
{
    const FileHandle zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(zeros.get(), 0);
    const std::string name = "/dev/zero";
    for (const std::uint64_t maxLines : {std::uint64_t(2), SourcePieces::kAnyLines}) {
        SourcePieces pieces(zeros.get(), name, lineops::LineEnds(), maxLines, std::uint64_t(4) << 20);
        ByteBlock block(4096);
        EXPECT_THROW(pieces.next(block), lineops::EOutOfMemory);
        EXPECT_LE(block.size(), std::uint64_t(4) << 20);
    }
}

TEST(SourcePiecesTest, ARequestToStopIsHeardWhileAnEndlessLineIsRead)
{
    const FileHandle zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(zeros.get(), 0);
    const std::string name = "/dev/zero";
    const brimseltest::StopAfterReads progress(100);
    SourcePieces pieces(zeros.get(), name, lineops::LineEnds(), SourcePieces::kAnyLines, UINT64_MAX, &progress);
    ByteBlock block(4096);
    EXPECT_THROW(pieces.next(block), lineops::ECancelled);
}

} // namespace
