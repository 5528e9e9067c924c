// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/files.h"

#include "io/sourcefeed.h"
#include "io/sourcepieces.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "parallel/executor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lineops {

ByteBlock::ByteBlock(std::uint64_t size)
{
    std::optional<ByteBlock> block = ifAvailable(size);
    if (!block)
        throw EOutOfMemory();
    *this = std::move(*block);
}

std::optional<ByteBlock> ByteBlock::ifAvailable(std::uint64_t size)
{
    // One spare byte so that an empty block still owns memory.
    if (size >= SIZE_MAX)
        return std::nullopt;
    ByteBlock block;
    block.m_data = static_cast<char*>(detail::allocateBigIfAvailable(static_cast<std::size_t>(size + 1)));
    if (block.m_data == nullptr)
        return std::nullopt;
    block.m_capacity = size + 1;
    block.m_size = size;
    return block;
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

// The kernel's rule for shared folders, applied whatever the machine's
// setting says, since the program follows links itself: in a sticky folder
// that everybody may write (as /tmp), a link or file is followed or written
// only when it is the user's own or the folder owner's. So nobody can point
// another user's source or output at a file of theirs, or plant a file for
// another user's output to go into (and keep its owner).
bool trustedIn(int folder, uid_t owner)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || owner == ::geteuid() || owner == info.st_uid;
}

// Whether a link met in `folder` may be followed.
bool mayFollowLink(int folder, const struct stat& link)
{
    return trustedIn(folder, link.st_uid);
}

