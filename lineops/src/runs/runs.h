// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/linegrouping.h"
#include "io/temporaryfile.h"
#include "lineops/files.h"
#include "lineops/options.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <zstd.h>
#include <zstd_errors.h>

namespace lineops::detail {

// Runs are written in blocks of this many bytes, each compressed alone; a
// reader holds a block and a half of plain bytes, and each thread that
// reads runs one compressed block for all its readers.
constexpr std::size_t kRunBlockBytes = std::size_t(128) << 10;
constexpr std::size_t kRunReaderBytes = 3 * kRunBlockBytes / 2;
// A merge is cut into parts, one a worker; each part reads every run of
// the merge and, but for the first, writes through a buffer of this size.
constexpr std::size_t kMergePartBytes = std::size_t(1) << 20;

// Sums over records of a run, kept as they are written.
struct RecordTotals {
    std::uint64_t groups = 0;
    std::uint64_t countDigits = 0;
    std::uint64_t lines = 0;
    std::uint64_t lineBytes = 0;

    // A group begins, of so many lines in the source.
    void addGroup(std::uint64_t count);
    void addLine(std::size_t bytes)
    {
        ++lines;
        lineBytes += bytes;
    }
    RecordTotals& operator+=(const RecordTotals& other)
    {
        groups += other.groups;
        countDigits += other.countDigits;
        lines += other.lines;
        lineBytes += other.lineBytes;
        return *this;
    }

    // The output bytes of these records where each line is written once
    // after `lineBreak`, and with counts, each group's count after
    // `separator`.
    std::uint64_t outputBytes(std::size_t lineBreak, std::optional<std::size_t> separator) const
    {
        return lineBytes + lines * lineBreak + (separator ? groups * *separator + countDigits : 0);
    }
};

// A place a reader may start a run from: the first group that begins in a
// block. Its record spells its key prefix whole, so nothing before it is
// needed to read on.
struct SyncPoint {
    // Where the block starts in the file, and the group in the block's
    // plain bytes.
    std::uint64_t block = 0;
    std::uint32_t offset = 0;
    KeyPrefix prefix{};
    // What the run's records before it hold: so many groups, the digits of
    // their counts, so many lines and their bytes. Where every line held is
    // written once, the output bytes before it follow from these.
    RecordTotals before;
};

// Where a run lies in which temporary file, how many groups it holds, and
// where a reader may start it (in file order, so by rising key prefix).
struct Run {
    const TemporaryFile* file = nullptr;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t groups = 0;
    std::vector<SyncPoint> syncPoints;
};

// What a run record says of its group besides its lines.
struct GroupHeader {
    KeyPrefix prefix{};
    // The group's folded form.
    std::string_view folded;
    // Whether the first line is also the group's exact form (lines grouped
    // by their bytes); otherwise the exact form is empty.
    bool exactIsLine = false;
    // How many source lines the group stands for, and how many it holds.
    std::uint64_t count = 0;
    std::uint64_t lineCount = 0;
    // Where the group's first line starts in the source, where an order
    // needs it; else 0.
    std::uint64_t first = 0;
};

// Writes runs: sorted groups of equal lines, one record a group. The records
// go to the file in blocks compressed with zstd (runs of words shrink to
// some 60 %), each block after its plain and compressed sizes (4 bytes
// each, in this machine's byte order).
//
// Records are short, since a run of short lines is mostly their headers:
// a flags byte (the folded form is the first line; the exact form is the
// first line; a first place follows), the key prefix as the number of
// leading bytes it shares with the record before and the bytes after those,
// up to its last byte that is not zero, then variable-length numbers (7
// bits a byte, least significant first): the count, the number of lines,
// the first place where kept, the folded form's length and bytes where it
// is not the first line; then each line held as its length and its bytes. A
// group of Duplicates::Ignored holds its first spelling only; one of
// Accepted holds all its lines, in the order they are to be written.
class RunWriter {
public:
    explicit RunWriter(TemporaryFile& file);
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    // Begins a group with its first line; a group holds one line at least.
    void beginGroup(const GroupHeader& header, std::string_view firstLine);
    // Each further line of the group.
    void line(std::string_view line);
    // Ends the run and says where it lies.
    Run finish();

private:
    struct ContextFree {
        void operator()(ZSTD_CCtx* context) const noexcept;
    };

    void put(const void* bytes, std::size_t size);
    void putNumber(std::uint64_t value);
    // Compresses the block gathered and appends it.
    void flush();

