/*
 * Groups of equal lines, already in order, go to temporary files as binary records and come back
 * merged. A run is a byte range of such a file: writeRun() feeds a RunWriter, which appends at the
 * file's end, and a RunReader walks the range with offsets of its own, so several readers can
 * share one file. mergeRuns() keeps the readers in a heap and hands the sink those that stand at
 * the same group. Writer and reader share an unmarked layout, header, folded form, exact form,
 * then the lines with their lengths, so a change to one needs the other changed too.
 */
#include "runs.h"

#include "lineops/errors.h"
#include "lineops/progress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lineops::detail {

namespace {

[[noreturn]] void failTemporary(const std::string& folder, int errnum)
{
    throw EFCreateError("Cannot create a temporary file in \"" + fullPathForMessage(folder) + "\". " +
                        systemErrorText(errnum));
}

// A full folder is "Disk full" whatever the operation; other failures carry
// their own codes.
[[noreturn]] void failTemporaryWrite(int errnum)
{
    if (errnum == ENOSPC || errnum == EDQUOT || errnum == EFBIG)
        throw EInOutError(iocode::DiskFull);
    throw inOutErrorFromErrno(errnum);
}

constexpr std::size_t kWriteBuffer = std::size_t(1) << 20;

struct RecordHeader {
    KeyPrefix prefix;
    std::uint64_t count;
    std::uint64_t lineCount;
    std::uint64_t first;
    std::uint32_t foldedLength;
    std::uint32_t exactLength;
};
// The sum of the fields, not sizeof(RecordHeader), which may count padding: the fields are written
// one by one without gaps. After the prefix they take 32 bytes, at offsets 0, 8, 16, 24 and 28,
// which RunReader::next() repeats.
constexpr std::size_t kHeaderBytes = sizeof(KeyPrefix) + 8 + 8 + 8 + 4 + 4;

} // namespace

TemporaryFile::TemporaryFile(const std::string& folder)
{
    m_file = FileHandle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (m_file.get() >= 0)
        return;
    // These errors mean that the kernel or file system does not know O_TMPFILE, so the named file
    // is tried; others, such as a missing folder, would hit that as well and are reported at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        failTemporary(folder, errno);
    // Where the file system cannot make files without a name, a named one
    // loses its name at once.
    std::string pattern = folder + "/.brimsel-run-XXXXXX";
    m_file = FileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
    if (m_file.get() < 0)
        failTemporary(folder, errno);
    ::unlink(pattern.c_str());
}

