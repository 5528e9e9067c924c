// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultsupport.h"

#include "lineops/operations.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faulttest {

// Order matters to callers that index the table: the forty-link test takes kOperations[0] and
// expects deduplicated output.
const Operation kOperations[3] = {
    {"deduplicate", lineops::deduplicate, false},
    {"sortOnly", lineops::sortOnly, false},
    {"countDupes", lineops::countDupes, true},
};

lineops::LineCollation& englishCollation()
{
    // Built on the first call and then shared by every later run in the process; a forked child
    // inherits it if it already exists.
    static lineops::LineCollation collation(lineops::TextSettings{"en_US", "UTF-8"});
    return collation;
}

namespace {

class NoProgress : public lineops::Progress {
public:
    void advance(lineops::Stage, std::uint64_t, std::uint64_t) override {}
    bool stopRequested() const override { return false; }
};

} // namespace

void runPlainly(const Operation& op, const std::string& source, const std::string& output)
{
    NoProgress none;
    op.run(source, output, englishCollation(), lineops::watchedBy(none));
}

FaultAtStage::FaultAtStage(lineops::Stage stage, std::function<void()> action, double fromShare)
    : m_stage(stage), m_action(std::move(action)), m_fromShare(fromShare)
{
}

void FaultAtStage::advance(lineops::Stage stage, std::uint64_t done, std::uint64_t total)
{
    // With a share of 0.5 and a total of 1,000,000, a report of 499,999 returns here and 500,000
    // goes on. A total of zero passes at once, since 0 is not below 0.
    if (stage != m_stage || static_cast<double>(done) < m_fromShare * static_cast<double>(total))
        return;
    // exchange returns the old value, so of several threads reporting together only one runs the
    // action. The flag is set first, so fired() holds even if the action throws or never returns.
    if (!m_fired.exchange(true))
        m_action();
}

bool killedAtStage(const Operation& op, const std::string& source, const std::string& output,
                   lineops::OperationOptions options, lineops::Stage stage, double share)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The alarm ends a child that hangs or outlives its parent. Leaving by _exit keeps the child
    // out of the parent's exit handlers and inherited stdio buffers.
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(300);
        FaultAtStage arrived(
            stage,
            [&] {
                const char ready = 'r';
                [[maybe_unused]] const ssize_t sent = ::write(fds[1], &ready, 1);
                // pause returns after a handled signal, so the loop holds the child inside the
                // stage until SIGKILL.
                for (;;)
                    ::pause();
            },
            share);
        options.progress = &arrived;
        try {
            op.run(source, output, englishCollation(), options);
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
    // poll also returns 1 on a hangup. A child that ended early closed the last write end, so read
    // gives 0 and the result is false.
    const bool arrived = polled == 1 && ::read(fds[0], &byte, 1) == 1 && byte == 'r';
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return arrived && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::set<std::string> temporariesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // rfind limited to position 0 tests the prefix only.
        if (name.rfind(".brimsel-", 0) == 0)
            names.insert(name);
    }
    return names;
}

SmallTmpfs::SmallTmpfs(std::uint64_t bytes)
{
    std::string pattern = "/tmp/brimsel-tmpfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_folder = pattern;
    if (::geteuid() != 0) {
        m_whyNot = "mounting a small tmpfs needs root; run the tests as root to fill a real disk";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_whyNot = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) +
                   "), as in a container without CAP_SYS_ADMIN";
        return;
    }
    // Set only once the mount has succeeded; the destructor relies on this to decide whether to
    // unmount.
    m_path = m_folder;
}

SmallTmpfs::~SmallTmpfs()
{
    // Detaching works even with files still open there, and must precede rmdir, which cannot
    // remove a mount point.
    if (!m_path.empty())
        ::umount2(m_path.c_str(), MNT_DETACH);
    ::rmdir(m_folder.c_str());
}

bool addressSpaceLimitsWork()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

bool limitAddressSpace(std::uint64_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    // The hard limit drops too, so an unprivileged process cannot raise it again; call this in a
    // child made for the purpose.
    const rlimit bound{limit, limit};
    return ::setrlimit(RLIMIT_AS, &bound) == 0;
}

std::string distinctLines(std::uint64_t count)
{
    std::string text;
    // "line ", eight digits and LF make 14 bytes, so 100,000 lines take 1,400,000.
    text.reserve(count * 14);
    char line[32];
    // A multiplier prime to the count visits every number once, out of order.
    const std::uint64_t step = 7919;
    for (std::uint64_t i = 0; i < count; ++i) {
        // For a count of 45,000, i = 6 gives 47,514 % 45,000 = 2,514. A count of zero never
        // reaches the modulo.
        std::snprintf(line, sizeof line, "line %08llu\n", static_cast<unsigned long long>((i * step) % count));
        text += line;
    }
    return text;
}

} // namespace faulttest
