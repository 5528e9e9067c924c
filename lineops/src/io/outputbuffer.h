// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/aheadwriter.h"
#include "lineops/files.h"
#include "parallel/executor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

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

// Whether an output at the end of its file is written on a thread of its
// own while the next buffer fills: where one thread makes all of an output
// and another core is free for the kernel's copy.
enum class WriteAhead { No, Yes };

// Writing ahead where `workers` leave a core for it.
inline WriteAhead writeAheadFor(unsigned workers)
{
    return workers >= 2 ? WriteAhead::Yes : WriteAhead::No;
}

// Output gathered in a buffer of a few megabytes, written whenever it is
// full: the same memory stays in the cache, and the output never needs a copy
// of the source's size. It goes to the end of the file or, from a given
// offset on, to its own part of the file.
class OutputBuffer {
public:
    // Reused instead of a block of the output's size (bench/HISTORY.md,
    // step 6: the words Sort Only peak 277 → 259 MB, system time halved).
    static constexpr std::size_t kSize = std::size_t(4) << 20;

    explicit OutputBuffer(ReplacingFile& file, WriteAhead ahead = WriteAhead::No) : m_file(file)
    {
        if (ahead == WriteAhead::Yes) {
            m_spare = ByteBlock(kSize);
            m_ahead = std::make_unique<AheadWriter>(file);
        }
    }
    // From `offset` on, through a buffer of `size` bytes.
    OutputBuffer(ReplacingFile& file, std::uint64_t offset, std::size_t size = kSize)
        : m_file(file), m_positioned(true), m_offset(offset), m_size(size), m_buffer(size)
    {
    }

    void put(std::string_view bytes)
    {
        if (bytes.size() > m_size - m_used) {
            if (m_ahead)
                handAhead();
            else
                flush();
            if (bytes.size() > m_size) {
                // The caller's bytes are only valid here: written at once.
                if (m_ahead)
                    m_ahead->wait();
                send(bytes);
                return;
            }
        }
        if (!bytes.empty())
            std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }

    // Writes what is gathered; all that was put is in the file when it
    // returns.
    void flush()
    {
        if (m_ahead) {
            handAhead();
            m_ahead->wait();
            return;
        }
        send(std::string_view(m_buffer.data(), m_used));
        m_used = 0;
    }

private:
    // The full buffer to the writer, which is done with the other one once
    // it takes this.
    void handAhead()
    {
        m_ahead->write(std::string_view(m_buffer.data(), m_used));
        std::swap(m_buffer, m_spare);
        m_used = 0;
    }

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
    std::size_t m_size = kSize;
    ByteBlock m_buffer{kSize};
    std::size_t m_used = 0;
    // With WriteAhead::Yes: the buffer being written, and its writer (last,
    // so that it is done with both buffers before they go).
    ByteBlock m_spare;
    std::unique_ptr<AheadWriter> m_ahead;
};

// An output buffer that counts the bytes put through it.
class CountedOutput {
public:
    explicit CountedOutput(OutputBuffer& out) : m_out(out) {}
    void put(std::string_view bytes)
    {
        m_out.put(bytes);
        m_bytes += bytes.size();
    }
    std::uint64_t bytes() const noexcept { return m_bytes; }

private:
    OutputBuffer& m_out;
    std::uint64_t m_bytes = 0;
};

// Where an output of `count` lines is cut: into a part a worker where the
// file can be written at offsets, else into one part. Part p holds lines
// [bounds[p], bounds[p + 1]).
inline std::vector<std::uint64_t> outputParts(const ReplacingFile& file, std::uint64_t count, unsigned workers)
{
    const unsigned parts = file.canWriteAt() ? static_cast<unsigned>(std::clamp<std::uint64_t>(count, 1, workers)) : 1;
    std::vector<std::uint64_t> bounds(parts + 1, 0);
    for (unsigned part = 0; part < parts; ++part)
        bounds[part + 1] = count * (part + 1) / parts;
    return bounds;
}

// Writes an output after `head` in the parts `bounds` cuts it into (as
// outputParts gives them): `writeLines(part, from, to, out)` puts lines
// [from, to) into `out` and flushes it. Several parts are written at once,
// each from where the bytes of the parts before it end: `measure(part,
// from, to)` gives the bytes of part `part`'s lines. It is called for every
// part but the last, all at once, before any line is written. Each part
// is written through a buffer of `bufferBytes`.
template <typename Measure, typename WriteLines>
void writeInParts(ReplacingFile& file, std::string_view head, const std::vector<std::uint64_t>& bounds,
                  Measure&& measure, WriteLines&& writeLines, std::size_t bufferBytes = OutputBuffer::kSize)
{
    const auto parts = static_cast<unsigned>(bounds.size() - 1);
    if (parts < 2) {
        OutputBuffer out(file);
        out.put(head);
        writeLines(0u, bounds[0], bounds[1], out);
        return;
    }
    // The parts are measured at once: one after another, all workers but
    // one waited for the measuring (bench/HISTORY.md, step 40).
    std::vector<std::uint64_t> starts(parts, 0);
    inParallel(parts - 1, [&](unsigned part) { starts[part + 1] = measure(part, bounds[part], bounds[part + 1]); });
    starts[1] += head.size();
    for (unsigned part = 2; part < parts; ++part)
        starts[part] += starts[part - 1];
    inParallel(parts, [&](unsigned part) {
        OutputBuffer out(file, starts[part], bufferBytes);
        if (part == 0)
            out.put(head);
        writeLines(part, bounds[part], bounds[part + 1], out);
    });
}

} // namespace lineops::detail
