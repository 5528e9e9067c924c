// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer, writing on the caller's thread or ahead on a thread of
// its own: every byte put arrives once and in order, pieces larger than the
// buffer included, and a failure of the file shows to the caller.
#include "io/outputbuffer.h"
#include "lineops/errors.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lineops::detail::OutputBuffer;
using lineops::detail::WriteAhead;

TEST(OutputBufferTest, EveryBytePutArrivesOnceAndInOrder)
{
    const brimseltest::TempFolder folder;
    for (const WriteAhead ahead : {WriteAhead::No, WriteAhead::Yes}) {
        SCOPED_TRACE(ahead == WriteAhead::Yes ? "written ahead" : "written at once");
        // Short lines over several buffers, one piece of more than a
        // buffer between them, and an empty piece.
        std::string expected;
        const std::string name = folder.file("output.txt");
        {
            lineops::ReplacingFile file(name, lineops::OutputErrors::Stream);
            OutputBuffer out(file, ahead);
            const auto put = [&](const std::string& piece) {
                out.put(piece);
                expected += piece;
            };
            for (int i = 0; i < 400000; ++i)
                put("line " + std::to_string(i) + "\n");
            put("");
            put(std::string(9u << 20, 'x') + "\n");
            for (int i = 0; i < 400000; ++i)
                put(std::to_string(i) + "\n");
            out.flush();
            file.commit();
        }
        const std::string written = brimseltest::readFile(name);
        ASSERT_EQ(expected.size(), written.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST(OutputBufferTest, AFailureOfTheFileShowsToTheCaller)
{
    for (const WriteAhead ahead : {WriteAhead::No, WriteAhead::Yes}) {
        SCOPED_TRACE(ahead == WriteAhead::Yes ? "written ahead" : "written at once");
        lineops::ReplacingFile file("/dev/full", lineops::OutputErrors::Stream);
        OutputBuffer out(file, ahead);
        EXPECT_THROW(
            {
                for (int i = 0; i < 1000000; ++i)
                    out.put("a line that the full device refuses\n");
                out.flush();
            },
            lineops::EWriteError);
    }
}

} // namespace
