// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/progress.h"
#include "parallel/executor.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lineops::detail {

// Cuts a file that can be read at offsets into pieces of whole lines, as
// SourcePieces does without a limit of lines, each piece read by all the
// workers of a team at once, a stretch each at its own offset. The copy
// from the page cache is shared out, and the bytes of each worker's
// stretch are in its own caches when it goes on to fold that stretch's
// lines. A line longer than a block grows it up to `mostBytes`; a longer
// one fails with EOutOfMemory. Reads from the file's start.
class StretchReader {
public:
    StretchReader(int file, const std::string& name, LineEnds lineEnds, std::uint64_t blockBytes,
                  std::uint64_t mostBytes, const Progress* progress = nullptr);

    // The next piece, empty after the last, valid until the next call.
    // Throws EFOpenError when the file cannot be read, ECancelled when
    // `progress` asks to stop.
    std::string_view next(Team& team);

private:
    // Reads on after the bytes held, into the rest of the block.
    void readMore(Team& team);

    int m_file;
    const std::string& m_name;
    LineEnds m_lineEnds;
    std::uint64_t m_mostBytes;
    const Progress* m_progress;
    ByteBlock m_block;
    // The block holds m_held bytes, of which the piece handed out last
    // took the first m_cut.
    std::uint64_t m_held = 0;
    std::uint64_t m_cut = 0;
    // Where the next byte is read from.
    std::uint64_t m_offset = 0;
    bool m_ended = false;
};

} // namespace lineops::detail
