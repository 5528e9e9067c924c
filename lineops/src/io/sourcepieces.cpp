// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/sourcepieces.h"

#include "lineops/errors.h"
#include "lineops/lines.h"

#include <algorithm>
#include <cstring>

namespace lineops::detail {

namespace {

// Reads come in steps of this size, so that what a cut leaves over for the
// next piece stays small.
constexpr std::uint64_t kReadStep = std::uint64_t(4) << 20;

} // namespace

std::uint64_t lastKnownBreakEnd(const char* bytes, std::uint64_t size, LineEnds lineEnds)
{
    if (lineEnds.nul()) {
        const void* nul = ::memrchr(bytes, '\0', size);
        return nul != nullptr ? static_cast<std::uint64_t>(static_cast<const char*>(nul) - bytes) + 1 : 0;
    }
    for (std::uint64_t at = size; at > 0; --at) {
        const char c = bytes[at - 1];
        if (c == '\n' || (c == '\r' && at != size))
            return at;
    }
    return 0;
}

SourcePieces::SourcePieces(int file, const std::string& name, LineEnds lineEnds, std::uint64_t maxLines,
                           std::uint64_t mostBytes, const Progress* progress, std::string start)
    : m_file(file),
      m_name(name),
      m_lineEnds(lineEnds),
      m_maxLines(std::max<std::uint64_t>(maxLines, 1)),
      m_mostBytes(mostBytes),
      m_progress(progress),
      m_carry(std::move(start))
{
}

SourcePieces::SourcePieces(const OpenSource& source, const std::string& name, LineEnds lineEnds, std::uint64_t maxLines,
                           std::uint64_t mostBytes, const Progress* progress, std::string start)
    : SourcePieces(source.file.get(), name, lineEnds, maxLines, mostBytes, progress, std::move(start))
{
    m_source = &source;
}

bool SourcePieces::readMore(ByteBlock& block, std::uint64_t& filled)
{
    const std::uint64_t room = block.size() - filled;
    const std::size_t step = static_cast<std::size_t>(std::min(room, kReadStep));
    const std::size_t got = m_source != nullptr ? readSource(*m_source, block.data() + filled, step, m_name, m_progress)
                                                : readSource(m_file, block.data() + filled, step, m_name, m_progress);
    filled += got;
    m_ended = got == 0;
    return !m_ended;
}

void growForLine(ByteBlock& block, std::uint64_t filled, std::uint64_t mostBytes)
{
    if (block.size() >= mostBytes)
        throw EOutOfMemory();
    ByteBlock larger(std::min(2 * block.size(), std::max(mostBytes, block.size())));
    std::memcpy(larger.data(), block.data(), filled);
    block = std::move(larger);
}

std::uint64_t SourcePieces::next(ByteBlock& block)
{
    // What the last cut left over comes first.
    if (block.size() < m_carry.size() + 1)
        block = ByteBlock(2 * (m_carry.size() + 1));
    std::uint64_t filled = m_carry.size();
    if (filled > 0)
        std::memcpy(block.data(), m_carry.data(), m_carry.size());
    std::uint64_t lines = 0;
    std::uint64_t cut = 0;
    while (m_maxLines == kAnyLines) {
        // Without a limit of lines only a full block or the source's end
        // makes a cut, and only the last break before it matters.
        if (m_ended) {
            cut = filled;
            break;
        }
        if (filled == block.size()) {
            cut = lastKnownBreakEnd(block.data(), filled, m_lineEnds);
            m_searched += filled - cut;
            if (cut > 0)
                break;
            growForLine(block, filled, m_mostBytes);
        }
        readMore(block, filled);
    }
    // Where the search for the end of the line at `cut` goes on: the bytes
    // before it hold no break.
    std::uint64_t scanned = 0;
    while (m_maxLines != kAnyLines) {
        // Whole lines are counted up to where the bytes read so far tell
        // where each ends: a CR at the very end may still have its LF to come.
        const char* begin = block.data();
        const char* end = begin + filled;
        const char* p = begin + cut;
        while (p != end && lines < m_maxLines) {
            const char* from = std::max(p, begin + scanned);
            const char* lineEnd = m_lineEnds.find(from, end);
            m_searched += static_cast<std::uint64_t>(lineEnd - from);
            if (lineEnd == end || (m_lineEnds.mayGoOn(lineEnd, end) && !m_ended)) {
                scanned = static_cast<std::uint64_t>(lineEnd - begin);
                break;
            }
            p = m_lineEnds.skip(lineEnd, end);
            cut = static_cast<std::uint64_t>(p - begin);
            ++lines;
        }
        if (lines == m_maxLines)
            break;
        if (m_ended) {
            cut = filled;
            break;
        }
        if (filled == block.size()) {
            if (cut > 0)
                break;
            // One line fills the block: it is read whole all the same.
            growForLine(block, filled, m_mostBytes);
        }
        readMore(block, filled);
    }
    m_carry.assign(block.data() + cut, filled - cut);
    m_consumed += cut;
    return cut;
}

} // namespace lineops::detail
