// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every reader of a source in pieces checks that it is what it was, as
// io/wholeread.h says.
#include "io/wholeread.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/progress.h"

#include <cstdint>
#include <string>

namespace lineops::detail {

// Where the last line of `bytes` whose end is known ends: after its LF, or
// after a CR that something other than an LF follows, or after its NUL when
// a NUL alone ends lines. A CR at the very end may still have its LF to
// come. 0 when no end is known.
std::uint64_t lastKnownBreakEnd(const char* bytes, std::uint64_t size, LineEnds lineEnds);

// Gives `block`, whose first `filled` bytes are one line as yet unended,
// twice the room, within `mostBytes`; throws EOutOfMemory when it has that
// much already, so that an endless line ends.
void growForLine(ByteBlock& block, std::uint64_t filled, std::uint64_t mostBytes);

// Cuts a source into pieces of whole lines (ended as `lineEnds` says), read one after another, each
// into a block of its reader's: at most the block's size and `maxLines`
// lines, unless a single line is longer, for which the block grows up to
// `mostBytes`; a line that needs more fails with EOutOfMemory, so that an
// endless line (a device that never sends a break) ends. Cut only where the
// lines of the whole source end, so that the pieces' lines are the source's
// lines. Every byte is looked at once for breaks, however a stream hands
// them out. One reader at a time.
class SourcePieces {
public:
    // No limit of lines: each piece fills its block up to its last whole line.
    static constexpr std::uint64_t kAnyLines = UINT64_MAX;

    // `progress` (may be nullptr) is asked after every read whether to stop
    // (ECancelled). `start` holds the first bytes, already read from the file.
    SourcePieces(int file, const std::string& name, LineEnds lineEnds, std::uint64_t maxLines, std::uint64_t mostBytes,
                 const Progress* progress = nullptr, std::string start = {});
    // The same for a source opened already, read as readSource(source)
    // reads it (a feed's stream tells what cut it short); `source` outlives
    // the pieces.
    SourcePieces(const OpenSource& source, const std::string& name, LineEnds lineEnds, std::uint64_t maxLines,
                 std::uint64_t mostBytes, const Progress* progress = nullptr, std::string start = {});

    // Reads the next piece into the start of `block` and returns its length;
    // 0 after the last. Throws EFOpenError when the source cannot be read.
    std::uint64_t next(ByteBlock& block);
    // The source bytes handed out so far.
    std::uint64_t consumed() const noexcept { return m_consumed; }
    // How many bytes the search for breaks has looked at so far: about one
    // look per byte, never a line searched again from its start.
    std::uint64_t searched() const noexcept { return m_searched; }

private:
    // Reads on into `block` after `filled` bytes; false at the end.
    bool readMore(ByteBlock& block, std::uint64_t& filled);

    int m_file;
    const OpenSource* m_source = nullptr;
    const std::string& m_name;
    LineEnds m_lineEnds;
    std::uint64_t m_maxLines;
    std::uint64_t m_mostBytes;
    const Progress* m_progress;
    // What the last cut left over, the start of the next piece.
    std::string m_carry;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_searched = 0;
    bool m_ended = false;
};

} // namespace lineops::detail