    TemporaryFile& m_file;
    std::unique_ptr<ZSTD_CCtx, ContextFree> m_context;
    std::string m_buffer;
    std::string m_compressed;
    Run m_run;
    unsigned char m_lastPrefix[KeyPrefix::kBytes] = {};
    // Whether a group began in the block being gathered: the first one is
    // its sync point.
    bool m_synced = false;
    SyncPoint m_sync;
    RecordTotals m_totals;
};

// Reads one run back, group by group, through a buffer of its own.
class RunReader {
public:
    explicit RunReader(const Run& run);
    // From a sync point of `run` on.
    RunReader(const Run& run, const SyncPoint& from);

    // Moves to the next group, passing lines of this one not read; false
    // after the last.
    bool next();

    const KeyPrefix& prefix() const noexcept { return m_prefix; }
    std::string_view folded() const noexcept { return m_foldedIsLine ? m_firstLine : m_folded; }
    std::string_view exact() const noexcept
    {
        return m_exactIsLine ? std::string_view(m_firstLine) : std::string_view();
    }
    std::uint64_t count() const noexcept { return m_count; }
    std::uint64_t lineCount() const noexcept { return m_lineCount; }
    std::uint64_t first() const noexcept { return m_first; }
    // The next of the group's lines, valid until the reader is used again.
    std::string_view nextLine();

private:
    // Makes `size` bytes ready at m_at, reading on as needed.
    const char* take(std::size_t size);
    // Reads and uncompresses the next block after the bytes held.
    void readBlock();
    std::uint64_t takeNumber();
    std::string_view takeLine();

    const TemporaryFile* m_file;
    std::uint64_t m_position;
    std::uint64_t m_end;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::size_t m_filled = 0;
    KeyPrefix m_prefix{};
    unsigned char m_prefixBytes[KeyPrefix::kBytes] = {};
    bool m_foldedIsLine = false;
    bool m_exactIsLine = false;
    std::string m_folded;
    std::string m_firstLine;
    std::uint64_t m_count = 0;
    std::uint64_t m_lineCount = 0;
    std::uint64_t m_first = 0;
    // Lines of the group taken from the file, and handed out.
    std::uint64_t m_linesTaken = 0;
    std::uint64_t m_linesGiven = 0;
};

// What the records of a run hold, as the operation's plan says (or, for
// the records of another order, the sort that makes them).
struct RunRecords {
    // A group's first spelling (Ignored) or all its lines (Accepted).
    Duplicates policy = Duplicates::Ignored;
    // Where each group first occurs, kept only for the order by first
    // occurrence.
    bool firstPlaces = false;
    // Whether lines are one only by their bytes: a group's first line is
    // then its exact form too.
    bool exactLines = false;
};

// Writes the groups of one piece of the source, as grouped with
// KeepGroups::Yes, as a run whose records hold what `records` says.
// `text` is the piece the offsets point into; it starts `start` bytes into
// the source.
Run writeRun(std::string_view text, std::uint64_t start, const GroupedLines& grouped, const RunRecords& records,
             LineCollation& collation, TemporaryFile& file);

// Takes the merged groups: `equal` are the readers at one group, in run order.
class MergeSink {
public:
    virtual ~MergeSink() = default;
    virtual void group(const std::vector<RunReader*>& equal) = 0;
};

// Merges readers of runs made from consecutive pieces of the source, in
// source order, in collation order: each group once, with the readers of
// every run that holds it.
//
// The groups whose key prefix is at least `lower` (where given) and below
// `upper` (where given); neither given, all of them. Equal groups share
// their prefix, so a merge cut into ranges by prefix merges each group
// whole in one range, and the ranges' outputs, joined in their order, are
// the whole merge's.
struct KeyRange {
    std::optional<KeyPrefix> lower;
    std::optional<KeyPrefix> upper;

    bool below(const KeyPrefix& prefix) const { return lower && prefix < *lower; }
    bool past(const KeyPrefix& prefix) const { return upper && !(prefix < *upper); }
};

// Merges the groups of `range` (by default all) as said above.
void mergeRuns(std::vector<RunReader>& readers, LineCollation& collation, MergeSink& sink, ProgressMeter& meter,
               const KeyRange& range = {});

// Cuts the merge of `runs` into at most `parts` ranges of about as many
// blocks each, by the key prefixes of the runs' sync points.
std::vector<KeyRange> rangesOf(std::span<const Run> runs, unsigned parts);

// The totals of the records of `runs` whose key prefix lies below `bound`,
// from each run's last sync point below it on.
RecordTotals totalsBelow(std::span<const Run> runs, const KeyPrefix& bound);

// A reader for each run, started at the last sync point before `range`.
std::vector<RunReader> readersFor(std::span<const Run> runs, const KeyRange& range);

} // namespace lineops::detail
