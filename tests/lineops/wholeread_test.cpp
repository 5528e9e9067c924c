// SPDX-License-Identifier: GPL-3.0-or-later
// A source read whole by a way that can read it again: a regular file that
// changes during a read is read again from its start, four reads in all at
// most, then refused; a pipe is read once, however it changes.
#include "io/wholeread.h"
#include "lineops/errors.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using lineops::FileHandle;
using lineops::detail::WholeRead;

// Reads `file` whole as the ways do, appending a line to `name` during
// each of its first `changes` reads. Returns how many reads began, or the
// error that ended them.
std::string readWhileChanging(int file, const std::string& name, int changes, WholeRead::Start start,
                              std::string& offsets)
{
    int reads = 0;
    try {
        for (WholeRead read(file, name, start);;) {
            read.begin();
            ++reads;
            offsets += std::to_string(::lseek(file, 0, SEEK_CUR)) + " ";
            char byte = 0;
            if (::read(file, &byte, 1) < 0)
                return "read failed";
            if (reads <= changes)
                std::ofstream(name, std::ios::binary | std::ios::app) << "line " << reads << "\n";
            if (read.changed())
                continue;
            return std::to_string(reads) + " reads";
        }
    } catch (const lineops::Error& error) {
        return std::to_string(reads) + " reads, then: " + error.what();
    }
}

TEST(WholeRead, AChangedFileIsReadAgainFromItsStartFourTimesAtMost)
{
    const struct {
        int changes;
        WholeRead::Start start;
        const char* outcome;
        // Where the file stood as each read began.
        const char* offsets;
    } cases[] = {
        {0, WholeRead::Start::Rewound, "1 reads", "0 "},
        {1, WholeRead::Start::Rewound, "2 reads", "0 0 "},
        {3, WholeRead::Start::Rewound, "4 reads", "0 0 0 0 "},
        {4, WholeRead::Start::Rewound, "4 reads, then: Cannot open file \"@\". The file changed while it was read",
         "0 0 0 0 "},
        {99, WholeRead::Start::Rewound, "4 reads, then: Cannot open file \"@\". The file changed while it was read",
         "0 0 0 0 "},
        // Read by position: the file is left where it stands.
        {2, WholeRead::Start::ByPosition, "3 reads", "0 1 2 "},
        {4, WholeRead::Start::ByPosition, "4 reads, then: Cannot open file \"@\". The file changed while it was read",
         "0 1 2 3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.changes) + " changes");
        const brimseltest::TempFolder folder;
        const std::string name = folder.file("source.txt");
        brimseltest::writeFile(name, "first\nsecond\n");
        const FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(file.get(), 0);
        std::string offsets;
        std::string expected = c.outcome;
        if (const auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, name);
        EXPECT_EQ(readWhileChanging(file.get(), name, c.changes, c.start, offsets), expected);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(WholeRead, AStreamIsReadOnce)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const FileHandle reading(ends[0]);
    const FileHandle writing(ends[1]);
    ASSERT_EQ(::write(writing.get(), "abc", 3), 3);
    int reads = 0;
    for (WholeRead read(reading.get(), "pipe", WholeRead::Start::Rewound);;) {
        read.begin();
        ++reads;
        char byte = 0;
        ASSERT_EQ(::read(reading.get(), &byte, 1), 1);
        ASSERT_EQ(::write(writing.get(), "d", 1), 1);
        if (read.changed())
            continue;
        break;
    }
    EXPECT_EQ(reads, 1);
}

} // namespace
