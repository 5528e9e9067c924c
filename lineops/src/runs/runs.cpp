// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/runs.h"

#include "io/varint.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "parallel/kwaymerge.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lineops::detail {

namespace {

// Fast, and runs of words still shrink to some 60 % (bench/HISTORY.md,
// sitting 6: level 1 and 128 KB blocks made the runs faster too).
constexpr int kCompressionLevel = 1;

// Each thread that reads runs uncompresses with a context of its own, and
// reads a compressed block into a buffer of its own: one of each for every
// reader would cost a merge of a thousand runs 100 MB and 128 MB. A block
// is uncompressed as soon as it is read, so the readers of a thread never
// need the buffer at once.
struct BlockReading {
    struct ContextFree {
        void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, ContextFree> context{ZSTD_createDCtx()};
    std::string compressed;
};

BlockReading& blockReading()
{
    thread_local BlockReading reading;
    if (!reading.context)
        throw EOutOfMemory();
    return reading;
}

// How many decimal digits `value` is written with.
std::uint64_t decimalDigits(std::uint64_t value)
{
    std::uint64_t digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// A block that does not read back as it was written.
[[noreturn]] void failDamagedRun()
{
    throw damagedTemporaryFile();
}

// The flags byte of a record.
constexpr unsigned char kFoldedIsLine = 1;
constexpr unsigned char kExactIsLine = 2;
constexpr unsigned char kFirstKept = 4;

// A key prefix's bytes in key order.
void prefixBytes(const KeyPrefix& prefix, unsigned char* bytes)
{
    // The highest byte of each word goes first, so a word 0x6162000000000000 gives the bytes 61 62
    // and six zeros. That puts a short key's zeros at the end, where beginGroup can drop them.
    for (int w = 0; w < KeyPrefix::kBytes / 8; ++w) {
        for (int b = 0; b < 8; ++b)
            bytes[w * 8 + b] = static_cast<unsigned char>(prefix.words[w] >> (56 - 8 * b));
    }
}

KeyPrefix prefixOf(const unsigned char* bytes)
{
    // The inverse of prefixBytes: each step moves the word up one byte and puts the next byte in
    // at the bottom, so the first byte ends up highest.
    KeyPrefix prefix{};
    for (int w = 0; w < KeyPrefix::kBytes / 8; ++w) {
        for (int b = 0; b < 8; ++b)
            prefix.words[w] = (prefix.words[w] << 8) | bytes[w * 8 + b];
    }
    return prefix;
}

} // namespace

void RunWriter::ContextFree::operator()(ZSTD_CCtx* context) const noexcept
{
    ZSTD_freeCCtx(context);
}

RunWriter::RunWriter(TemporaryFile& file) : m_file(file), m_context(ZSTD_createCCtx())
{
    if (!m_context)
        throw EOutOfMemory();
    m_buffer.reserve(kRunBlockBytes);
    m_run.file = &file;
    // A run starts where the file now ends, so one file can hold several runs. Nothing else may
    // append to it until finish(), because a reader takes everything from begin to end as blocks
    // of this run.
    m_run.begin = m_run.end = file.size();
}

void RunWriter::put(const void* bytes, std::size_t size)
{
    const auto* from = static_cast<const char*>(bytes);
    while (size > 0) {
        // The buffer is flushed as soon as it is full, so there is always room here and each pass
        // moves at least one byte. With 131000 of 131072 bytes held, 100 more are split: 72 fill
        // this block and 28 begin the next. Records may therefore cross blocks anywhere.
        const std::size_t part = std::min(size, kRunBlockBytes - m_buffer.size());
        m_buffer.append(from, part);
        from += part;
        size -= part;
        if (m_buffer.size() == kRunBlockBytes)
            flush();
    }
}

void RunWriter::flush()
{
    // Nothing is gathered when the last record ended exactly at a block's end. An empty block
    // written then would make RunReader::next() see more file to read and look for a record that
    // is not there.
    if (m_buffer.empty())
        return;
    const std::size_t bound = ZSTD_compressBound(m_buffer.size());
    // The first 8 bytes are left for the two sizes, so that sizes and data go to the file in one
    // append.
    m_compressed.resize(8 + bound);
    const std::size_t compressed = ZSTD_compressCCtx(m_context.get(), m_compressed.data() + 8, bound, m_buffer.data(),
                                                     m_buffer.size(), kCompressionLevel);
    if (ZSTD_isError(compressed) != 0) {
        if (ZSTD_getErrorCode(compressed) == ZSTD_error_memory_allocation)
            throw EOutOfMemory();
        throw Error(std::string("Cannot compress a run: ") + ZSTD_getErrorName(compressed));
    }
    const auto sizes = std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(m_buffer.size()),
                                                    static_cast<std::uint32_t>(compressed)};
    std::memcpy(m_compressed.data(), sizes.data(), 8);
    // beginGroup noted the offset and the prefix; the block's place is known only now, and must be
    // taken before the append moves the file's end. A block that lies wholly inside one long
    // record has no group beginning in it and gets no sync point.
    if (m_synced) {
        m_sync.block = m_file.size();
        m_run.syncPoints.push_back(m_sync);
        m_synced = false;
    }
    m_file.append(std::string_view(m_compressed.data(), 8 + compressed));
    m_buffer.clear();
}

void RunWriter::putNumber(std::uint64_t value)
{
    char bytes[kMostVarintBytes];
    put(bytes, putVarint(value, bytes));
}

void RunWriter::beginGroup(const GroupHeader& header, std::string_view firstLine)
{
    const bool foldedIsLine = header.folded == firstLine;
    const unsigned char flags = (foldedIsLine ? kFoldedIsLine : 0) | (header.exactIsLine ? kExactIsLine : 0) |
                                (header.first != 0 ? kFirstKept : 0);
    unsigned char prefix[KeyPrefix::kBytes];
    prefixBytes(header.prefix, prefix);
    int end = KeyPrefix::kBytes;
    while (end > 0 && prefix[end - 1] == 0)
        --end;
    // The first group to begin in a block spells its prefix whole, so that
    // a reader may start there.
    int shared = 0;
    if (!m_synced) {
        m_synced = true;
        m_sync.offset = static_cast<std::uint32_t>(m_buffer.size());
        m_sync.prefix = header.prefix;
        m_sync.before = m_totals;
    } else {
        while (shared < end && prefix[shared] == m_lastPrefix[shared])
            ++shared;
    }
    const unsigned char lead[3] = {flags, static_cast<unsigned char>(shared), static_cast<unsigned char>(end - shared)};
    put(lead, sizeof lead);
    put(prefix + shared, static_cast<std::size_t>(end - shared));
    std::memcpy(m_lastPrefix, prefix, sizeof prefix);

    putNumber(header.count);
    putNumber(header.lineCount);
    if (header.first != 0)
        putNumber(header.first);
    if (!foldedIsLine) {
        putNumber(header.folded.size());
        put(header.folded.data(), header.folded.size());
    }
    line(firstLine);
    ++m_run.groups;
    m_totals.addGroup(header.count);
}

void RunWriter::line(std::string_view line)
{
    m_totals.addLine(line.size());
    putNumber(line.size());
    put(line.data(), line.size());
}

Run RunWriter::finish()
{
    // The last, partly filled block has to be in the file before its size is taken as the run's
    // end. The writer is not reset here, so each run needs a writer of its own. A run without
    // groups has begin equal to end.
    flush();
    m_run.end = m_file.size();
    return m_run;
}

// Nothing is read until the first next(). The reader keeps a pointer to the file but not to the
// Run, so the file must outlive it.
RunReader::RunReader(const Run& run) : m_file(run.file), m_position(run.begin), m_end(run.end) {}

RunReader::RunReader(const Run& run, const SyncPoint& from) : m_file(run.file), m_position(from.block), m_end(run.end)
{
    // The offset counts plain bytes, so the block must be uncompressed before the reader can be
    // placed in it.
    readBlock();
    if (from.offset > m_filled)
        failDamagedRun();
    m_at = from.offset;
}

void RunReader::readBlock()
{
    if (m_end - m_position < 8)
        failDamagedRun();
    std::array<std::uint32_t, 2> sizes{};
    m_file->readAt(m_position, reinterpret_cast<char*>(sizes.data()), 8);
    const auto [plain, compressed] = sizes;
    if (compressed > m_end - m_position - 8 || plain > kRunBlockBytes)
        failDamagedRun();
    BlockReading& reading = blockReading();
    reading.compressed.resize(compressed);
    m_file->readAt(m_position + 8, reading.compressed.data(), compressed);
    m_position += 8 + compressed;
    if (m_buffer.size() < m_filled + plain)
        m_buffer.resize(m_filled + plain);
    const std::size_t got = ZSTD_decompressDCtx(reading.context.get(), m_buffer.data() + m_filled, plain,
                                                reading.compressed.data(), compressed);
    if (ZSTD_isError(got) != 0 || got != plain)
        failDamagedRun();
    m_filled += plain;
}

const char* RunReader::take(std::size_t size)
{
    // With 5 bytes left and 8 wanted, the 5 move to the front and a full block makes 131077 held.
    // Moving and growing both disturb earlier bytes, so a pointer from take() holds only until the
    // next call.
    if (m_filled - m_at < size) {
        // What is left moves to the front, and blocks follow it until the
        // bytes are there; a record larger than a block makes the buffer
        // larger.
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_filled - m_at);
        m_filled -= m_at;
        m_at = 0;
        while (m_filled < size)
            readBlock();
    }
    const char* bytes = m_buffer.data() + m_at;
    m_at += size;
    return bytes;
}

