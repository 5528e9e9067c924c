// SPDX-License-Identifier: GPL-3.0-or-later
// The program killed with SIGKILL in the middle of writing its output: the
// former output is intact afterwards, and where the file system can make
// files without a name, nothing is left beside it. Elsewhere nobody can clean
// up after SIGKILL, so the named temporary file the new output was going into
// may be left; it is never the output itself.
#include "faultsupport.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using lineops::Stage;

// Whether files without a name can be made in `folder`.
bool unnamedFilesWorkIn(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return ::access("/proc/self/fd", F_OK) == 0;
}

TEST(KillTest, SigkillWhileWritingLeavesTheFormerOutputIntact)
{
    for (const auto& op : faulttest::kOperations) {
        SCOPED_TRACE(op.name);
        const brimseltest::TempFolder folder;
        const std::string source = folder.file("source.txt");
        const std::string output = folder.file("out.txt");
        // 14 MB, so that the output goes out in several blocks and some of it
        // is written before the kill.
        const std::string text = faulttest::distinctLines(1'000'000);
        writeFile(source, text);
        writeFile(output, kFormerOutput);

        ASSERT_TRUE(faulttest::killedAtStage(op, source, output, {}, Stage::Writing, 0.5));
        EXPECT_EQ(kFormerOutput, readFile(output));
        EXPECT_EQ(text, readFile(source));
        const std::set<std::string> temporaries = faulttest::temporariesIn(folder.path());
        EXPECT_LE(temporaries.size(), unnamedFilesWorkIn(folder.path()) ? 0u : 1u);
        std::set<std::string> expected{"source.txt", "out.txt"};
        expected.insert(temporaries.begin(), temporaries.end());
        EXPECT_EQ(expected, brimseltest::entriesOf(folder.path()));
        for (const std::string& temporary : temporaries)
            RecordProperty("left after SIGKILL",
                           temporary + " of " + std::to_string(readFile(folder.file(temporary)).size()) + " bytes");
    }
}

} // namespace
