// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/sourcefeed.h"

#include "io/sourcepieces.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "parallel/executor.h"

#include <algorithm>
#include <atomic>
#include <bzlib.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <lzma.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace lineops::detail {

namespace {

// What is read from a source, and decompressed, at a time; also the room
// asked for the pipe, so that one write fills it.
constexpr std::size_t kStep = std::size_t(1) << 20;

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kZstdMagic = "\x28\xB5\x2F\xFD";
constexpr std::string_view kXzMagic{"\xFD\x37\x7A\x58\x5A\x00", 6};
// A bzip2 stream: "BZh", its block size in hundreds of kilobytes as a
// digit, then the magic of its first block (the digits of pi) or, for an
// empty stream, of its end (those of the square root of pi).
constexpr std::string_view kBzip2Magic = "BZh";
constexpr std::string_view kBzip2BlockMagic = "\x31\x41\x59\x26\x53\x59";
constexpr std::string_view kBzip2EndMagic = "\x17\x72\x45\x38\x50\x90";

// Whether `start` begins a bzip2 stream: where fewer first bytes than the
// magic's are known (the source is that short), those that are must match.
bool isBzip2(std::string_view start)
{
    if (start.size() < kBzip2Magic.size() + 2 || !start.starts_with(kBzip2Magic) || start[3] < '1' || start[3] > '9')
        return false;
    const std::string_view magic = start.substr(4, kBzip2BlockMagic.size());
    return kBzip2BlockMagic.starts_with(magic) || kBzip2EndMagic.starts_with(magic);
}

// The errors that ended a feed's stream early, by the stream's descriptor:
// entered before the stream's writing end closes, so that a reader who met
// the end finds them; taken out before the reading end closes.
std::mutex failuresLock;
std::map<int, std::exception_ptr> failures;

// The consumer closed the stream, or asked the feed to stop: nothing more
// to do, and nothing to report.
struct FeedStopped {};

// One source's bytes as they come: its first bytes read already, then on
// from its descriptor. A stream is waited for together with the request to
// stop.
class RawReader {
public:
    RawReader(const FeedSource& source, int stop) : m_source(source), m_stop(stop) {}

    // Up to `size` bytes into `into`; 0 at the source's end.
    std::size_t read(char* into, std::size_t size)
    {
        if (m_startAt < m_source.start.size()) {
            const std::size_t n = std::min(size, m_source.start.size() - m_startAt);
            std::memcpy(into, m_source.start.data() + m_startAt, n);
            m_startAt += n;
            return n;
        }
        const int file = m_source.opened.file.get();
        if (m_source.opened.stream) {
            pollfd waits[2] = {{file, POLLIN, 0}, {m_stop, POLLIN, 0}};
            while (::poll(waits, 2, -1) < 0) {
                if (errno != EINTR)
                    throwOpenError(m_source.name, errno);
            }
            if (waits[1].revents != 0)
                throw FeedStopped();
        }
        return readSource(file, into, size, m_source.name);
    }

private:
    const FeedSource& m_source;
    int m_stop;
    std::size_t m_startAt = 0;
};

// Writes the sources' text on into a pipe.
class PipeWriter {
public:
    explicit PipeWriter(int stream) : m_stream(stream) {}

    void operator()(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t done = ::write(m_stream, bytes.data(), bytes.size());
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                throw FeedStopped();
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
    }

private:
    int m_stream;
};

// What goes between a source whose text ends in `last` and the next,
// which starts with `first`, so that each keeps its own lines: nothing
// where the text ends in a line end already, but an LF after a CR that an
// LF follows, since the two would be read as one break.
std::string_view lineEndBetween(char last, char first, const LineEnds& lineEnds)
{
    if (lineEnds.nul())
        return last == '\0' ? std::string_view() : std::string_view("\0", 1);
    if ((last != '\n' && last != '\r') || (last == '\r' && first == '\n'))
        return "\n";
    return {};
}

// Puts the sources' text together, one source after another, so that each
// source's lines stay its own (see SourceFeed).
class Joiner {
public:
    Joiner(std::function<void(std::string_view)> write, bool several, LineEnds lineEnds)
        : m_write(std::move(write)), m_several(several), m_lineEnds(lineEnds)
    {
    }