std::uint64_t RunReader::takeNumber()
{
    std::uint64_t value = 0;
    if (!takeVarint([this]() -> int { return static_cast<unsigned char>(*take(1)); }, value))
        failDamagedRun();
    return value;
}

std::string_view RunReader::takeLine()
{
    const std::uint64_t length = takeNumber();
    ++m_linesTaken;
    return {take(static_cast<std::size_t>(length)), static_cast<std::size_t>(length)};
}

bool RunReader::next()
{
    // Lines the caller did not read must be passed, as the next record starts right after them.
    // Before the first group both counters are 0 and nothing is skipped.
    while (m_linesTaken < m_lineCount)
        takeLine();
    // Used-up bytes alone do not end the run: a record may end exactly with its block while more
    // blocks follow.
    if (m_at == m_filled && m_position == m_end)
        return false;
    const char* lead = take(3);
    // The three bytes are copied out before the next take(), which may move what `lead` points to.
    const auto flags = static_cast<unsigned char>(lead[0]);
    const auto shared = static_cast<unsigned char>(lead[1]);
    const auto own = static_cast<unsigned char>(lead[2]);
    // Checked before the copy, which would otherwise write beyond m_prefixBytes.
    if (shared + own > KeyPrefix::kBytes)
        failDamagedRun();
    // The first `shared` bytes are still those of the group before, so groups must be read one
    // after another from the run's start or a sync point.
    std::memcpy(m_prefixBytes + shared, take(own), own);
    std::memset(m_prefixBytes + shared + own, 0, KeyPrefix::kBytes - shared - own);
    m_prefix = prefixOf(m_prefixBytes);

    m_foldedIsLine = (flags & kFoldedIsLine) != 0;
    m_exactIsLine = (flags & kExactIsLine) != 0;
    m_count = takeNumber();
    m_lineCount = takeNumber();
    m_first = (flags & kFirstKept) != 0 ? takeNumber() : 0;
    if (!m_foldedIsLine) {
        const std::uint64_t length = takeNumber();
        m_folded.assign(take(static_cast<std::size_t>(length)), static_cast<std::size_t>(length));
    }
    m_linesTaken = 0;
    m_linesGiven = 0;
    const std::string_view line = takeLine();
    // Copied out of the buffer because folded() and exact() may refer to it while further lines
    // are read over the old bytes.
    m_firstLine.assign(line.data(), line.size());
    return true;
}

