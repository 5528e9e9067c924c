// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/partedfile.h"

namespace lineops::detail {

// Interleaves the chunks of all parts in one file and keeps, for each part, a list of where its
// chunks lie. read() sees only what write() has stored, so flush() must come first for the last
// records.
PartedFile::PartedFile(unsigned parts, const std::string& folder, std::size_t chunkBytes)
    : m_file(folder), m_chunkBytes(chunkBytes), m_waiting(parts), m_chunks(parts), m_bytes(parts, 0)
{
}

void PartedFile::write(unsigned part)
{
    std::string& waiting = m_waiting[part];
    if (waiting.empty())
        return;
    // The file's size before the append is the chunk's offset.
    m_chunks[part].push_back({m_file.size(), waiting.size()});
    m_bytes[part] += waiting.size();
    m_file.append(waiting);
    waiting.clear();
}

void PartedFile::flush()
{
    for (unsigned part = 0; part < parts(); ++part) {
        write(part);
        // clear() may keep the capacity; the swap gives it back.
        std::string().swap(m_waiting[part]);
    }
}

void PartedFile::read(unsigned part, std::string& out) const
{
    std::size_t filled = out.size();
    out.resize(filled + m_bytes[part]);
    for (const Chunk& at : m_chunks[part]) {
        m_file.readAt(at.offset, out.data() + filled, static_cast<std::size_t>(at.bytes));
        filled += static_cast<std::size_t>(at.bytes);
    }
}

} // namespace lineops::detail
