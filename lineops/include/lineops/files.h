// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/filehandle.h"
#include "lineops/lines.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace lineops {

class Progress;

namespace detail {
class FeedEnd;
} // namespace detail

// A source opened once for the whole of an operation: a regular file is
// read by position (and again from its start when it changed while it was
// read, a few times at most; else it is refused), a stream (a pipe, a FIFO,
// a socket, a device) once, from where it stands.
struct OpenSource {
    FileHandle file;
    bool stream = false;
    // What the file was when it was opened, before any byte of it was read:
    // its size and the time of its last change tell a reader who reads it
    // once through whether it changed meanwhile.
    struct stat opened {};
    // For the stream of a feed (several or compressed sources read as one
    // by a thread of the program's own, io/sourcefeed.h): where the feed
    // tells why the stream ended. A read that meets the end asks it, and
    // throws the error of a source that cut the stream short.
    const detail::FeedEnd* feedEnd = nullptr;
};

// Opens the source `name` once. A regular file is always taken; with
// `streams`, so is a pipe, a FIFO, a socket or a character device (waiting
// for a FIFO's writer); anything else (a folder, or a stream without
// `streams`) is refused at once, so nothing can hang on it. Throws
// EFOpenError, and ECancelled when an interrupt ends the wait for a FIFO
// and `progress` (may be nullptr) asks to stop.
OpenSource openSource(const std::string& name, bool streams, const Progress* progress = nullptr);

// Moves a regular source opened as `name` back to its start, for a read
// from there. Throws EFOpenError.
void rewind(int file, const std::string& name);

// openSource(name, false).file: an existing regular file, for reading.
FileHandle openSourceFile(const std::string& name);

// Refuses a source or output that names one of the process's descriptors
// (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) that is
// not open: a program calls it before it opens any file of its own, which
// would otherwise take that number and receive the output. Throws
// EFOpenError for the source, EFCreateError for the output ("Bad file
// descriptor").
void checkDescriptorNames(const std::string& source, const std::string& output);

// Whether `name` is a name of the process's standard input (/dev/stdin,
// /dev/fd/0, /proc/self/fd/0), which can be read only once.
bool namesStandardInput(const std::string& name);

// Reads up to `size` bytes of the source `name` from where `file` stands;
// 0 at its end. After every read, and before one that an interrupt ended is
// tried again, `progress` (may be nullptr) is asked whether to stop
// (ECancelled), since a stream may wait long for its next bytes or never
// end. Throws EFOpenError when the source cannot be read.
std::size_t readSource(int file, char* into, std::size_t size, const std::string& name,
                       const Progress* progress = nullptr);
// The same for a source opened already; at the end of a feed's stream it
// throws the error that ended the stream early, if one did, so that nothing
// is made of a text cut short.
std::size_t readSource(const OpenSource& source, char* into, std::size_t size, const std::string& name,
                       const Progress* progress = nullptr);

// Reads up to `size` bytes of the source `name` at `offset`, fewer only at
// its end, wherever `file` stands. Throws EFOpenError when the source cannot
// be read.
std::uint64_t readSourceAt(int file, char* into, std::uint64_t size, std::uint64_t offset, const std::string& name);

// The first bytes of the source `name`, read from where `file` stands, up
// to `size`, fewer only at its end; as readSource reads them.
std::string readStart(int file, const std::string& name, std::size_t size, const Progress* progress = nullptr);
// The same for a source opened already, read as readSource(source) reads.
std::string readStart(const OpenSource& source, const std::string& name, std::size_t size,
                      const Progress* progress = nullptr);

// A block of bytes owned by one pointer; memory that cannot be had is
// reported as EOutOfMemory, never as a crash.
class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(std::uint64_t size);
    // A block of `size` bytes, or nullopt where the memory cannot be had:
    // for a caller that has another way without it.
    static std::optional<ByteBlock> ifAvailable(std::uint64_t size);
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock();

    char* data() noexcept { return m_data; }
    const char* data() const noexcept { return m_data; }
    std::uint64_t size() const noexcept { return m_size; }
    std::string_view view() const noexcept { return {m_data, m_size}; }
    // Shrinks the visible size (never the allocation).
    void truncate(std::uint64_t size) noexcept;

private:
    char* m_data = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_size = 0;
};

// The whole source file in one block, read by up to `workers` threads; a
// file that changed while it was read is read again, a few times at most.
// Throws EFOpenError (also for a file that changed every time) or
// EOutOfMemory, and ECancelled when `progress` asks to stop.
ByteBlock readSourceFile(const std::string& name, Progress* progress = nullptr, unsigned workers = 2);
// The same for a regular file opened already as `name`, read from its start.
ByteBlock readSourceFile(int file, const std::string& name, Progress* progress = nullptr, unsigned workers = 2);

// How a failure of the output shows: the stream errors of Deduplicate and Sort
// Only (EFCreateError, EWriteError) or the coded I/O errors of Count Dupes.
enum class OutputErrors { Stream, Coded };

// Where a ReplacingFile counts the lines it writes, as it writes them: each
// byte `end` written is the end of one line, added to `*lines` (by any
// thread that writes). Nothing is counted where `lines` is nullptr.
struct WrittenLines {
    std::atomic<std::uint64_t>* lines = nullptr;
    char end = '\n';
};

// Replaces a file as a whole: the bytes go to a new file beside it, which is
// flushed to disk and then renamed over the target. The new file has no name
// until commit() (where the file system allows), so a program killed while
// writing leaves nothing behind. Until commit() the target keeps its former
// content; a ReplacingFile destroyed uncommitted removes its temporary file.
// A symbolic link has its target replaced, the target keeps its permission
// bits, and a target that is no regular file (a device, a FIFO) is written in
// place, since it cannot be replaced. A name of one of the process's open
// descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is
// written to that descriptor as a stream, as it was opened (appending
// where it appends); one that is not open fails ("Bad file descriptor").
// Every link of the name, in its folders as at its end, is followed only
// where the kernel's strictest rule would follow it for this user (not
// another user's link in a sticky folder that everybody may write:
// "Permission denied"), and at most 40 of them ("Too many levels of
// symbolic links"); an existing file or FIFO of another user in such a
// folder is not replaced either. Sources are opened under the same rules.
// The receiving folder is opened once and every later step works relative
// to it.
class ReplacingFile {
public:
    ReplacingFile(const std::string& name, OutputErrors errors, WrittenLines counted = {});
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Appends bytes to what was written so far.
    void write(std::string_view bytes);
    // Whether writeAt() can be used: the file is a new regular file, not a
    // device or FIFO written in place.
    bool canWriteAt() const noexcept { return !m_inPlace; }
    // Writes bytes at an offset; several threads may do so at once, at
    // different offsets. Not to be mixed with write().
    void writeAt(std::uint64_t offset, std::string_view bytes);
    void commit();

private:
    [[noreturn]] void failCreate(int errnum) const;
    [[noreturn]] void failReplacement(int errnum) const;
    [[noreturn]] void failWrite(int errnum) const;
    bool nameTemporary();
    void createNamedTemporary();
    bool openDescriptorName();

    std::string m_name;
    OutputErrors m_errors;
    WrittenLines m_counted;
    // The folder that receives the new file, and the name it gets there.
    FileHandle m_folder;
    std::string m_lastName;
    // Empty while the new content is in a file without a name; otherwise a
    // name in m_folder.
    std::string m_temporary;
    FileHandle m_file;
    // What write() appended to a new file so far.
    std::uint64_t m_appended = 0;
    bool m_inPlace = false;
    bool m_committed = false;
};

} // namespace lineops