std::string_view RunReader::nextLine()
{
    // The first line comes from the copy and the others straight from the file. Asking for more
    // than lineCount() lines would read into the next record.
    return m_linesGiven++ == 0 ? std::string_view(m_firstLine) : takeLine();
}

Run writeRun(std::string_view text, std::uint64_t start, const GroupedLines& grouped, const RunRecords& records,
             LineCollation& collation, TemporaryFile& file)
{
    RunWriter writer(file);
    std::string storage;
    std::uint64_t entry = 0;
    const bool keepFirst = records.firstPlaces;
    for (std::size_t g = 0; g < grouped.groupSizes.size(); ++g) {
        const std::uint64_t size = grouped.groupSizes[g];
        const std::uint64_t lineCount = records.policy == Duplicates::Ignored ? 1 : size;
        const auto lineOf = [&](std::uint64_t i) { return text.substr(grouped.offsets[i], grouped.lengths[i]); };
        GroupHeader header;
        header.prefix = grouped.prefixes[g];
        header.folded = collation.fold(lineOf(entry), storage);
        header.exactIsLine = records.exactLines;
        header.count = size;
        header.lineCount = lineCount;
        // A group's first line in the source is its first under Ignored, its
        // last under Accepted.
        header.first = keepFirst ? start + grouped.offsets[entry + lineCount - 1] : 0;
        writer.beginGroup(header, lineOf(entry));
        for (std::uint64_t i = 1; i < lineCount; ++i)
            writer.line(lineOf(entry + i));
        entry += lineCount;
    }
    return writer.finish();
}

