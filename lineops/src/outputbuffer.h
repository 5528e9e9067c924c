#pragma once

#include "lineops/files.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace lineops::detail {

inline constexpr std::string_view kCountSeparator = ": ";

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

} // namespace lineops::detail
