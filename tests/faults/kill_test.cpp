// The program killed with SIGKILL in the middle of writing its output: the
// former output is intact afterwards, and where the file system can make
// files without a name, nothing is left beside it. Elsewhere nobody can clean
// up after SIGKILL, so the named temporary file the new output was going into
// may be left; it is never the output itself.
#include "faultsupport.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using brimseltest::readFile;
using brimseltest::writeFile;
using faulttest::kFormerOutput;
using lineops::Stage;

// Forks a child that runs `op` and, halfway through writing, tells the parent
// through a pipe and waits to be killed. Returns whether it got that far.
bool killedHalfwayThroughWriting(const faulttest::Operation& op, const std::string& source, const std::string& output)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(300);
        faulttest::FaultAtStage writing(
            Stage::Writing,
            [&] {
                const char ready = 'w';
                [[maybe_unused]] const ssize_t sent = ::write(fds[1], &ready, 1);
                for (;;)
                    ::pause();
            },
            0.5);
        try {
            op.run(source, output, faulttest::englishCollation(), lineops::watchedBy(writing));
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    int polled;
    while ((polled = ::poll(&ready, 1, 300'000)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    const bool halfway = polled == 1 && ::read(fds[0], &byte, 1) == 1 && byte == 'w';
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return halfway && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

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

        ASSERT_TRUE(killedHalfwayThroughWriting(op, source, output));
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