    void beginSource(const std::string& name, bool first)
    {
        m_name = &name;
        m_first = first;
        m_head.clear();
        m_atHead = true;
        m_sourceStart = true;
    }

    void put(std::string_view bytes)
    {
        if (m_atHead) {
            const std::size_t wanted = kUtf8Bom.size() - m_head.size();
            const std::size_t taken = std::min(wanted, bytes.size());
            m_head.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (m_head.size() < kUtf8Bom.size())
                return;
            passHead();
        }
        passOn(bytes);
    }

    void endSource()
    {
        if (m_atHead)
            passHead();
    }

private:
    // The first bytes of a source, once they are known: a mark, and the
    // break that keeps the last source's last line apart.
    void passHead()
    {
        m_atHead = false;
        std::string_view head = m_head;
        if (m_several && !m_lineEnds.nul() && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")))
            throwOpenError(*m_name, std::string("A UTF-16 source can only be worked alone"));
        // The first source's mark goes on in front of the text; it is no
        // line's bytes, so a source of a mark alone has no lines.
        if (const std::size_t mark = m_lineEnds.markBytes(head); mark != 0) {
            if (m_first)
                write(head.substr(0, mark));
            head.remove_prefix(mark);
        }
        passOn(head);
    }

    void passOn(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        if (std::exchange(m_sourceStart, false) && m_wroteAny) {
            if (const std::string_view end = lineEndBetween(m_last, bytes.front(), m_lineEnds); !end.empty())
                write(end);
        }
        write(bytes);
        m_last = bytes.back();
        m_wroteAny = true;
    }

    void write(std::string_view bytes) { m_write(bytes); }

    std::function<void(std::string_view)> m_write;
    bool m_several;
    LineEnds m_lineEnds;
    const std::string* m_name = nullptr;
    bool m_first = true;
    std::string m_head;
    bool m_atHead = true;
    bool m_sourceStart = true;
    bool m_wroteAny = false;
    char m_last = '\0';
};

[[noreturn]] void failCorrupt(const std::string& name, const char* format, const std::string& why)
{
    throwOpenError(name, std::string("The ") + format + " data is " + why);
}

void copyPlain(RawReader& in, Joiner& out)
{
    std::string buffer(kStep, '\0');
    while (const std::size_t got = in.read(buffer.data(), buffer.size()))
        out.put(std::string_view(buffer.data(), got));
}

bool allZero(const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    return std::all_of(at, at + size, [](unsigned char byte) { return byte == 0; });
}

// Every gzip member one after another, as gzip -dc reads them, and the
// zero bytes that tapes and some archivers pad the last one with.
void inflateGzip(RawReader& in, Joiner& out, const std::string& name)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw EOutOfMemory();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&z, inflateEnd);
    std::string input(kStep, '\0');
    std::string output(kStep, '\0');
    bool inMember = true;
    bool padding = false;
    for (;;) {
        if (z.avail_in == 0) {
            const std::size_t got = in.read(input.data(), input.size());
            if (got == 0)
                break;
            z.next_in = reinterpret_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(got);
        }
        if (!inMember && (padding || z.next_in[0] == 0)) {
            // Zeros to the end, and nothing else.
            if (!allZero(z.next_in, z.avail_in))
                failCorrupt(name, "gzip", "followed by bytes that are no gzip data");
            padding = true;
            z.avail_in = 0;
            continue;
        }
        if (!inMember) {
            // Another member must follow, whole.
            if (z.next_in[0] != 0x1F)
                failCorrupt(name, "gzip", "followed by bytes that are no gzip data");
            inflateReset(&z);
            inMember = true;
        }
        z.next_out = reinterpret_cast<Bytef*>(output.data());
        z.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        out.put(std::string_view(output.data(), output.size() - z.avail_out));
        if (result == Z_STREAM_END)
            inMember = false;
        else if (result == Z_MEM_ERROR)
            throw EOutOfMemory();
        else if (result != Z_OK && result != Z_BUF_ERROR)
            failCorrupt(name, "gzip", std::string("corrupt (") + (z.msg != nullptr ? z.msg : "inflate failed") + ")");
    }
    if (inMember)
        failCorrupt(name, "gzip", "cut short");
}