std::vector<KeyRange> rangesOf(std::span<const Run> runs, unsigned parts)
{
    std::vector<KeyPrefix> prefixes;
    for (const Run& run : runs) {
        for (const SyncPoint& sync : run.syncPoints)
            prefixes.push_back(sync.prefix);
    }
    // Equal prefixes are all kept, since each stands for a block and the ranges are to hold about
    // as many blocks each.
    std::sort(prefixes.begin(), prefixes.end());
    // A part is worth a thread, a reader of every run and a collation of
    // its own only with a few blocks to merge: a merge of tiny runs, made
    // by a tiny budget, goes whole.
    constexpr std::size_t kLeastBlocksPerPart = 4;
    // With 30 sync points and 8 parts asked for, 30 / 4 leaves 7. Fewer than 4 points leave 0, the
    // loop does not run, and one range open at both ends is returned.
    parts = static_cast<unsigned>(std::min<std::size_t>(parts, prefixes.size() / kLeastBlocksPerPart));
    // Bounds at even steps through the blocks, each above the one before
    // (no group lies below the least sync point: it is the first group of
    // its run).
    std::vector<KeyRange> ranges(1);
    for (unsigned part = 1; part < parts && !prefixes.empty(); ++part) {
        const KeyPrefix& bound = prefixes[prefixes.size() * part / parts];
        // A bound equal to the least prefix, or not above the last bound, would make an empty
        // range, so many blocks with one prefix lead to fewer ranges than parts.
        if (!(prefixes.front() < bound) || (ranges.back().lower && !(*ranges.back().lower < bound)))
            continue;
        // The bound closes one range and opens the next. Since `upper` is exclusive and `lower`
        // inclusive, no group is lost or merged twice.
        ranges.back().upper = bound;
        ranges.push_back({bound, std::nullopt});
    }
    return ranges;
}

void RecordTotals::addGroup(std::uint64_t count)
{
    ++groups;
    countDigits += decimalDigits(count);
}

RecordTotals totalsBelow(std::span<const Run> runs, const KeyPrefix& bound)
{
    RecordTotals totals;
    for (const Run& run : runs) {
        // A run's first group is its first sync point: a run without one
        // below the bound has no group below it.
        const auto after =
            std::lower_bound(run.syncPoints.begin(), run.syncPoints.end(), bound,
                             [](const SyncPoint& sync, const KeyPrefix& prefix) { return sync.prefix < prefix; });
        if (after == run.syncPoints.begin())
            continue;
        const SyncPoint& from = *(after - 1);
        totals += from.before;
        RunReader reader(run, from);
        while (reader.next() && reader.prefix() < bound) {
            totals.addGroup(reader.count());
            for (std::uint64_t i = 0; i < reader.lineCount(); ++i)
                totals.addLine(reader.nextLine().size());
        }
    }
    return totals;
}

