// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/temporaryfile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lineops::detail {

// Records parted by a number into parts of one unnamed temporary file.
// Each part fills a buffer of its own, written as one chunk of whole
// records once it holds `chunkBytes`, so that a part is read back by its
// chunks alone and the records of many parts take one file.
class PartedFile {
public:
    PartedFile(unsigned parts, const std::string& folder, std::size_t chunkBytes);

    unsigned parts() const noexcept { return static_cast<unsigned>(m_waiting.size()); }
    // Appends a record to `part`: put(buffer) writes it at the buffer's end.
    template <typename Put>
    void add(unsigned part, Put&& put)
    {
        std::string& waiting = m_waiting[part];
        put(waiting);
        if (waiting.size() >= m_chunkBytes)
            write(part);
    }
    // Writes what waits in memory, once every record is added, and gives
    // the buffers back.
    void flush();

    // The bytes of `part`, and of all parts, written so far.
    std::uint64_t bytes(unsigned part) const noexcept { return m_bytes[part]; }
    std::uint64_t bytes() const noexcept { return m_file.size(); }
    // Calls fn(chunk) for every chunk of `part`, in the order written.
    template <typename Fn>
    void forEachChunk(unsigned part, Fn&& fn) const
    {
        std::string chunk;
        for (const Chunk& at : m_chunks[part]) {
            chunk.resize(static_cast<std::size_t>(at.bytes));
            m_file.readAt(at.offset, chunk.data(), chunk.size());
            fn(std::string_view(chunk));
        }
    }
    // Appends the bytes of `part` to `out`.
    void read(unsigned part, std::string& out) const;

private:
    struct Chunk {
        std::uint64_t offset;
        std::uint64_t bytes;
    };
    void write(unsigned part);

    TemporaryFile m_file;
    std::size_t m_chunkBytes;
    std::vector<std::string> m_waiting;
    std::vector<std::vector<Chunk>> m_chunks;
    std::vector<std::uint64_t> m_bytes;
};

} // namespace lineops::detail
