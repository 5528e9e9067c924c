#include "sourcepieces.h"

#include "lineops/errors.h"
#include "lineops/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lineops::detail {

namespace {

// Reads come in steps of this size, so that what a cut leaves over for the
// next piece stays small.
constexpr std::uint64_t kReadStep = std::uint64_t(4) << 20;

} // namespace

bool sameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

SourcePieces::SourcePieces(int file, const std::string& name, std::uint64_t maxBytes, std::uint64_t maxLines)
    : m_file(file), m_name(name), m_maxLines(std::max<std::uint64_t>(maxLines, 1)),
      m_buffer(std::max<std::uint64_t>(maxBytes, 16))
{
}

bool SourcePieces::readMore()
{
    const std::uint64_t room = m_buffer.size() - m_filled;
    for (;;) {
        const ssize_t got = ::read(m_file, m_buffer.data() + m_filled, std::min(room, kReadStep));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwOpenError(m_name, errno);
        m_filled += static_cast<std::uint64_t>(got);
        m_ended = got == 0;
        return !m_ended;
    }
}

std::string_view SourcePieces::next()
{
    // What the last cut left over moves to the front.
    if (m_handedOut > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_handedOut, m_filled - m_handedOut);
        m_filled -= m_handedOut;
        m_handedOut = 0;
    }
    std::uint64_t lines = 0;
    std::uint64_t cut = 0;
    for (;;) {
        // Whole lines are counted up to where the bytes read so far tell
        // where each ends: a CR at the very end may still have its LF to come.
        const char* begin = m_buffer.data();
        const char* end = begin + m_filled;
        const char* p = begin + cut;
        while (p != end) {
            const char* lineEnd = findLineEnd(p, end);
            if (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end && !m_ended))
                break;
            p = skipLineBreak(lineEnd, end);
            cut = static_cast<std::uint64_t>(p - begin);
            if (++lines == m_maxLines)
                break;
        }
        if (lines == m_maxLines)
            break;
        if (m_ended) {
            cut = m_filled;
            break;
        }
        if (m_filled == m_buffer.size()) {
            if (cut > 0)
                break;
            // One line fills the buffer: it is read whole all the same.
            ByteBlock larger(2 * m_buffer.size());
            std::memcpy(larger.data(), m_buffer.data(), m_filled);
            m_buffer = std::move(larger);
        }
        readMore();
    }
    m_handedOut = cut;
    m_consumed += cut;
    return {m_buffer.data(), cut};
}

} // namespace lineops::detail
