// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/files.h"

#include "io/names.h"
#include "io/sourcefeed.h"
#include "io/wholeread.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "parallel/executor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Sources: opened once under the rules for links, read from where they
// stand, by position, or whole into one block.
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

// Where a source is: a name of the process's descriptors stays a name, for
// the kernel to reopen (what it holds, a pipe or a file without a name, no
// path names); any other is resolved through resolveName, once.
struct FoundSource {
    std::optional<detail::ResolvedName> resolved;
    struct stat info {};
};

// Finds the source `name` without opening it. Throws EFOpenError.
FoundSource findSource(const std::string& name)
{
    const auto fail = [&](int errnum) { throwOpenError(name, errnum); };
    FoundSource found;
    if (const int fd = detail::descriptorNamed(name); fd >= 0) {
        // A descriptor the caller did not open would be a file of this
        // program's own by the time it is read.
        if (::fcntl(fd, F_GETFD) < 0)
            fail(EBADF);
        if (::stat(name.c_str(), &found.info) != 0)
            fail(errno);
        return found;
    }
    found.resolved = detail::resolveName(name, fail);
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
    if (const int fd = detail::descriptorNamed(source); fd >= 0 && ::fcntl(fd, F_GETFD) < 0)
        throwOpenError(source, EBADF);
    if (const int fd = detail::descriptorNamed(output); fd >= 0 && ::fcntl(fd, F_GETFD) < 0)
        throwCreateError(output, EBADF);
}

bool namesStandardInput(const std::string& name)
{
    return detail::descriptorNamed(name) == STDIN_FILENO;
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
    for (detail::WholeRead read(file, name, detail::WholeRead::Start::ByPosition);;) {
        const struct stat& before = read.begin();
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
        if (read.changed())
            continue;
        meter.finish();
        return block;
    }
}

} // namespace lineops
