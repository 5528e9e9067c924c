// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "parallel.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lineops::detail {

inline constexpr std::string_view kCountSeparator = ": ";

// Room for ": " and a count in decimal.
using CountTail = std::array<char, 24>;

// ": " and `count` in decimal, made in `room`.
inline std::string_view countTail(std::uint64_t count, CountTail& room)
{
    std::memcpy(room.data(), kCountSeparator.data(), kCountSeparator.size());
    const char* end = std::to_chars(room.data() + kCountSeparator.size(), room.data() + room.size(), count).ptr;
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

// Output gathered in a buffer of a few megabytes, written whenever it is
// full: the same memory stays in the cache, and the output never needs a copy
// of the source's size. It goes to the end of the file or, from a given
// offset on, to its own part of the file.
class OutputBuffer {
public:
    explicit OutputBuffer(ReplacingFile& file) : m_file(file) {}
    OutputBuffer(ReplacingFile& file, std::uint64_t offset) : m_file(file), m_positioned(true), m_offset(offset) {}

    void put(std::string_view bytes)
    {
        if (bytes.size() > kSize - m_used) {
            flush();
            if (bytes.size() > kSize) {
                send(bytes);
                return;
            }
        }
        if (!bytes.empty())
            std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }

    void flush()
    {
        send(std::string_view(m_buffer.data(), m_used));
        m_used = 0;
    }

private:
    // Reused instead of a block of the output's size (bench/HISTORY.md,
    // step 6: the words Sort Only peak 277 → 259 MB, system time halved).
    static constexpr std::size_t kSize = std::size_t(4) << 20;

    void send(std::string_view bytes)
    {
        if (m_positioned)
            m_file.writeAt(m_offset, bytes);
        else
            m_file.write(bytes);
        m_offset += bytes.size();
    }

    ReplacingFile& m_file;
    bool m_positioned = false;
    std::uint64_t m_offset = 0;
    ByteBlock m_buffer{kSize};
    std::size_t m_used = 0;
};

// Writes an output of `count` lines after `head`: `writeLines(from, to,
// out)` puts lines [from, to) into `out` and flushes it. With two workers
// and a file that can be written at offsets, both halves are written at
// once, the second from where `bytesBefore(middle)`, the bytes of the first
// half's lines, say it starts; `bytesBefore` is called before any line is
// written.
template <typename BytesBefore, typename WriteLines>
void writeInHalves(ReplacingFile& file, std::string_view head, std::uint64_t count, unsigned workers,
                   BytesBefore&& bytesBefore, WriteLines&& writeLines)
{
    if (workers < 2 || !file.canWriteAt()) {
        OutputBuffer out(file);
        out.put(head);
        writeLines(std::uint64_t(0), count, out);
        return;
    }
    const std::uint64_t middle = count / 2;
    const std::uint64_t secondStart = head.size() + bytesBefore(middle);
    inParallel(2, [&](unsigned worker) {
        if (worker == 0) {
            OutputBuffer out(file, 0);
            out.put(head);
            writeLines(std::uint64_t(0), middle, out);
        } else {
            OutputBuffer out(file, secondStart);
            writeLines(middle, count, out);
        }
    });
}

} // namespace lineops::detail