// What a decompressor that would need more than `memory` says.
[[noreturn]] void failMemory(const std::string& name, const char* format, std::uint64_t memory)
{
    throwOpenError(name, std::string("The ") + format + " data needs more memory to decompress than the " +
                             std::to_string((memory + (1u << 19)) >> 20) + " MiB the budget gives it");
}

// Every zstd frame one after another, each within `memory` (the window a
// frame asks for is refused beyond it).
void decompressZstd(RawReader& in, Joiner& out, const std::string& name, std::uint64_t memory)
{
    const std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context)
        throw EOutOfMemory();
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    int windowLog = bounds.lowerBound;
    while (windowLog < bounds.upperBound && (std::uint64_t(1) << (windowLog + 1)) <= memory)
        ++windowLog;
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, windowLog);
    std::string input(kStep, '\0');
    std::string output(kStep, '\0');
    std::size_t pending = 0;
    while (const std::size_t got = in.read(input.data(), input.size())) {
        ZSTD_inBuffer from{input.data(), got, 0};
        // On until the input is taken and the output has room left: a
        // full output may hold back more of a frame.
        for (;;) {
            ZSTD_outBuffer to{output.data(), output.size(), 0};
            pending = ZSTD_decompressStream(context.get(), &to, &from);
            if (ZSTD_isError(pending) && ZSTD_getErrorCode(pending) == ZSTD_error_frameParameter_windowTooLarge)
                failMemory(name, "zstd", memory);
            if (ZSTD_isError(pending))
                failCorrupt(name, "zstd", std::string("corrupt (") + ZSTD_getErrorName(pending) + ")");
            out.put(std::string_view(output.data(), to.pos));
            if (from.pos == from.size && to.pos < to.size)
                break;
        }
    }
    if (pending != 0)
        failCorrupt(name, "zstd", "cut short");
}

// Every xz stream one after another, within `memory`.
void decompressXz(RawReader& in, Joiner& out, const std::string& name, std::uint64_t memory)
{
    lzma_stream x = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&x, std::max<std::uint64_t>(memory, 1), LZMA_CONCATENATED) != LZMA_OK)
        throw EOutOfMemory();
    const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> owner(&x, lzma_end);
    std::string input(kStep, '\0');
    std::string output(kStep, '\0');
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (x.avail_in == 0 && action == LZMA_RUN) {
            const std::size_t got = in.read(input.data(), input.size());
            x.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
            x.avail_in = got;
            if (got == 0)
                action = LZMA_FINISH;
        }
        x.next_out = reinterpret_cast<std::uint8_t*>(output.data());
        x.avail_out = output.size();
        const lzma_ret result = lzma_code(&x, action);
        out.put(std::string_view(output.data(), output.size() - x.avail_out));
        if (result == LZMA_STREAM_END)
            return;
        if (result == LZMA_MEM_ERROR)
            throw EOutOfMemory();
        if (result == LZMA_MEMLIMIT_ERROR)
            failMemory(name, "xz", memory);
        if (result == LZMA_BUF_ERROR && action == LZMA_FINISH)
            failCorrupt(name, "xz", "cut short");
        if (result != LZMA_OK && result != LZMA_BUF_ERROR)
            failCorrupt(name, "xz",
                        result == LZMA_DATA_ERROR || result == LZMA_FORMAT_ERROR ? "corrupt" : "unreadable");
    }
}

