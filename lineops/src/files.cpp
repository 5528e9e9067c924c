// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/files.h"

#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "parallel.h"
#include "sourcepieces.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lineops {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileHandle::release() noexcept
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

ByteBlock::ByteBlock(std::uint64_t size) : m_capacity(size + 1), m_size(size)
{
    // One spare byte so that an empty block still owns memory.
    if (size >= SIZE_MAX)
        throw EOutOfMemory();
    try {
        m_data = static_cast<char*>(detail::allocateBig(static_cast<std::size_t>(m_capacity)));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0))
{
}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept
{
    if (this != &other) {
        detail::freeBig(m_data, static_cast<std::size_t>(m_capacity));
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ByteBlock::~ByteBlock()
{
    detail::freeBig(m_data, static_cast<std::size_t>(m_capacity));
}

void ByteBlock::truncate(std::uint64_t size) noexcept
{
    if (size < m_size)
        m_size = size;
}

FileHandle openSourceFile(const std::string& name)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
    FileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throwOpenError(name, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throwOpenError(name, errno);
    if (S_ISDIR(info.st_mode))
        throwOpenError(name, EISDIR);
    if (!S_ISREG(info.st_mode))
        throwOpenError(name, std::string("Not a regular file"));
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

std::optional<FileHandle> openSourceStream(const std::string& name, const Progress* progress)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        throwOpenError(name, errno);
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        throwOpenError(name, EISDIR);
    FileHandle file;
    do {
        file = FileHandle(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        // A FIFO waits for its writer; an interrupt may mean to stop.
        if (file.get() < 0 && errno == EINTR && progress != nullptr && progress->stopRequested())
            throw ECancelled();
    } while (file.get() < 0 && errno == EINTR);
    if (file.get() < 0)
        throwOpenError(name, errno);
    return file;
}

std::size_t readSource(int file, char* into, std::size_t size, const std::string& name, const Progress* progress)
{
    for (;;) {
        const ssize_t got = ::read(file, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throwOpenError(name, errno);
        if (progress != nullptr && progress->stopRequested())
            throw ECancelled();
    }
}

namespace {

// Reads bytes [from, to) of the file into `block` at the same place and
// returns how many came before the end of the file.
std::uint64_t readRange(int file, ByteBlock& block, std::uint64_t from, std::uint64_t to, const std::string& name,
                        ProgressMeter& meter)
{
    std::uint64_t done = from;
    while (done < to) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(to - done, 16u << 20));
        const ssize_t got = ::pread(file, block.data() + done, chunk, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwOpenError(name, errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
        meter.add(static_cast<std::uint64_t>(got));
    }
    return done - from;
}

// Reads on from the end of `block` until a read finds the end of the file,
// growing the block as needed. A file that ends where it said costs one
// small read.
void readToEnd(int file, ByteBlock& block, const std::string& name, ProgressMeter& meter)
{
    std::uint64_t size = block.size();
    char probe[4096];
    ssize_t more = 0;
    do
        more = ::pread(file, probe, sizeof probe, static_cast<off_t>(size));
    while (more < 0 && errno == EINTR);
    if (more < 0)
        throwOpenError(name, errno);
    if (more == 0)
        return;
    std::uint64_t room = size;
    for (;;) {
        if (size == room) {
            room = std::max<std::uint64_t>(2 * room, 1u << 16);
            ByteBlock bigger(room);
            if (size > 0)
                std::memcpy(bigger.data(), block.data(), static_cast<std::size_t>(size));
            block = std::move(bigger);
        }
        const std::uint64_t got = readRange(file, block, size, room, name, meter);
        size += got;
        if (size < room)
            break;
    }
    block.truncate(size);
}

} // namespace

ByteBlock readSourceFile(const std::string& name, Progress* progress, unsigned workers)
{
    const FileHandle file = openSourceFile(name);
    for (int attempt = 1;; ++attempt) {
        struct stat before {};
        if (::fstat(file.get(), &before) != 0)
            throwOpenError(name, errno);
        ByteBlock block(static_cast<std::uint64_t>(before.st_size));
        ProgressMeter meter(progress, Stage::Reading, block.size());

        // A large file is read in two halves at once: copying it in and
        // touching fresh memory take both cores.
        const std::uint64_t size = block.size();
        const unsigned readers = detail::workerCount(size, workers);
        const std::uint64_t middle = readers == 2 ? size / 2 : size;
        std::uint64_t got[2] = {0, 0};
        detail::inParallel(readers, [&](unsigned worker) {
            got[worker] = worker == 0 ? readRange(file.get(), block, 0, middle, name, meter)
                                      : readRange(file.get(), block, middle, size, name, meter);
        });
        const std::uint64_t done = got[0] == middle ? middle + got[1] : got[0];
        block.truncate(done);
        // The size is only what the file announced: files under /proc and
        // /sys announce none, and a file may grow. It is read to its end.
        if (done == size)
            readToEnd(file.get(), block, name, meter);
        // A file that changed while it was read gave parts of two contents:
        // it is read again, a few times at most, then taken as it was read.
        struct stat after {};
        if (attempt < 4 && ::fstat(file.get(), &after) == 0 && !detail::sameVersion(before, after))
            continue;
        meter.finish();
        return block;
    }
}

namespace {

constexpr const char* kTemporaryPrefix = ".brimsel-";

// As many links as the kernel follows for one name before it gives up.
constexpr int kMaxLinkHops = 40;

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

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Whether the kernel's rule for links in shared folders lets this user
// follow a link: in a sticky folder that everybody may write, only links of
// the user's own or of the folder's owner are followed, so that nobody can
// point another user's output at a file of theirs. The rule is applied
// whatever the machine's setting, since here the program follows the link
// itself.
bool mayFollowLink(int folder, const struct stat& link)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// Splits a path at its last slash: the folder part ("." when there is none)
// and the last name.
std::pair<std::string, std::string> splitLastName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The descriptor a name of the process's own open descriptors stands for,
// or -1.
int descriptorNamed(const std::string& name)
{
    if (name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        int fd = 0;
        const char* digits = name.data() + prefix.size();
        const auto [end, error] = std::from_chars(digits, name.data() + name.size(), fd);
        if (error == std::errc() && end == name.data() + name.size())
            return fd;
    }
    return -1;
}

} // namespace

bool ReplacingFile::openDescriptorName()
{
    const int fd = descriptorNamed(m_name);
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return false;
    // Written as it was opened: a pipe or terminal as a stream, a file from
    // where it stands or at its end when it appends.
    m_file = FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (m_file.get() < 0)
        failCreate(errno);
    m_inPlace = true;
    return true;
}

ReplacingFile::ReplacingFile(const std::string& name, OutputErrors errors) : m_name(name), m_errors(errors)
{
    if (name.empty())
        failCreate(ENOENT);
    if (openDescriptorName())
        return;
    // The system's limit for a whole name, which opening it in parts below
    // would not meet.
    if (name.size() >= PATH_MAX)
        failCreate(ENAMETOOLONG);

    // The folder that will receive the new file is opened once; every later
    // step names files relative to it, so nothing can be swapped in between.
    // Links of the last name are followed here, one at a time, to the file
    // they finally name (even one that does not exist yet), so that replacing
    // it leaves the links in place.
    struct stat existing {};
    bool exists = false;
    std::string path = name;
    // The folder of the link being followed: a relative link is read from it.
    FileHandle linkFolder;
    int anchor = AT_FDCWD;
    for (int hops = 0;; ++hops) {
        auto [folderPart, lastName] = splitLastName(path);
        m_folder = FileHandle(::openat(anchor, folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (m_folder.get() < 0)
            failCreate(errno);
        if (lastName.empty() || lastName == "." || lastName == "..")
            failCreate(EISDIR);
        m_lastName = std::move(lastName);
        if (::fstatat(m_folder.get(), m_lastName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                failCreate(errno);
            break;
        }
        if (!S_ISLNK(existing.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kMaxLinkHops)
            failCreate(ELOOP);
        if (!mayFollowLink(m_folder.get(), existing))
            failCreate(EACCES);
        std::string link(static_cast<std::size_t>(existing.st_size > 0 ? existing.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlinkat(m_folder.get(), m_lastName.c_str(), link.data(), link.size());
        if (length < 0)
            failCreate(errno);
        link.resize(static_cast<std::size_t>(length));
        path = std::move(link);
        linkFolder = std::move(m_folder);
        anchor = linkFolder.get();
    }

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
            failCreate(errno);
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
            failCreate(errno);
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
    const int error = writeFully(
        bytes, [&](const char* data, std::size_t size, std::size_t) { return ::write(m_file.get(), data, size); });
    if (error != 0)
        failWrite(error);
}

void ReplacingFile::writeAt(std::uint64_t offset, std::string_view bytes)
{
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

// Gives the unnamed file a temporary name in the target's folder, from
// which it is renamed over the target.
void ReplacingFile::nameTemporary()
{
    const std::string handle = "/proc/self/fd/" + std::to_string(m_file.get());
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = kTemporaryPrefix + randomSuffix(attempt);
        if (::linkat(AT_FDCWD, handle.c_str(), m_folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = std::move(name);
            return;
        }
        if (errno != EEXIST)
            failCreate(errno);
    }
    failCreate(EEXIST);
}

void ReplacingFile::commit()
{
    if (!m_inPlace && ::fsync(m_file.get()) != 0)
        failWrite(errno);
    if (!m_inPlace && m_temporary.empty())
        nameTemporary();
    if (::close(m_file.release()) != 0)
        failWrite(errno);
    if (m_inPlace) {
        m_committed = true;
        return;
    }
    if (::renameat(m_folder.get(), m_temporary.c_str(), m_folder.get(), m_lastName.c_str()) != 0)
        failCreate(errno);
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
    throwCreateError(m_name, errnum);
}

void ReplacingFile::failWrite(int errnum) const
{
    if (m_errors == OutputErrors::Coded)
        throw inOutErrorFromErrno(errnum);
    throw EWriteError();
}

} // namespace lineops