// Whether an existing file in `folder` may be replaced, or a FIFO written;
// other kinds of files are judged by their permissions alone, as the kernel does.
bool mayReplace(int folder, const struct stat& existing)
{
    return (!S_ISREG(existing.st_mode) && !S_ISFIFO(existing.st_mode)) || trustedIn(folder, existing.st_uid);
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

// The descriptor a name of the process's own descriptors stands for, or
// -1. The kernel follows such a name to whatever the descriptor holds (a
// pipe, a terminal, a file without a name), which no path names.
int descriptorNamed(const std::string& name)
{
    if (name == "/dev/stdin")
        return STDIN_FILENO;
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

// Where `name` is the descriptor of a file without a name (the UTF-16
// way's copies, an output the lists sort out), the folder that holds it.
std::optional<std::string> unnamedFileFolder(const std::string& name)
{
    const int fd = descriptorNamed(name);
    if (fd < 0)
        return std::nullopt;
    constexpr std::string_view kUnnamed = " (deleted)";
    std::string target(PATH_MAX, '\0');
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(handle.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (!target.starts_with('/') || !target.ends_with(kUnnamed))
        return std::nullopt;
    const auto slash = target.rfind('/');
    return slash == 0 ? "/" : target.substr(0, slash);
}

// What a link says, as read from `folder`.
template <typename Fail>
std::string readLink(int folder, const std::string& name, const struct stat& link, Fail&& fail)
{
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0)
        fail(errno);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Opens the folder `path` names, from `anchor` (a folder, or AT_FDCWD), one
// part at a time, as the kernel would, except that every link met is held
// to the rule for links in shared folders whatever the machine's setting
// says. `hops` counts the links followed for the whole name. Calls
// fail(errno) when a part cannot be had.
template <typename Fail>
FileHandle openFolder(int anchor, const std::string& path, int& hops, Fail&& fail)
{
    // The parts still to go, the next one last.
    std::vector<std::string> parts;
    const auto pushParts = [&](const std::string& more) {
        std::vector<std::string> inOrder;
        for (std::size_t at = 0; at <= more.size();) {
            const std::size_t slash = std::min(more.find('/', at), more.size());
            std::string part = more.substr(at, slash - at);
            if (!part.empty() && part != ".")
                inOrder.push_back(std::move(part));
            at = slash + 1;
        }
        parts.insert(parts.end(), inOrder.rbegin(), inOrder.rend());
    };
    const auto openRoot = [&] {
        FileHandle root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0)
            fail(errno);
        return root;
    };
    FileHandle current =
        path.starts_with('/') ? openRoot() : FileHandle(::openat(anchor, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0)
        fail(errno);
    pushParts(path);
    while (!parts.empty()) {
        const std::string part = std::move(parts.back());
        parts.pop_back();
        struct stat info {};
        if (part != ".." && ::fstatat(current.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            fail(errno);
        if (part != ".." && S_ISLNK(info.st_mode)) {
            if (++hops > kMaxLinkHops)
                fail(ELOOP);
            if (!mayFollowLink(current.get(), info))
                fail(EACCES);
            const std::string target = readLink(current.get(), part, info, fail);
            if (target.starts_with('/'))
                current = openRoot();
            pushParts(target);
            continue;
        }
        FileHandle next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            fail(errno);
        current = std::move(next);
    }
    return current;
}

// A name resolved to the folder that holds what it finally names and the
// name there, which is no link; `exists` false when nothing is there yet.
struct ResolvedName {
    FileHandle folder;
    std::string lastName;
    bool exists = false;
    struct stat info {};
};

// Follows `name` as the kernel would, holding every link met, in its
// folders and at its end, to the rule for links in shared folders, and at
// most kMaxLinkHops links in all ("Too many levels of symbolic links"). A
// link at the end may name a file that does not exist yet. Calls
// fail(errno) when the name cannot be followed.
template <typename Fail>
ResolvedName resolveName(const std::string& name, Fail&& fail)
{
    if (name.empty())
        fail(ENOENT);
    // The system's limit for a whole name, which following it in parts
    // would not meet.
    if (name.size() >= PATH_MAX)
        fail(ENAMETOOLONG);
    ResolvedName resolved;
    std::string path = name;
    int hops = 0;
    // The folder of the link being followed: a relative link is read from it.
    FileHandle linkFolder;
    int anchor = AT_FDCWD;
    for (;;) {
        auto [folderPart, lastName] = splitLastName(path);
        resolved.folder = openFolder(anchor, folderPart, hops, fail);
        if (lastName.empty() || lastName == "." || lastName == "..")
            fail(EISDIR);
        resolved.lastName = std::move(lastName);
        if (::fstatat(resolved.folder.get(), resolved.lastName.c_str(), &resolved.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                fail(errno);
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode)) {
            resolved.exists = true;
            return resolved;
        }
        if (++hops > kMaxLinkHops)
            fail(ELOOP);
        if (!mayFollowLink(resolved.folder.get(), resolved.info))
            fail(EACCES);
        path = readLink(resolved.folder.get(), resolved.lastName, resolved.info, fail);
        linkFolder = std::move(resolved.folder);
        anchor = linkFolder.get();
    }
}

// Where a source is: a name of the process's descriptors stays a name, for
// the kernel to reopen (what it holds, a pipe or a file without a name, no
// path names); any other is resolved through resolveName, once.
struct FoundSource {
    std::optional<ResolvedName> resolved;
    struct stat info {};
};

// Finds the source `name` without opening it. Throws EFOpenError.
FoundSource findSource(const std::string& name)
{
    const auto fail = [&](int errnum) { throwOpenError(name, errnum); };
    FoundSource found;
    if (const int fd = descriptorNamed(name); fd >= 0) {
        // A descriptor the caller did not open would be a file of this
        // program's own by the time it is read.
        if (::fcntl(fd, F_GETFD) < 0)
            fail(EBADF);
        if (::stat(name.c_str(), &found.info) != 0)
            fail(errno);
        return found;
    }
    found.resolved = resolveName(name, fail);
    if (!found.resolved->exists)
        fail(ENOENT);
    found.info = found.resolved->info;
    return found;
}

// Opens a source found as `name` for reading, with `flags` besides. The
// result may be an invalid handle with errno set, for the caller to judge.
FileHandle openFound(const FoundSource& found, const std::string& name, int flags)
{
    if (!found.resolved)
        return FileHandle(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags));
    return FileHandle(::openat(found.resolved->folder.get(), found.resolved->lastName.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | flags));
}

} // namespace

void checkDescriptorNames(const std::string& source, const std::string& output)
{
    if (const int fd = descriptorNamed(source); fd >= 0 && ::fcntl(fd, F_GETFD) < 0)
        throwOpenError(source, EBADF);
    if (const int fd = descriptorNamed(output); fd >= 0 && ::fcntl(fd, F_GETFD) < 0)
        throwCreateError(output, EBADF);
}

bool namesStandardInput(const std::string& name)
{
    return descriptorNamed(name) == STDIN_FILENO;
}

OpenSource openSource(const std::string& name, bool streams, const Progress* progress)
{
    // Told by what the name stands for, without opening it: a FIFO's open
    // would wait for its writer. A regular file is opened without waiting
    // all the same, in case it was swapped for a FIFO meanwhile.
    const FoundSource found = findSource(name);
    struct stat info = found.info;
    const bool regular = S_ISREG(info.st_mode);
    if (S_ISDIR(info.st_mode))
        throwOpenError(name, EISDIR);
    if (!regular && !streams)
        throwOpenError(name, std::string("Not a regular file"));
    OpenSource source;
    source.stream = !regular;
    do {
        source.file = openFound(found, name, regular ? O_NONBLOCK : 0);
        // A FIFO waits for its writer; an interrupt may mean to stop.
        if (source.file.get() < 0 && errno == EINTR && progress != nullptr && progress->stopRequested())
            throw ECancelled();
    } while (source.file.get() < 0 && errno == EINTR);
    if (source.file.get() < 0)
        throwOpenError(name, errno);
    if (::fstat(source.file.get(), &info) != 0)
        throwOpenError(name, errno);
    if (S_ISDIR(info.st_mode))
        throwOpenError(name, EISDIR);
    if (regular != S_ISREG(info.st_mode))
        throwOpenError(name, std::string("Not a regular file"));
    source.opened = info;
    if (regular) {
        const int flags = ::fcntl(source.file.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(source.file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return source;
}

void rewind(int file, const std::string& name)
{
    if (::lseek(file, 0, SEEK_SET) != 0)
        throwOpenError(name, errno);
}

FileHandle openSourceFile(const std::string& name)
{
    return openSource(name, false).file;
}

std::size_t readSource(int file, char* into, std::size_t size, const std::string& name, const Progress* progress)
{
    for (;;) {
        const ssize_t got = ::read(file, into, size);
        // A source that never waits (a device) brings no interrupt to a
        // read: the request to stop is heard after every read.
        if (progress != nullptr && progress->stopRequested())
            throw ECancelled();
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throwOpenError(name, errno);
    }
}

std::size_t readSource(const OpenSource& source, char* into, std::size_t size, const std::string& name,
                       const Progress* progress)
{
    const std::size_t got = readSource(source.file.get(), into, size, name, progress);
    if (got == 0 && size != 0 && source.feedEnd != nullptr)
        source.feedEnd->throwIfCutShort();
    return got;
}

std::uint64_t readSourceAt(int file, char* into, std::uint64_t size, std::uint64_t offset, const std::string& name)
{
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(file, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwOpenError(name, errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

namespace {

template <typename Source>
std::string readStartOf(const Source& source, const std::string& name, std::size_t size, const Progress* progress)
{
    std::string start(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        const std::size_t got = readSource(source, start.data() + filled, size - filled, name, progress);
        if (got == 0)
            break;
        filled += got;
    }
    start.resize(filled);
    return start;
}

} // namespace

std::string readStart(int file, const std::string& name, std::size_t size, const Progress* progress)
{
    return readStartOf(file, name, size, progress);
}

std::string readStart(const OpenSource& source, const std::string& name, std::size_t size, const Progress* progress)
{
    return readStartOf(source, name, size, progress);
}

namespace {

// Reads bytes [from, to) of the file into `block` at the same place and
// returns how many came before the end of the file.
std::uint64_t readRange(int file, ByteBlock& block, std::uint64_t from, std::uint64_t to, const std::string& name,
                        ProgressMeter& meter)
{
    std::uint64_t done = from;
    while (done < to) {
        // In steps, so that the progress is told as it goes.
        const std::uint64_t chunk = std::min<std::uint64_t>(to - done, 16u << 20);
        const std::uint64_t got = readSourceAt(file, block.data() + done, chunk, done, name);
        done += got;
        meter.add(got);
        if (got < chunk)
            break;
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
    return readSourceFile(file.get(), name, progress, workers);
}

ByteBlock readSourceFile(int file, const std::string& name, Progress* progress, unsigned workers)
{
    for (int attempt = 1;; ++attempt) {
        struct stat before {};
        if (::fstat(file, &before) != 0)
            throwOpenError(name, errno);
        ByteBlock block(static_cast<std::uint64_t>(before.st_size));
        ProgressMeter meter(progress, Stage::Reading, block.size());

        // A large file is read in parts at once: copying it in and touching
        // fresh memory take every core.
        const std::uint64_t size = block.size();
        const unsigned readers = detail::workersFor(size, workers);
        std::vector<std::uint64_t> got(readers, 0);
        const auto boundary = [&](unsigned part) {
            return size / readers * part + (part == readers ? size % readers : 0);
        };
        detail::inParallel(readers, [&](unsigned worker) {
            got[worker] = readRange(file, block, boundary(worker), boundary(worker + 1), name, meter);
        });
        // What was read up to the first part that came short (the file
        // shrank).
        std::uint64_t done = 0;
        for (unsigned part = 0; part < readers; ++part) {
            done += got[part];
            if (got[part] < boundary(part + 1) - boundary(part))
                break;
        }
        block.truncate(done);
        // The size is only what the file announced: files under /proc and
        // /sys announce none, and a file may grow. It is read to its end.
        if (done == size)
            readToEnd(file, block, name, meter);
        // A file that changed while it was read gave parts of two contents:
        // it is read again, a few times at most.
        if (detail::changedSince(before, file, name)) {
            if (attempt < detail::kReadAttempts)
                continue;
            detail::throwChangedWhileRead(name);
        }
        meter.finish();
        return block;
    }
}

bool ReplacingFile::openDescriptorName()
{
    const int fd = descriptorNamed(m_name);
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
    ResolvedName resolved = resolveName(name, [this](int errnum) { failCreate(errnum); });
    m_folder = std::move(resolved.folder);
    m_lastName = std::move(resolved.lastName);
    const bool exists = resolved.exists;
    const struct stat& existing = resolved.info;
    if (exists && !mayReplace(m_folder.get(), existing))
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
    if (const std::optional<std::string> folder = unnamedFileFolder(m_name))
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
    const std::optional<std::string> folder = unnamedFileFolder(name);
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