// What libbz2 takes to decompress a stream of the largest blocks (900 kB):
// 100 kB and four times the block size, or in its small mode two and a
// half times.
constexpr std::uint64_t kBzip2Bytes = 100'000 + 4 * 900'000;
constexpr std::uint64_t kBzip2SmallBytes = 100'000 + 9 * 900'000 / 4;

// Every bzip2 stream one after another, as bzip2 -dc reads them, and zero
// bytes padding the last one, each stream within `memory`.
void decompressBzip2(RawReader& in, Joiner& out, const std::string& name, std::uint64_t memory)
{
    if (memory < kBzip2SmallBytes)
        failMemory(name, "bzip2", memory);
    const int small = memory < kBzip2Bytes ? 1 : 0;
    struct Decoder {
        bz_stream stream{};
        bool open = false;
        ~Decoder()
        {
            if (open)
                BZ2_bzDecompressEnd(&stream);
        }
    } decoder;
    std::string input(kStep, '\0');
    std::string output(kStep, '\0');
    char* next = input.data();
    std::size_t pending = 0;
    bool padding = false;
    bool outputFull = false;
    for (;;) {
        // A decoder that filled the output may hold more of it back.
        if (pending == 0 && !(decoder.open && outputFull)) {
            pending = in.read(input.data(), input.size());
            next = input.data();
            if (pending == 0)
                break;
        }
        if (!decoder.open && (padding || *next == '\0')) {
            if (!allZero(next, pending))
                failCorrupt(name, "bzip2", "followed by bytes that are no bzip2 data");
            padding = true;
            pending = 0;
            continue;
        }
        if (!decoder.open) {
            decoder.stream = bz_stream{};
            const int begun = BZ2_bzDecompressInit(&decoder.stream, 0, small);
            if (begun == BZ_MEM_ERROR)
                throw EOutOfMemory();
            if (begun != BZ_OK)
                failCorrupt(name, "bzip2", "unreadable");
            decoder.open = true;
        }
        decoder.stream.next_in = next;
        decoder.stream.avail_in = static_cast<unsigned>(pending);
        decoder.stream.next_out = output.data();
        decoder.stream.avail_out = static_cast<unsigned>(output.size());
        const int result = BZ2_bzDecompress(&decoder.stream);
        next = decoder.stream.next_in;
        pending = decoder.stream.avail_in;
        outputFull = decoder.stream.avail_out == 0;
        out.put(std::string_view(output.data(), output.size() - decoder.stream.avail_out));
        if (result == BZ_STREAM_END) {
            BZ2_bzDecompressEnd(&decoder.stream);
            decoder.open = false;
        } else if (result == BZ_MEM_ERROR) {
            throw EOutOfMemory();
        } else if (result == BZ_DATA_ERROR_MAGIC) {
            failCorrupt(name, "bzip2", "followed by bytes that are no bzip2 data");
        } else if (result != BZ_OK) {
            failCorrupt(name, "bzip2", "corrupt");
        }
    }
    if (decoder.open)
        failCorrupt(name, "bzip2", "cut short");
}

} // namespace

std::vector<FeedSource> openInTurn(const std::vector<std::string>& names, bool streams, const Progress* progress,
                                   std::uint64_t keptOpen)
{
    std::vector<FeedSource> opened;
    opened.reserve(names.size());
    for (const std::string& name : names) {
        FeedSource& source = opened.emplace_back(FeedSource{name, openSource(name, streams, progress), {}, {}});
        source.start = readStart(source.opened.file.get(), name, kMagicBytes, progress);
        struct stat info {};
        if (opened.size() > keptOpen && !source.opened.stream && ::fstat(source.opened.file.get(), &info) == 0) {
            source.closedAs = FeedSource::Closed{info.st_dev, info.st_ino};
            source.opened.file = FileHandle();
        }
    }
    return opened;
}

