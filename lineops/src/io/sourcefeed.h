// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/decompression.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "parallel/executor.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lineops::detail {

// One source as the feed takes it: opened already, with its first bytes
// (read from where it stood) in `start`; or, where the process may open
// too few files to hold them all at once, closed until its turn again.
struct FeedSource {
    std::string name;
    OpenSource opened;
    std::string start;
    // The file a source closed until its turn was (see openInTurn).
    struct Closed {
        dev_t device;
        ino_t inode;
    };
    std::optional<Closed> closedAs;
};

// Opens each of `names` and reads its first bytes, one after another, so
// that one that cannot be opened fails before any is read on. Beyond the
// first `keptOpen`, a regular file is closed again once its first bytes
// are read, and opened again in its turn (openInItsTurn).
std::vector<FeedSource> openInTurn(const std::vector<std::string>& names, bool streams, const Progress* progress,
                                   std::uint64_t keptOpen);

// Opens a source that was closed until its turn again, under the same
// rules, and reads its first bytes again: it must be the same file
// ("... was replaced while it was waiting to be read" otherwise).
void openInItsTurn(FeedSource& source, const Progress* progress);

// Why a feed's stream ended: told by the feed's thread before it closes the
// stream's writing end, asked by a read that meets that end
// (readSource of the stream's OpenSource, whose feedEnd this is).
class FeedEnd {
public:
    // The error of a source that ended the stream early.
    void cutShortBy(std::exception_ptr failure);
    // Throws that error, if there was one.
    void throwIfCutShort() const;

private:
    mutable std::mutex m_lock;
    std::exception_ptr m_failure;
};

// Several sources, or compressed ones, as one stream: a thread of its own
// reads them in their order (decompressing gzip, zstd, xz and bzip2 data, told by
// its first bytes, when `decompress` says so) and hands the text on through
// a pipe. Each source's lines stay its own: a line break goes between a
// source that ends without one and the next, and between a source that
// ends in CR and one that starts with LF. A UTF-8 mark at the start of a
// later source is no line's bytes and is left out; the first source's
// passes on. Among several sources a UTF-16 one is refused, since the
// stream has one encoding. Lines ended by NUL have no marks, and a NUL
// goes between a source that ends without one and the next.
//
// A source that fails to read or decompress, or a regular file that
// changed while it was read, ends the stream early; a read of the stream
// that meets that end (readSource of stream()) then throws the source's
// error, so that no output is made from what came before it. The error
// stays with this feed: each feed's reader hears its own feed's failure.
class SourceFeed {
public:
    // A zstd, xz or bzip2 source whose decompressor needs more than `decoderMemory`
    // fails naming it.
    SourceFeed(std::vector<FeedSource> sources, bool decompress, std::uint64_t decoderMemory, LineEnds lineEnds);
    SourceFeed(const SourceFeed&) = delete;
    SourceFeed& operator=(const SourceFeed&) = delete;
    // Stops the thread, whether or not the stream was read to its end.
    ~SourceFeed();

    // The stream's reading end, with this feed's end to ask at its end.
    const OpenSource& stream() const noexcept { return m_stream; }

private:
    void feed() noexcept;
    void feedAll();

    std::vector<FeedSource> m_sources;
    bool m_decompress;
    std::uint64_t m_decoderMemory;
    LineEnds m_lineEnds;
    OpenSource m_stream;
    FileHandle m_writeEnd;
    // Written once to wake the thread from waiting for a source to stop.
    FileHandle m_stopRead;
    FileHandle m_stopWrite;
    FeedEnd m_end;
    std::optional<Background> m_feeder;
};

// Several plain regular files read into one block as the feed would join
// them (by up to `workers` threads, each file's bytes straight into their
// place), when their sizes together are at most `most` bytes; nullopt
// otherwise, or where a file was cut meanwhile. The files are read by
// position: each stays where its first bytes left it. Throws EFOpenError
// where a file changed since it was opened.
std::optional<ByteBlock> readJoinedFiles(const std::vector<FeedSource>& sources, std::uint64_t most, unsigned workers,
                                         LineEnds lineEnds);

} // namespace lineops::detail
