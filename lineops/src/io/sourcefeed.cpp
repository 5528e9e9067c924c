// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/sourcefeed.h"

#include "io/decompression.h"
#include "io/sourcejoining.h"
#include "io/wholeread.h"
#include "lineops/errors.h"
#include "parallel/executor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lineops::detail {

namespace {

// The consumer closed the stream, or asked the feed to stop: nothing more
// to do, and nothing to report.
struct FeedStopped {};

// One source's bytes as they come: its first bytes read already, then on
// from its descriptor. A stream is waited for together with the request to
// stop.
class RawReader : public ByteReader {
public:
    RawReader(const FeedSource& source, int stop) : m_source(source), m_stop(stop) {}

    // Up to `size` bytes into `into`; 0 at the source's end.
    std::size_t read(char* into, std::size_t size) override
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

void copyPlain(ByteReader& in, Joiner& out)
{
    std::string buffer(kFeedStep, '\0');
    while (const std::size_t got = in.read(buffer.data(), buffer.size()))
        out.put(std::string_view(buffer.data(), got));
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

void FeedEnd::cutShortBy(std::exception_ptr failure)
{
    const std::lock_guard lock(m_lock);
    m_failure = std::move(failure);
}

void FeedEnd::throwIfCutShort() const
{
    std::exception_ptr failure;
    {
        const std::lock_guard lock(m_lock);
        failure = m_failure;
    }
    if (failure)
        std::rethrow_exception(failure);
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
    ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kFeedStep));
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwOpenError(m_sources.front().name, errno);
    m_stopRead = FileHandle(ends[0]);
    m_stopWrite = FileHandle(ends[1]);
    m_stream.feedEnd = &m_end;
    m_feeder.emplace([this] { feed(); });
}

SourceFeed::~SourceFeed()
{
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
        feedAll();
    } catch (const FeedStopped&) {
    } catch (...) {
        // Told before the writing end closes, so that the read that meets
        // the end hears it.
        m_end.cutShortBy(std::current_exception());
    }
    m_writeEnd = FileHandle();
}

void SourceFeed::feedAll()
{
    const PipeWriter pipe(m_writeEnd.get());
    Joiner joiner([&pipe](std::string_view bytes) { pipe(bytes); }, m_sources.size() > 1, m_lineEnds);
    const TextSink toJoiner = [&joiner](std::string_view bytes) { joiner.put(bytes); };
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        FeedSource& source = m_sources[i];
        if (source.closedAs)
            openInItsTurn(source, nullptr);
        RawReader reader(source, m_stopRead.get());
        joiner.beginSource(source.name, i == 0);
        if (!m_decompress || !decompress(source.start, reader, toJoiner, source.name, m_decoderMemory))
            copyPlain(reader, joiner);
        joiner.endSource();
        // Read once: what came may be of two contents.
        checkUnchangedSinceOpened(source.opened, source.name);
        // Read: its descriptor may serve the next one.
        source.opened = OpenSource{};
    }
}

} // namespace lineops::detail