void openInItsTurn(FeedSource& source, const Progress* progress)
{
    // Only regular files are closed until their turn. What the file was at
    // its first opening stays the look it is checked against once read, so
    // a change while it waited is caught as one while it was read.
    const struct stat firstLook = source.opened.opened;
    source.opened = openSource(source.name, false, progress);
    source.opened.opened = firstLook;
    struct stat info {};
    if (::fstat(source.opened.file.get(), &info) != 0 || info.st_dev != source.closedAs->device ||
        info.st_ino != source.closedAs->inode)
        throwOpenError(source.name, std::string("The file was replaced while it was waiting to be read"));
    source.start = readStart(source.opened.file.get(), source.name, kMagicBytes, progress);
    source.closedAs.reset();
}

bool isCompressed(std::string_view start)
{
    return start.starts_with(kGzipMagic) || start.starts_with(kZstdMagic) || start.starts_with(kXzMagic) ||
           isBzip2(start);
}

SourceFeed::SourceFeed(std::vector<FeedSource> sources, bool decompress, std::uint64_t decoderMemory, LineEnds lineEnds)
    : m_sources(std::move(sources)), m_decompress(decompress), m_decoderMemory(decoderMemory), m_lineEnds(lineEnds)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwOpenError(m_sources.front().name, errno);
    m_stream.file = FileHandle(ends[0]);
    m_stream.stream = true;
    m_writeEnd = FileHandle(ends[1]);
    // Fewer and larger hand-overs; the system may give less.
    ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kStep));
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwOpenError(m_sources.front().name, errno);
    m_stopRead = FileHandle(ends[0]);
    m_stopWrite = FileHandle(ends[1]);
    m_feeder.emplace([this] { feed(); });
}

SourceFeed::~SourceFeed()
{
    {
        const std::lock_guard lock(failuresLock);
        failures.erase(m_stream.file.get());
        m_stopping = true;
    }
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(m_stopWrite.get(), &stop, 1);
    // A write into the stream now fails (EPIPE) instead of waiting.
    m_stream.file = FileHandle();
    m_feeder.reset();
}

void SourceFeed::feed() noexcept
{
    // The operation's thread hears the interrupts; a closed stream is a
    // write error here, not the end of the program.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        Joiner joiner(PipeWriter(m_writeEnd.get()), m_sources.size() > 1, m_lineEnds);
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            FeedSource& source = m_sources[i];
            if (source.closedAs)
                openInItsTurn(source, nullptr);
            RawReader reader(source, m_stopRead.get());
            joiner.beginSource(source.name, i == 0);
            const std::string_view start = source.start;
            if (m_decompress && start.starts_with(kGzipMagic))
                inflateGzip(reader, joiner, source.name);
            else if (m_decompress && start.starts_with(kZstdMagic))
                decompressZstd(reader, joiner, source.name, m_decoderMemory);
            else if (m_decompress && start.starts_with(kXzMagic))
                decompressXz(reader, joiner, source.name, m_decoderMemory);
            else if (m_decompress && isBzip2(start))
                decompressBzip2(reader, joiner, source.name, m_decoderMemory);
            else
                copyPlain(reader, joiner);
            joiner.endSource();
            // Read once: what came may be of two contents.
            checkUnchangedSinceOpened(source.opened, source.name);
            // Read: its descriptor may serve the next one.
            source.opened = OpenSource{};
        }
    } catch (const FeedStopped&) {
    } catch (...) {
        const std::lock_guard lock(failuresLock);
        if (!m_stopping)
            failures[m_stream.file.get()] = std::current_exception();
    }
    m_writeEnd = FileHandle();
}

