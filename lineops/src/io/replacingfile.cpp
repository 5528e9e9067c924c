// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/files.h"

#include "io/names.h"
#include "lineops/errors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The output replaced as a whole (ReplacingFile), and how its failures are
// told.
namespace lineops {

namespace {

constexpr const char* kTemporaryPrefix = ".brimsel-";

// Six letters or digits for the name of a temporary file; a name taken
// already is met by asking again with the next attempt number.
std::string randomSuffix(unsigned attempt)
{
    static constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
               static_cast<std::uint64_t>(::time(nullptr));
    bits ^= attempt * 0xC2B2AE3D27D4EB4FULL;
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += kSymbols[bits % (sizeof kSymbols - 1)];
        bits /= sizeof kSymbols - 1;
    }
    return suffix;
}

// The process's umask, read where the kernel shows it rather than set and
// set back, which another thread creating a file in between would see;
// the usual 022 where it cannot be read.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("Umask:"))
            continue;
        const std::size_t at = line.find_first_not_of(" \t", 6);
        if (at == std::string::npos)
            break;
        unsigned mask = 0;
        const char* digits = line.data() + at;
        const auto [end, error] = std::from_chars(digits, line.data() + line.size(), mask, 8);
        if (error == std::errc() && end != digits)
            return static_cast<mode_t>(mask & 0777);
    }
    return 022;
}

} // namespace

bool ReplacingFile::openDescriptorName()
{
    const int fd = detail::descriptorNamed(m_name);
    if (fd < 0)
        return false;
    // A descriptor the caller did not open would be a file of this
    // program's own by the time it is written.
    if (::fcntl(fd, F_GETFD) < 0)
        failCreate(EBADF);
    // Written as it was opened: a pipe or terminal as a stream, a file from
    // where it stands or at its end when it appends.
    m_file = FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (m_file.get() < 0)
        failCreate(errno);
    m_inPlace = true;
    return true;
}

