// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/filehandle.h"

#include <unistd.h>

namespace lineops {

// Owns one descriptor, with a negative value for none: a move closes what the target held and
// empties the source, so nothing is closed twice.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its dead number.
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

} // namespace lineops