std::optional<ByteBlock> readJoinedFiles(const std::vector<FeedSource>& sources, std::uint64_t most, unsigned workers,
                                         LineEnds lineEnds)
{
    // Where each file's bytes go in the block, by the joiner's rules, told
    // by its first bytes and the last byte of the one before: its mark left
    // out (the first source's stays in front), and the line end before it
    // that lineEndBetween asks for.
    struct Place {
        int file;
        std::uint64_t from;
        std::uint64_t to;
        std::uint64_t at;
    };
    std::uint64_t total = 0;
    std::vector<std::uint64_t> sizes;
    for (const FeedSource& source : sources) {
        struct stat info {};
        if (source.closedAs || source.opened.stream || ::fstat(source.opened.file.get(), &info) != 0)
            return std::nullopt;
        sizes.push_back(static_cast<std::uint64_t>(info.st_size));
        total += sizes.back() + 1;
    }
    if (total > most)
        return std::nullopt;
    std::vector<Place> places;
    std::vector<std::pair<std::uint64_t, char>> breaks;
    std::uint64_t filled = 0;
    bool wroteAny = false;
    char last = '\0';
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const FeedSource& source = sources[i];
        const int file = source.opened.file.get();
        const std::string_view head = std::string_view(source.start).substr(0, kUtf8Bom.size());
        if (sources.size() > 1 && !lineEnds.nul() && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")))
            throwOpenError(source.name, std::string("A UTF-16 source can only be worked alone"));
        const std::uint64_t from = lineEnds.markBytes(head);
        if (i == 0 && from > 0) {
            places.push_back({file, 0, from, 0});
            filled = from;
        }
        if (sizes[i] <= from)
            continue;
        char end = '\0';
        if (::pread(file, &end, 1, static_cast<off_t>(sizes[i] - 1)) != 1)
            return std::nullopt;
        const char first = source.start.size() > from ? source.start[from] : end;
        if (const std::string_view between = wroteAny ? lineEndBetween(last, first, lineEnds) : std::string_view();
            !between.empty())
            breaks.push_back({filled++, between.front()});
        places.push_back({file, from, sizes[i], filled});
        filled += sizes[i] - from;
        wroteAny = true;
        last = end;
    }
    ByteBlock block(filled);
    for (const auto& [at, end] : breaks)
        block.data()[at] = end;
    // The bytes in steps of 16 MB, each worker taking the next step.
    constexpr std::uint64_t kStepBytes = std::uint64_t(16) << 20;
    struct Step {
        std::size_t place;
        std::uint64_t from;
        std::uint64_t to;
    };
    std::vector<Step> steps;
    for (std::size_t p = 0; p < places.size(); ++p) {
        for (std::uint64_t from = places[p].from; from < places[p].to; from += kStepBytes)
            steps.push_back({p, from, std::min(places[p].to, from + kStepBytes)});
    }
    // Once one step finds a file changed, the steps left are passed over.
    std::atomic<bool> changed{false};
    forEachItem(workers, steps.size(), [&](std::size_t s) {
        if (changed)
            return;
        const Place& place = places[steps[s].place];
        for (std::uint64_t at = steps[s].from; at < steps[s].to;) {
            const ssize_t got = ::pread(place.file, block.data() + place.at + (at - place.from),
                                        static_cast<std::size_t>(steps[s].to - at), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A read error or a file cut meanwhile: the feed reads
                // them all instead, and tells what fails.
                changed = true;
                break;
            }
            at += static_cast<std::uint64_t>(got);
        }
    });
    if (changed)
        return std::nullopt;
    for (const FeedSource& source : sources)
        checkUnchangedSinceOpened(source.opened, source.name);
    return block;
}

void throwIfFeedFailed(int file)
{
    std::exception_ptr failure;
    {
        const std::lock_guard lock(failuresLock);
        const auto found = failures.find(file);
        if (found == failures.end())
            return;
        failure = found->second;
    }
    std::rethrow_exception(failure);
}

} // namespace lineops::detail
