// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include "lineops/errors.h"
#include "lineops/progress.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimseltest {

// Gives tests real folders, files and child processes, and turns what happens there into strings
// and values they can compare. The file helpers throw when the system refuses, so a broken setup
// ends the test early. outcomeOf makes text of an exception and runInChild carries a child's text
// back through a pipe, so a body can return outcomeOf's string. dropRootPrivileges changes the
// whole process for good and therefore belongs inside such a body.
TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/brimsel-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer; afterwards pattern
    // holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // Tests make folders read-only; give every folder its write bit back first.
    std::error_code ignored;
    // Each folder gets its mode before increment opens it to descend. An error ends the walk
    // instead of throwing out of the destructor.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Both is_directory and chmod follow links, so without the second test a link to an
        // outside folder would change that folder's mode.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(m_path.c_str(), 0700);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::file(std::string_view name) const
{
    return m_path + "/" + std::string(name);
}

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, std::string_view bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors such as a full disk, which the stream's destructor would
    // swallow; a failed open is caught here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + name);
}

mode_t permissionBits(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + name);
    // Drops the file type but keeps the set-ID and sticky bits: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

lineops::ByteBlock blockOf(std::string_view bytes)
{
    lineops::ByteBlock block(bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(block.data(), bytes.data(), bytes.size());
    return block;
}

std::string outcomeOf(const std::function<void()>& operation)
{
    // The first handler that fits wins, so the broad types must stay below the named ones. What is
    // not a std::exception passes through to the caller.
    try {
        operation();
        return "no error";
    } catch (const lineops::EInOutError& e) {
        return "EInOutError " + std::to_string(e.code()) + ": " + e.what();
    } catch (const lineops::EFOpenError& e) {
        return std::string("EFOpenError: ") + e.what();
    } catch (const lineops::EFCreateError& e) {
        return std::string("EFCreateError: ") + e.what();
    } catch (const lineops::EWriteError& e) {
        return std::string("EWriteError: ") + e.what();
    } catch (const lineops::EOutOfMemory& e) {
        return std::string("EOutOfMemory: ") + e.what();
    } catch (const lineops::ELineTooLong& e) {
        return std::string("ELineTooLong: ") + e.what();
    } catch (const lineops::ETemporaryFileError& e) {
        return std::string("ETemporaryFileError: ") + e.what();
    } catch (const lineops::EOptionMisfit& e) {
        return std::string("EOptionMisfit: ") + e.what();
    } catch (const lineops::EInternalError& e) {
        return std::string("EInternalError: ") + e.what();
    } catch (const lineops::ECancelled& e) {
        return std::string("ECancelled: ") + e.what();
    } catch (const lineops::Error& e) {
        return std::string("Error: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("std::exception: ") + e.what();
    }
}

std::string ChildResult::describe() const
{
    if (exited)
        return "child exited with " + std::to_string(exitStatus) + ", reporting \"" + report + "\"";
    // A child that outlives its timeout normally ends up here, with signal 14 (SIGALRM) on Linux.
    return "child killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + "), reporting \"" + report +
           "\"";
}

namespace {

void writeAll(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A pipe may take only part of the text, so the loop goes on from the first unwritten
        // byte.
        const ssize_t written = ::write(fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        p += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

ChildResult runInChild(const std::function<std::string()>& body, unsigned timeoutSeconds)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child must never return into the test runner's code: every exception becomes report
    // text, and _exit skips the exit handlers and stdio buffers inherited from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(timeoutSeconds);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("uncaught: ") + e.what();
        } catch (...) {
            report = "uncaught: unknown exception";
        }
        writeAll(fds[1], report);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[4096];
    // Read to the end before waiting: a child with a report larger than the pipe holds would block
    // in write while the parent blocked in waitpid. The end is seen only because the parent closed
    // its own write end.
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 0 also follows an uncaught exception, so a test must look at the report too.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

bool dropRootPrivileges()
{
    // Supplementary groups go first, then group, then user, since each step needs the privilege
    // that setuid gives up. A false result can leave the groups already changed.
    if (::setgroups(0, nullptr) != 0)
        return false;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return false;
    // Root must be gone for good, or the test would prove nothing.
    return ::geteuid() == kNobody && ::setuid(0) != 0;
}

} // namespace brimseltest