std::vector<RunReader> readersFor(std::span<const Run> runs, const KeyRange& range)
{
    std::vector<RunReader> readers;
    readers.reserve(runs.size());
    for (const Run& run : runs) {
        // The groups before the last sync point below the range's lower
        // bound all lie below it too.
        const auto after =
            range.lower
                ? std::lower_bound(run.syncPoints.begin(), run.syncPoints.end(), *range.lower,
                                   [](const SyncPoint& sync, const KeyPrefix& bound) { return sync.prefix < bound; })
                : run.syncPoints.begin();
        // The sync point must lie strictly below the bound. With prefixes 10, 20, 20, 30 and a
        // lower bound of 20, the reader starts at 10, because groups with prefix 20 may already
        // begin later in that block.
        if (after == run.syncPoints.begin())
            readers.emplace_back(run);
        else
            readers.emplace_back(run, *(after - 1));
    }
    return readers;
}

void mergeRuns(std::vector<RunReader>& readers, LineCollation& collation, MergeSink& sink, ProgressMeter& meter,
               const KeyRange& range)
{
    // The whole key of each reader's group, made when its prefix ties with
    // another's (compareFolded's order, each key made once: a comparison
    // would make two each time).
    std::vector<std::string> keys(readers.size());
    std::vector<bool> keyed(readers.size(), false);
    const auto keyOf = [&](std::size_t r) -> const std::string& {
        if (!keyed[r]) {
            keys[r].clear();
            collation.appendSortKey(readers[r].folded(), keys[r]);
            keyed[r] = true;
        }
        return keys[r];
    };
    // A reader past the range is done; one below it reads on into it.
    const auto nextInRange = [&](std::size_t r) {
        RunReader& reader = readers[r];
        keyed[r] = false;
        while (reader.next()) {
            if (!range.below(reader.prefix()))
                return !range.past(reader.prefix());
        }
        return false;
    };
    // The readers still holding groups merged, those at one group taken
    // together, in run order.
    const bool byCodePoints = collation.ordersByCodePoints();
    const auto order = [&](std::size_t a, std::size_t b) -> int {
        const RunReader& x = readers[a];
        const RunReader& y = readers[b];
        if (const auto byPrefix = x.prefix() <=> y.prefix(); byPrefix != 0)
            return byPrefix < 0 ? -1 : 1;
        if (x.folded() != y.folded()) {
            if (byCodePoints) {
                const int byCode = collation.compareFolded(x.folded(), y.folded());
                return byCode != 0 ? byCode : a < b ? -1 : 1;
            }
            if (const int byPlaces = collation.orderByPlaces(x.folded(), y.folded()); byPlaces != 0)
                return byPlaces;
            const int byKey = keyOf(a).compare(keyOf(b));
            return byKey != 0 ? byKey : x.folded() < y.folded() ? -1 : 1;
        }
        if (x.exact() != y.exact()) {
            // Exact forms that differ are two groups, even where they
            // compare equal: the earlier run's first.
            const int byExact = collation.compareExact(x.exact(), y.exact());
            return byExact != 0 ? byExact : a < b ? -1 : 1;
        }
        return 0;
    };
    KWayMerge merge(readers.size(), order);
    merge.start(nextInRange);

    std::vector<std::size_t> equalRuns;
    std::vector<RunReader*> equal;
    std::uint64_t unreported = 0;
    while (!merge.empty()) {
        merge.takeEqual(equalRuns);
        equal.clear();
        for (const std::size_t r : equalRuns)
            equal.push_back(&readers[r]);
        sink.group(equal);
        merge.putBack(equalRuns, nextInRange);
        unreported += equalRuns.size();
        if (unreported >= ProgressMeter::kEntriesPerReport) {
            meter.add(unreported);
            unreported = 0;
        }
    }
    meter.add(unreported);
}

} // namespace lineops::detail