void TemporaryFile::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Writing at m_size leaves the descriptor's own offset out of play. A call may take fewer
        // bytes than asked, so m_size grows by what was written and the loop goes on with the
        // rest.
        const ssize_t written = ::pwrite(m_file.get(), bytes.data(), std::min<std::size_t>(bytes.size(), 1u << 30),
                                         static_cast<off_t>(m_size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            failTemporaryWrite(errno);
        // Without this, a write that takes nothing and sets no error would repeat forever.
        if (written == 0)
            failTemporaryWrite(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        m_size += static_cast<std::uint64_t>(written);
    }
}

RunWriter::RunWriter(TemporaryFile& file) : m_file(file)
{
    m_buffer.reserve(kWriteBuffer);
    m_run.file = &file;
    // The run starts where the file ends now, so nothing else may append to the file until
    // finish(), or foreign bytes would fall inside the range.
    m_run.begin = m_run.end = file.size();
}

void RunWriter::put(const void* bytes, std::size_t size)
{
    if (m_buffer.size() + size > kWriteBuffer)
        flush();
    // Such a piece has just forced a flush, so the buffer is empty and writing past it keeps the
    // bytes in order.
    if (size > kWriteBuffer) {
        m_file.append(std::string_view(static_cast<const char*>(bytes), size));
        return;
    }
    m_buffer.append(static_cast<const char*>(bytes), size);
}

void RunWriter::flush()
{
    m_file.append(m_buffer);
    m_buffer.clear();
}

// Must be followed by exactly `lineCount` calls of line(): the reader finds the next header by
// counting lines. `count` is stored apart from it, as a group may stand for more lines than it
// carries.
void RunWriter::beginGroup(const KeyPrefix& prefix, std::string_view folded, std::string_view exact,
                           std::uint64_t count, std::uint64_t lineCount, std::uint64_t first)
{
    const RecordHeader header{
        prefix, count, lineCount, first, checkedLength(folded.size()), checkedLength(exact.size())};
    put(&header.prefix, sizeof header.prefix);
    put(&header.count, 8);
    put(&header.lineCount, 8);
    put(&header.first, 8);
    put(&header.foldedLength, 4);
    put(&header.exactLength, 4);
    put(folded.data(), folded.size());
    put(exact.data(), exact.size());
    ++m_run.groups;
}

void RunWriter::line(std::string_view line)
{
    const std::uint32_t length = checkedLength(line.size());
    put(&length, 4);
    put(line.data(), line.size());
}

Run RunWriter::finish()
{
    // The buffer has to reach the file first, since the run's end is taken from the file's size.
    flush();
    m_run.end = m_file.size();
    return m_run;
}

RunReader::RunReader(const Run& run, std::size_t bufferSize)
    : m_file(run.file->get()), m_position(run.begin), m_end(run.end)
{
    m_buffer.resize(bufferSize);
}

// Returns the next `size` bytes as a pointer into the buffer, good until the next take(), which
// may move or reallocate them. With a buffer of 100 bytes read up to 90, take(30) moves the last
// 10 to the front and reads up to 90 more.
const char* RunReader::take(std::size_t size)
{
    if (m_filled - m_at < size) {
        // What is left moves to the front; a record larger than the buffer
        // makes the buffer larger.
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_filled - m_at);
        m_filled -= m_at;
        m_at = 0;
        if (m_buffer.size() < size)
            m_buffer.resize(std::max(size, 2 * m_buffer.size()));
        while (m_filled < size) {
            // Bounded by the run's end as well as by the buffer's room, so that bytes of a
            // following run in the same file are not taken for this one's.
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - m_filled, m_end - m_position));
            // The buffer has room for `size` by now, so zero means that the run ends in the middle
            // of a record.
            if (wanted == 0)
                throw EInOutError(iocode::ReadBeyondEnd);
            const ssize_t got = ::pread(m_file, m_buffer.data() + m_filled, wanted, static_cast<off_t>(m_position));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw inOutErrorFromErrno(errno);
            if (got == 0)
                throw EInOutError(iocode::ReadBeyondEnd);
            m_filled += static_cast<std::size_t>(got);
            m_position += static_cast<std::uint64_t>(got);
        }
    }
    const char* bytes = m_buffer.data() + m_at;
    m_at += size;
    return bytes;
}

bool RunReader::next()
{
    // Lines the sink left unread are stepped over, or their bytes would be taken for a header.
    while (m_linesRead < m_lineCount)
        nextLine();
    if (m_at == m_filled && m_position == m_end)
        return false;
    const char* header = take(kHeaderBytes);
    // Copied out with memcpy because a record may start at any address in the buffer.
    std::memcpy(&m_prefix, header, sizeof m_prefix);
    std::memcpy(&m_count, header + sizeof m_prefix, 8);
    std::memcpy(&m_lineCount, header + sizeof m_prefix + 8, 8);
    std::memcpy(&m_first, header + sizeof m_prefix + 16, 8);
    std::uint32_t foldedLength = 0;
    std::memcpy(&foldedLength, header + sizeof m_prefix + 24, 4);
    std::uint32_t exactLength = 0;
    std::memcpy(&exactLength, header + sizeof m_prefix + 28, 4);
    // Both forms are copied, as later calls of take() overwrite the buffer while the merge still
    // compares them.
    m_folded.assign(take(foldedLength), foldedLength);
    m_exact.assign(take(exactLength), exactLength);
    m_linesRead = 0;
    return true;
}

// The view points into the buffer and lasts until the next read. The caller keeps count: a call
// beyond the group's lines would read the next header as a length.
std::string_view RunReader::nextLine()
{
    std::uint32_t length = 0;
    std::memcpy(&length, take(4), 4);
    ++m_linesRead;
    return {take(length), length};
}

