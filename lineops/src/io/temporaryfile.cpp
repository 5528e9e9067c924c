// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/temporaryfile.h"

#include "lineops/errors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lineops::detail {

namespace {

[[noreturn]] void failTemporary(const std::string& folder, int errnum)
{
    throwTemporaryCreateError(folder, errnum);
}

// A full folder is "Disk full" whatever the operation; other failures say
// their codes' words. Either names the folder and the system's reason.
[[noreturn]] void failTemporaryWrite(const std::string& folder, int errnum)
{
    throw temporaryFileError(errnum, cannotWriteTemporary(folder));
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& folder) : m_folder(folder)
{
    m_file = FileHandle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (m_file.get() >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        failTemporary(folder, errno);
    // Where the file system cannot make files without a name, a named one
    // loses its name at once.
    std::string pattern = folder + "/.brimsel-run-XXXXXX";
    m_file = FileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
    if (m_file.get() < 0)
        failTemporary(folder, errno);
    ::unlink(pattern.c_str());
}

void TemporaryFile::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(m_file.get(), bytes.data(), std::min<std::size_t>(bytes.size(), 1u << 30),
                                         static_cast<off_t>(m_size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            failTemporaryWrite(m_folder, errno);
        if (written == 0)
            failTemporaryWrite(m_folder, ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        m_size += static_cast<std::uint64_t>(written);
    }
}

void TemporaryFile::readAt(std::uint64_t position, char* into, std::size_t size) const
{
    while (size > 0) {
        const ssize_t got = ::pread(m_file.get(), into, size, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw temporaryFileError(errno);
        if (got == 0)
            throw damagedTemporaryFile();
        into += got;
        size -= static_cast<std::size_t>(got);
        position += static_cast<std::uint64_t>(got);
    }
}

} // namespace lineops::detail