ReplacingFile::ReplacingFile(const std::string& name, OutputErrors errors, WrittenLines counted)
    : m_name(name), m_errors(errors), m_counted(counted)
{
    if (openDescriptorName())
        return;

    // The folder that will receive the new file is opened once; every later
    // step names files relative to it, so nothing can be swapped in between.
    // Links of the last name are followed to the file they finally name
    // (even one that does not exist yet), so that replacing it leaves the
    // links in place.
    detail::ResolvedName resolved = detail::resolveName(name, [this](int errnum) { failCreate(errnum); });
    m_folder = std::move(resolved.folder);
    m_lastName = std::move(resolved.lastName);
    const bool exists = resolved.exists;
    const struct stat& existing = resolved.info;
    if (exists && !detail::mayReplace(m_folder.get(), existing))
        failCreate(EACCES);

    if (exists && S_ISDIR(existing.st_mode))
        failCreate(EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or FIFO cannot be replaced; it is written as it stands.
        m_file = FileHandle(
            ::openat(m_folder.get(), m_lastName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (m_file.get() < 0)
            failCreate(errno);
        m_inPlace = true;
        return;
    }
    if (exists) {
        // The replaced file must be one the user may write, as when it is overwritten.
        const FileHandle probe(
            ::openat(m_folder.get(), m_lastName.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        if (probe.get() < 0)
            failCreate(errno);
    }

    // The new content goes into a file without a name until it is complete,
    // so that nothing is left behind when the program is killed. Where the
    // file system cannot make such files, or /proc is missing to name one
    // later, a named temporary serves.
    if (::access("/proc/self/fd", F_OK) == 0) {
        m_file = FileHandle(::openat(m_folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (m_file.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            failReplacement(errno);
    }
    if (m_file.get() < 0)
        createNamedTemporary();

    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    if (exists && ::geteuid() == 0) {
        // Best effort: root keeps the former owner; nobody else can change it.
        [[maybe_unused]] const int ignored = ::fchown(m_file.get(), existing.st_uid, existing.st_gid);
    }
    if (::fchmod(m_file.get(), mode) != 0)
        failCreate(errno);
}

void ReplacingFile::createNamedTemporary()
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = kTemporaryPrefix + randomSuffix(attempt);
        m_file = FileHandle(
            ::openat(m_folder.get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (m_file.get() >= 0) {
            m_temporary = std::move(name);
            return;
        }
        if (errno != EEXIST)
            failReplacement(errno);
    }
    failCreate(EEXIST);
}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed && !m_temporary.empty())
        ::unlinkat(m_folder.get(), m_temporary.c_str(), 0);
}

namespace {

// Hands all of `bytes` to writeSome(data, size, done), which writes some of
// them as write(2) does, `done` bytes having gone before. Returns 0, or the
// errno of the failure.
template <typename WriteSome>
int writeFully(std::string_view bytes, WriteSome&& writeSome)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t size = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        const ssize_t written = writeSome(bytes.data() + done, size, done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

void ReplacingFile::write(std::string_view bytes)
{
    if (m_counted.lines != nullptr)
        m_counted.lines->fetch_add(static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), m_counted.end)),
                                   std::memory_order_relaxed);
    const int error = writeFully(
        bytes, [&](const char* data, std::size_t size, std::size_t) { return ::write(m_file.get(), data, size); });
    if (error != 0)
        failWrite(error);
    // A new file starts on its way to disk at once, as writeAt() does.
    if (!m_inPlace) {
        ::sync_file_range(m_file.get(), static_cast<off_t>(m_appended), static_cast<off_t>(bytes.size()),
                          SYNC_FILE_RANGE_WRITE);
        m_appended += bytes.size();
    }
}

void ReplacingFile::writeAt(std::uint64_t offset, std::string_view bytes)
{
    if (m_counted.lines != nullptr)
        m_counted.lines->fetch_add(static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), m_counted.end)),
                                   std::memory_order_relaxed);
    const int error = writeFully(bytes, [&](const char* data, std::size_t size, std::size_t done) {
        return ::pwrite(m_file.get(), data, size, static_cast<off_t>(offset + done));
    });
    if (error != 0)
        failWrite(error);
    // Writing back starts now rather than in commit()'s flush, so that the
    // disk works while the next bytes are made. Only a hint: errors show in
    // the flush.
    ::sync_file_range(m_file.get(), static_cast<off_t>(offset), static_cast<off_t>(bytes.size()),
                      SYNC_FILE_RANGE_WRITE);
}

// Gives the unnamed file its name. A target that does not exist takes it
// at once, so that nothing is left behind even by a kill. One that exists
// cannot be replaced by a link: the file gets a temporary name in the
// target's folder, from which it is renamed over the target; only a kill
// that no handler hears (SIGKILL) between the two steps leaves that name.
// True when the file has its final name.
bool ReplacingFile::nameTemporary()
{
    const std::string handle = "/proc/self/fd/" + std::to_string(m_file.get());
    if (::linkat(AT_FDCWD, handle.c_str(), m_folder.get(), m_lastName.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        failReplacement(errno);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = kTemporaryPrefix + randomSuffix(attempt);
        if (::linkat(AT_FDCWD, handle.c_str(), m_folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = std::move(name);
            return false;
        }
        if (errno != EEXIST)
            failReplacement(errno);
    }
    failCreate(EEXIST);
}

void ReplacingFile::commit()
{
    if (!m_inPlace && ::fsync(m_file.get()) != 0)
        failWrite(errno);
    const bool named = !m_inPlace && m_temporary.empty() && nameTemporary();
    if (::close(m_file.release()) != 0)
        failWrite(errno);
    if (m_inPlace) {
        m_committed = true;
        return;
    }
    if (!named && ::renameat(m_folder.get(), m_temporary.c_str(), m_folder.get(), m_lastName.c_str()) != 0)
        failReplacement(errno);
    m_committed = true;
    // The rename itself is made durable with the folder.
    const FileHandle folder(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

void ReplacingFile::failCreate(int errnum) const
{
    if (m_errors == OutputErrors::Coded && m_name.empty())
        throw EInOutError(iocode::NoStandardOutput);
    if (m_errors == OutputErrors::Coded)
        throw inOutErrorFromErrno(errnum);
    if (const std::optional<std::string> folder = detail::unnamedFileFolder(m_name))
        throwTemporaryCreateError(*folder, errnum);
    throwCreateError(m_name, errnum);
}

namespace {

// The folder a descriptor holds, as messages name it: where the descriptor
// leads, else the folder part of the name it was opened for.
std::string folderForMessage(int folder, const std::string& name)
{
    std::string path(PATH_MAX, '\0');
    const std::string handle = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(handle.c_str(), path.data(), path.size());
    if (length > 0 && static_cast<std::size_t>(length) < path.size() && path.front() == '/') {
        path.resize(static_cast<std::size_t>(length));
        return path;
    }
    const std::string full = fullPathForMessage(name);
    const auto slash = full.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash);
}

} // namespace

// What a failed write names: the output, or for a temporary file the
// folder that holds it.
std::string cannotWriteOutput(const std::string& name)
{
    const std::optional<std::string> folder = detail::unnamedFileFolder(name);
    return folder ? cannotWriteTemporary(*folder) : cannotWriteFile(name);
}

// A step in the receiving folder failed: where the folder refuses it, the
// message says that the folder, not the output, is what stops it, and what
// works instead. Writing the output in place would lose it when the work
// fails halfway, so that is not done instead.
void ReplacingFile::failReplacement(int errnum) const
{
    if (errnum != EACCES && errnum != EPERM && errnum != EROFS)
        failCreate(errnum);
    const std::string why = "The folder \"" + quotedForMessage(folderForMessage(m_folder.get(), m_name)) +
                            "\" does not allow new files, and the output is written to a new file there first, "
                            "which then takes its name. Choose an output in a folder you may write to";
    if (m_errors == OutputErrors::Coded) {
        const EInOutError coded = inOutErrorFromErrno(errnum);
        throw EInOutError(coded.code(), std::string(coded.what()) + ". " + why);
    }
    throwCreateError(m_name, errnum, why);
}

void ReplacingFile::failWrite(int errnum) const
{
    if (m_errors == OutputErrors::Coded)
        throw inOutErrorFromErrno(errnum, cannotWriteOutput(m_name));
    throw EWriteError(writeFailureMessage("Stream write error", cannotWriteOutput(m_name), errnum));
}

} // namespace lineops