Run writeRun(std::string_view text, std::uint64_t start, const GroupedLines& grouped, Duplicates policy,
             Equality equality, const LineCollation& collation, TemporaryFile& file)
{
    RunWriter writer(file);
    std::string storage;
    std::uint64_t entry = 0;
    for (std::size_t g = 0; g < grouped.groupSizes.size(); ++g) {
        const std::uint64_t size = grouped.groupSizes[g];
        // Under Ignored the grouping holds one entry for a group, otherwise one for each line.
        // Sizes 3 and 2 thus start at entries 0 and 1, or at 0 and 3, and `entry` advances by
        // lineCount to match.
        const std::uint64_t lineCount = policy == Duplicates::Ignored ? 1 : size;
        const auto lineOf = [&](std::uint64_t i) { return text.substr(grouped.offsets[i], grouped.lengths[i]); };
        // A group's first line in the source is its first under Ignored, its
        // last under Accepted.
        const std::uint64_t first = start + grouped.offsets[entry + lineCount - 1];
        // Left empty when equality does not ask for exact bytes, so that spellings with one folded
        // form compare equal in the merge.
        const std::string_view exact = equality == Equality::ExactBytes ? lineOf(entry) : std::string_view();
        writer.beginGroup(grouped.prefixes[g], collation.fold(lineOf(entry), storage), exact, size, lineCount, first);
        for (std::uint64_t i = 0; i < lineCount; ++i)
            writer.line(lineOf(entry + i));
        entry += lineCount;
    }
    return writer.finish();
}

// Each run must already be in the order of `greater`, with a group at most once: only the readers'
// current groups are compared, so a later repeat would reach the sink as a second group.
void mergeRuns(std::vector<RunReader>& readers, const LineCollation& collation, MergeSink& sink, ProgressMeter& meter)
{
    // A heap of the readers still holding groups, the least group on top;
    // readers at one group come off it together.
    const auto greater = [&](std::size_t a, std::size_t b) {
        const RunReader& x = readers[a];
        const RunReader& y = readers[b];
        // The prefixes settle most comparisons cheaply; the collation is asked only where the
        // stored bytes differ. The reader's index breaks ties, so equal groups come off in the
        // order of the readers.
        if (x.prefix() != y.prefix())
            return x.prefix() > y.prefix();
        if (x.folded() != y.folded())
            return collation.compareFolded(x.folded(), y.folded()) > 0;
        if (x.exact() != y.exact())
            return collation.compareExact(x.exact(), y.exact()) > 0;
        return a > b;
    };
    std::vector<std::size_t> heap;
    for (std::size_t r = 0; r < readers.size(); ++r) {
        if (readers[r].next())
            heap.push_back(r);
    }
    std::make_heap(heap.begin(), heap.end(), greater);

    std::vector<std::size_t> equalRuns;
    std::vector<RunReader*> equal;
    std::uint64_t unreported = 0;
    while (!heap.empty()) {
        equalRuns.clear();
        std::pop_heap(heap.begin(), heap.end(), greater);
        equalRuns.push_back(heap.back());
        heap.pop_back();
        const RunReader& least = readers[equalRuns.front()];
        while (!heap.empty() && readers[heap.front()].prefix() == least.prefix() &&
               readers[heap.front()].folded() == least.folded() && readers[heap.front()].exact() == least.exact()) {
            std::pop_heap(heap.begin(), heap.end(), greater);
            equalRuns.push_back(heap.back());
            heap.pop_back();
        }
        std::sort(equalRuns.begin(), equalRuns.end());
        equal.clear();
        for (const std::size_t r : equalRuns)
            equal.push_back(&readers[r]);
        // The sink reads the lines from the readers themselves, so it has to run before next()
        // moves them on.
        sink.group(equal);
        for (const std::size_t r : equalRuns) {
            if (readers[r].next()) {
                heap.push_back(r);
                std::push_heap(heap.begin(), heap.end(), greater);
            }
        }
        // Progress counts records taken from the runs, not groups put out: one group found in
        // three runs adds 3. Gathering some thousands keeps the shared counter out of the inner
        // loop.
        unreported += equalRuns.size();
        if (unreported >= 4096) {
            meter.add(unreported);
            unreported = 0;
        }
    }
    meter.add(unreported);
}

} // namespace lineops::detail
