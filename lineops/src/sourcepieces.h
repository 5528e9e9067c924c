// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "lineops/progress.h"

#include <cstdint>
#include <string>

struct stat;

namespace lineops::detail {

// Whether two looks at a file saw the same content: same size, same time
// of the last change.
bool sameVersion(const struct stat& a, const struct stat& b);

// Cuts a source into pieces of whole lines, read one after another, each
// into a block of its reader's: at most the block's size and `maxLines`
// lines, unless a single line is longer, for which the block grows. Cut
// only where the lines of the whole source end, so that the pieces' lines
// are the source's lines. One reader at a time.
class SourcePieces {
public:
    // No limit of lines: each piece fills its block up to its last whole line.
    static constexpr std::uint64_t kAnyLines = UINT64_MAX;

    // A read that an interrupt ends asks `progress` (may be nullptr) whether
    // to stop (ECancelled) before it is tried again.
    // `start` holds the first bytes, already read from the file.
    SourcePieces(int file, const std::string& name, std::uint64_t maxLines, const Progress* progress = nullptr,
                 std::string start = {});

    // Reads the next piece into the start of `block` and returns its length;
    // 0 after the last. Throws EFOpenError when the source cannot be read.
    std::uint64_t next(ByteBlock& block);
    // The source bytes handed out so far.
    std::uint64_t consumed() const noexcept { return m_consumed; }

private:
    // Reads on into `block` after `filled` bytes; false at the end.
    bool readMore(ByteBlock& block, std::uint64_t& filled);

    int m_file;
    const std::string& m_name;
    std::uint64_t m_maxLines;
    const Progress* m_progress;
    // What the last cut left over, the start of the next piece.
    std::string m_carry;
    std::uint64_t m_consumed = 0;
    bool m_ended = false;
};

} // namespace lineops::detail
