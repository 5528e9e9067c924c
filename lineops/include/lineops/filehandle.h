// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace lineops {

// A file descriptor that closes itself.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : m_fd(fd) {}
    FileHandle(FileHandle&& other) noexcept : m_fd(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    // Two copies would each close the same number, the second perhaps hitting a file opened since.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // Only lends the number; the handle still owns it.
    int get() const noexcept { return m_fd; }
    int release() noexcept;

private:
    // -1, never a valid descriptor, marks an empty handle.
    int m_fd = -1;
};

} // namespace lineops
