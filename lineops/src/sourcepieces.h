#pragma once

#include "lineops/files.h"

#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace lineops::detail {

// Whether two looks at a file saw the same content: same size, same time
// of the last change.
bool sameVersion(const struct stat& a, const struct stat& b);

// Cuts a source into pieces of whole lines, read one after another: each at
// most `maxBytes` long and of at most `maxLines` lines, unless a single line
// is longer, which then makes a piece of its own. Cut only where the lines
// of the whole source end, so that the pieces' lines are the source's lines.
class SourcePieces {
public:
    SourcePieces(int file, const std::string& name, std::uint64_t maxBytes, std::uint64_t maxLines);

    // The next piece, valid until the next call; empty after the last.
    // Throws EFOpenError when the source cannot be read.
    std::string_view next();
    // The source bytes handed out so far.
    std::uint64_t consumed() const noexcept { return m_consumed; }

private:
    // Reads on into the buffer; false at the end of the source.
    bool readMore();

    int m_file;
    const std::string& m_name;
    std::uint64_t m_maxLines;
    ByteBlock m_buffer;
    std::uint64_t m_filled = 0;
    std::uint64_t m_handedOut = 0;
    std::uint64_t m_consumed = 0;
    bool m_ended = false;
};

} // namespace lineops::detail
