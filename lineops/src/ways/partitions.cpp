// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/partitions.h"

#include "grouping/groups.h"
#include "io/outputbuffer.h"
#include "io/partedfile.h"
#include "io/varint.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/progress.h"
#include "parallel/executor.h"
#include "parallel/kwaymerge.h"
#include "selection/groupselector.h"
#include "text/workercollations.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace lineops::detail {

namespace {

// None of the sizes below was tuned on its own: they are reasoned choices,
// and the way as a whole is timed in bench/HISTORY.md, sitting 15.
//
// A bucket's records wait in memory up to this many bytes (or fewer, where
// the buckets are many and memory short), then go to its share's file as
// one chunk.
constexpr std::size_t kChunkBytes = std::size_t(64) << 10;
constexpr std::size_t kLeastChunkBytes = std::size_t(4) << 10;
// A record's head is three varints.
constexpr std::size_t kMostHeadBytes = 3 * kMostVarintBytes;
// A bucket that proves too large is parted again into this many, twice at
// most; a bucket of at most kLeastBucketBytes, or one parted twice, is
// grouped however much its groups take (a plan of a few bytes, or many
// lines of one hash).
constexpr unsigned kSubBuckets = 8;
constexpr unsigned kMostLevels = 2;
constexpr std::uint64_t kLeastBucketBytes = std::uint64_t(1) << 20;

void putRecord(std::string& out, const PlacedLine& line)
{
    appendVarint(out, line.place);
    appendVarint(out, line.count);
    appendVarint(out, line.line.size());
    out.append(line.line);
}

// The record at `at` of `bytes`, moving past it; false where it is not
// whole there.
bool takeRecord(std::string_view bytes, std::size_t& at, PlacedLine& line)
{
    std::size_t next = at;
    std::uint64_t length = 0;
    if (!takeVarint(bytes, next, line.place) || !takeVarint(bytes, next, line.count) ||
        !takeVarint(bytes, next, length) || length > bytes.size() - next)
        return false;
    line.line = bytes.substr(next, length);
    at = next + length;
    return true;
}

// Which of `count` buckets a hash falls in; each level of parting mixes
// the hash anew, so that a bucket parted again spreads.
unsigned bucketOf(std::uint64_t hash, unsigned count, unsigned level)
{
    std::uint64_t mixed = hash ^ (0x9E3779B97F4A7C15ULL * (level + 1));
    mixed ^= mixed >> 31;
    mixed *= 0xBF58476D1CE4E5B9ULL;
    mixed ^= mixed >> 29;
    return static_cast<unsigned>(((mixed >> 32) * count) >> 32);
}

} // namespace

struct Partitions::Share {
    Share(unsigned buckets, const std::string& folder, std::size_t chunkBytes) : file(buckets, folder, chunkBytes) {}

    PartedFile file;
    unsigned level = 0;
};

Partitions::Partitions(unsigned shares, unsigned bucketsPerShare, const std::string& folder, std::uint64_t memory)
    : m_chunkBytes(static_cast<std::size_t>(std::clamp<std::uint64_t>(
          memory / (std::uint64_t(shares) * std::max(bucketsPerShare, 1u)), kLeastChunkBytes, kChunkBytes)))
{
    for (unsigned share = 0; share < shares; ++share)
        m_shares.push_back(std::make_unique<Share>(std::max(bucketsPerShare, 1u), folder, m_chunkBytes));
}

Partitions::Partitions(Partitions&&) noexcept = default;
Partitions& Partitions::operator=(Partitions&&) noexcept = default;
Partitions::~Partitions() = default;

void Partitions::setLevel(unsigned level)
{
    for (const auto& share : m_shares)
        share->level = level;
}

unsigned Partitions::level() const
{
    return m_shares.front()->level;
}

void Partitions::add(unsigned share, std::uint64_t hash, const PlacedLine& line)
{
    Share& own = *m_shares[share];
    const unsigned bucket = bucketOf(hash, own.file.parts(), own.level);
    own.file.add(bucket, [&](std::string& waiting) { putRecord(waiting, line); });
}

void Partitions::flush()
{
    for (const auto& share : m_shares)
        share->file.flush();
}

std::vector<Partitions::Bucket> Partitions::buckets() const
{
    std::vector<Bucket> all;
    for (unsigned share = 0; share < m_shares.size(); ++share) {
        const PartedFile& file = m_shares[share]->file;
        for (unsigned bucket = 0; bucket < file.parts(); ++bucket) {
            if (file.bytes(bucket) > 0)
                all.push_back({share, bucket, file.bytes(bucket)});
        }
    }
    return all;
}

void Partitions::read(const Bucket& bucket, std::string& out) const
{
    m_shares[bucket.share]->file.read(bucket.index, out);
}

// Buckets a share has at most: each takes a buffer while lines are parted.
constexpr std::uint64_t kMostBuckets = 1024;

unsigned bucketsFor(std::uint64_t lines, std::uint64_t lineBytes, std::uint64_t bucketMemory, unsigned shares)
{
    // Grouping a record takes its bytes, its head, a group and its slot and
    // its first place, should every line be distinct.
    const std::uint64_t perLine = lineBytes + kMostHeadBytes / 3 + sizeof(Group) + 24 + 8;
    const std::uint64_t needed = lines * perLine / std::max<std::uint64_t>(bucketMemory, 1) + 1;
    // A third more, for buckets that the hash fills more than others.
    return static_cast<unsigned>(std::clamp<std::uint64_t>((needed + needed / 3) / shares + 1, 1, kMostBuckets));
}

namespace {

// A place a segment may be read from: the first record of one of its
// chunks, where it lies in the file, and the output bytes of the records
// before it.
struct SegmentMark {
    std::uint64_t place;
    std::uint64_t position;
    std::uint64_t bytesBefore;
};

// Where a bucket's groups lie in a worker's file of groups, with a mark for
// each chunk written (in the order of their places).
struct Segment {
    const TemporaryFile* file = nullptr;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<SegmentMark> marks;
};

// What a group's line takes in the output: the line, its count where
// counts are written, and the line end.
std::uint64_t outputBytes(const PlacedLine& line, const Plan& plan)
{
    std::uint64_t bytes = line.line.size() + plan.outputLineEnd().size();
    if (plan.output == RunOutput::Counts) {
        CountTail room;
        bytes += countTail(line.count, room).size();
    }
    return bytes;
}

// A bucket's groups in the order of their first places: its records are
// in source order, so a group's first record is its first line. False,
// with nothing written, where its groups would take more than `memory`.
// Only the groups `selector` keeps are written.
bool groupBucket(std::string_view records, CaseFolding& folding, std::uint64_t memory, const Plan& plan,
                 TemporaryFile& out, Segment& segment, ProgressMeter& meter)
{
    if (records.size() > memory && memory != UINT64_MAX)
        return false;
    BigVector<Group> groups;
    BigVector<std::uint64_t> places;
    GroupTable table(records.size() / 64);
    std::size_t at = 0;
    PlacedLine record;
    while (takeRecord(records, at, record)) {
        const std::string_view identity = folding.identity(record.line);
        const std::uint64_t offset = static_cast<std::uint64_t>(record.line.data() - records.data());
        const std::uint32_t g = table.findOrAdd(
            hashOf(identity), groups.size(),
            [&](std::uint32_t candidate) { return folding.matches(records, groups[candidate], identity); },
            [&] {
                groups.push_back(makeGroup(offset, record.line.size(), identity));
                places.push_back(record.place);
            });
        groups[g].setCount(groups[g].count() + record.count);
        table.growIfNeeded();
        if (records.size() + groups.size() * (sizeof(Group) + 32) > memory)
            return false;
    }
    meter.add(records.size());
    const GroupSelector& selector = plan.selector;
    std::string written;
    segment = {&out, out.size(), out.size(), {}};
    std::uint64_t bytesBefore = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string_view line = records.substr(groups[g].offset, groups[g].length);
        if (!selector.keepsAll() && !selector.keeps(folding.identity(line), groups[g].count()))
            continue;
        const PlacedLine placed{places[g], groups[g].count(), line};
        if (written.empty())
            segment.marks.push_back({placed.place, out.size(), bytesBefore});
        bytesBefore += outputBytes(placed, plan);
        putRecord(written, placed);
        if (written.size() >= kChunkBytes) {
            out.append(written);
            written.clear();
        }
    }
    out.append(written);
    segment.end = out.size();
    return true;
}

// Parts a bucket's records again into smaller buckets.
Partitions partAgain(std::string_view records, CaseFolding& folding, unsigned level, const std::string& folder)
{
    Partitions parts(1, kSubBuckets, folder, kSubBuckets * kChunkBytes);
    parts.setLevel(level);
    std::size_t at = 0;
    PlacedLine record;
    while (takeRecord(records, at, record))
        parts.add(0, hashOf(folding.identity(record.line)), record);
    parts.flush();
    return parts;
}

// Reads the groups of one segment in order.
class SegmentReader {
public:
    // From a mark of the segment, or without one from its start, reading
    // `chunkBytes` at a time (more for a record longer than that).
    SegmentReader(const Segment& segment, const SegmentMark* from, std::size_t chunkBytes = kChunkBytes)
        : m_segment(&segment), m_position(from != nullptr ? from->position : segment.begin), m_chunkBytes(chunkBytes)
    {
    }

    // The next group, valid until the next call; false after the last.
    bool next(PlacedLine& line)
    {
        for (;;) {
            std::size_t at = m_at;
            if (takeRecord(m_bytes, at, line)) {
                m_at = at;
                return true;
            }
            if (m_position == m_segment->end)
                return false;
            // Keeps what is left and reads on, at least as much again.
            m_bytes.erase(0, m_at);
            m_at = 0;
            const std::size_t more = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(m_chunkBytes, m_bytes.size()), m_segment->end - m_position));
            const std::size_t kept = m_bytes.size();
            m_bytes.resize(kept + more);
            m_segment->file->readAt(m_position, m_bytes.data() + kept, more);
            m_position += more;
        }
    }

private:
    const Segment* m_segment;
    std::uint64_t m_position;
    std::size_t m_chunkBytes;
    std::string m_bytes;
    std::size_t m_at = 0;
};

// The last mark of `segment` before `place`, if any: the records before it
// all lie before `place` too.
const SegmentMark* markBefore(const Segment& segment, std::uint64_t place)
{
    const auto after = std::lower_bound(segment.marks.begin(), segment.marks.end(), place,
                                        [](const SegmentMark& mark, std::uint64_t p) { return mark.place < p; });
    return after == segment.marks.begin() ? nullptr : &*(after - 1);
}

// The output bytes of the records of every segment before `place`.
std::uint64_t outputBytesBefore(const std::vector<Segment>& segments, std::uint64_t place, const Plan& plan)
{
    std::uint64_t bytes = 0;
    for (const Segment& segment : segments) {
        const SegmentMark* mark = markBefore(segment, place);
        if (mark == nullptr)
            continue;
        bytes += mark->bytesBefore;
        SegmentReader reader(segment, mark);
        PlacedLine line;
        while (reader.next(line) && line.place < place)
            bytes += outputBytes(line, plan);
    }
    return bytes;
}

// Where the merge by first places is cut: at even steps through the
// segments' marks, a part a worker where the output can be written at
// offsets. Part p holds the places [bounds[p], bounds[p + 1]).
std::vector<std::uint64_t> placeBounds(const std::vector<Segment>& segments, const ReplacingFile& file,
                                       unsigned workers)
{
    std::vector<std::uint64_t> places;
    for (const Segment& segment : segments) {
        for (const SegmentMark& mark : segment.marks)
            places.push_back(mark.place);
    }
    std::sort(places.begin(), places.end());
    // A part is worth a thread only with a few chunks to merge (as for
    // runs: a choice, not measured alone).
    constexpr std::size_t kLeastChunksPerPart = 4;
    const unsigned parts =
        file.canWriteAt()
            ? static_cast<unsigned>(std::clamp<std::size_t>(places.size() / kLeastChunksPerPart, 1, workers))
            : 1;
    std::vector<std::uint64_t> bounds{0};
    for (unsigned part = 1; part < parts; ++part) {
        const std::uint64_t bound = places[places.size() * part / parts];
        if (bound > bounds.back())
            bounds.push_back(bound);
    }
    bounds.push_back(UINT64_MAX);
    return bounds;
}

// Merges the groups of every segment whose first places lie in [from, to)
// into `out`, in the order of those places; returns the bytes written.
std::uint64_t mergeByPlaces(const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to,
                            std::size_t chunkBytes, const Plan& plan, OutputBuffer& out, ProgressMeter& meter)
{
    std::vector<SegmentReader> readers;
    readers.reserve(segments.size());
    std::vector<PlacedLine> current(segments.size());
    std::vector<bool> inRange(segments.size(), false);
    for (std::size_t r = 0; r < segments.size(); ++r) {
        readers.emplace_back(segments[r], markBefore(segments[r], from), chunkBytes);
        bool any = false;
        while ((any = readers[r].next(current[r])) && current[r].place < from) {
        }
        inRange[r] = any && current[r].place < to;
    }
    KWayMerge merge(segments.size(), [&](std::size_t a, std::size_t b) { return current[a].place < current[b].place; });
    merge.start([&](std::size_t r) { return inRange[r]; });
    const std::string_view lineBreak = plan.outputLineEnd();
    CountTail room;
    CountedOutput counted(out);
    std::uint64_t reported = 0;
    while (!merge.empty()) {
        const std::size_t r = merge.top();
        const PlacedLine& line = current[r];
        counted.put(line.line);
        if (plan.output == RunOutput::Counts)
            counted.put(countTail(line.count, room));
        counted.put(lineBreak);
        if (counted.bytes() - reported >= ProgressMeter::kBytesPerReport) {
            meter.add(counted.bytes() - reported);
            reported = counted.bytes();
        }
        merge.replaceTop(readers[r].next(current[r]) && current[r].place < to);
    }
    meter.add(counted.bytes() - reported);
    out.flush();
    return counted.bytes();
}

// Every bucket's groups, each worker's in a temporary file of its own.
struct GroupedBuckets {
    std::vector<std::unique_ptr<TemporaryFile>> files;
    std::vector<Segment> segments;
    std::uint64_t bytes = 0;
};

// Groups every bucket of `partitions`, those parted again joining at the
// end. Each worker takes the next, with its share of the memory.
GroupedBuckets groupBuckets(Partitions& partitions, LineCollation& collation, const Plan& plan)
{
    const OperationOptions& options = plan.options;
    GroupedBuckets grouped;
    std::deque<Partitions> partedAgain;
    std::deque<std::pair<const Partitions*, Partitions::Bucket>> waiting;
    for (const Partitions::Bucket& bucket : partitions.buckets()) {
        waiting.emplace_back(&partitions, bucket);
        grouped.bytes += bucket.bytes;
    }
    const unsigned workers = plan.workersForItems(waiting.size());
    const std::uint64_t memory = plan.pieceMemory() / workers;
    std::mutex taking;
    for (unsigned worker = 0; worker < workers; ++worker)
        grouped.files.push_back(std::make_unique<TemporaryFile>(plan.temporaryFolder));
    WorkerCollations collations(collation, workers);
    ProgressMeter meter(options.progress, Stage::Sorting, grouped.bytes);
    inParallel(workers, [&](unsigned worker) {
        CaseFolding folding(collations[worker], options.equality);
        std::string records;
        for (;;) {
            std::pair<const Partitions*, Partitions::Bucket> next;
            {
                const std::lock_guard lock(taking);
                if (waiting.empty())
                    return;
                next = waiting.front();
                waiting.pop_front();
            }
            meter.checkStop();
            records.clear();
            next.first->read(next.second, records);
            Segment segment{};
            const bool anyMemory = next.first->level() >= kMostLevels || records.size() <= kLeastBucketBytes;
            if (groupBucket(records, folding, anyMemory ? UINT64_MAX : memory, plan, *grouped.files[worker], segment,
                            meter)) {
                const std::lock_guard lock(taking);
                grouped.segments.push_back(std::move(segment));
                continue;
            }
            const unsigned level = next.first->level() + 1;
            Partitions parts = partAgain(records, folding, level, plan.temporaryFolder);
            const std::lock_guard lock(taking);
            partedAgain.push_back(std::move(parts));
            for (const Partitions::Bucket& bucket : partedAgain.back().buckets())
                waiting.emplace_back(&partedAgain.back(), bucket);
        }
    });
    return grouped;
}

// The groups of all buckets merged by their first places into `file`
// after `head`, cut into ranges of places, a range a worker, each written
// from where the output bytes of the places before it end (the marks
// count them).
void writeByPlaces(const GroupedBuckets& grouped, std::string_view head, ReplacingFile& file, const Plan& plan,
                   ProgressMeter& meter)
{
    const std::vector<Segment>& segments = grouped.segments;
    // Each part holds its output buffer and a chunk of every segment: no
    // more parts than the memory holds with the least chunks, and chunks
    // as large as the parts leave room for (with a part and a chunk a
    // segment for every worker, the readers took 256 MB at 64 workers).
    const std::uint64_t mergeMemory = plan.pieceMemory();
    const std::uint64_t leastPart = kMergePartBytes + std::uint64_t(segments.size()) * kLeastChunkBytes;
    const unsigned mostParts = plan.workersForItems(mergeMemory / leastPart);
    const std::vector<std::uint64_t> bounds = placeBounds(segments, file, mostParts);
    const auto parts = static_cast<unsigned>(bounds.size() - 1);
    const std::uint64_t partMemory = mergeMemory / parts;
    const auto chunkBytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        (partMemory - std::min<std::uint64_t>(partMemory, kMergePartBytes)) / std::max<std::size_t>(segments.size(), 1),
        kLeastChunkBytes, kChunkBytes));
    if (parts == 1) {
        // One thread merges; the writing goes to another core.
        OutputBuffer out(file, writeAheadFor(plan.workers));
        out.put(head);
        mergeByPlaces(segments, 0, UINT64_MAX, chunkBytes, plan, out, meter);
        return;
    }
    std::vector<std::uint64_t> sizes(parts, 0);
    writeInParts(
        file, head, bounds,
        [&](unsigned part, std::uint64_t from, std::uint64_t to) {
            sizes[part] = outputBytesBefore(segments, to, plan) - outputBytesBefore(segments, from, plan);
            return sizes[part];
        },
        [&](unsigned part, std::uint64_t from, std::uint64_t to, OutputBuffer& out) {
            const std::uint64_t written = mergeByPlaces(segments, from, to, chunkBytes, plan, out, meter);
            // A part that took other bytes than were counted for it
            // would overwrite the next one or leave a gap.
            if (part + 1 < parts && written != sizes[part])
                throw EInternalError("a part of the output by first places took other bytes than counted");
        },
        kMergePartBytes);
}

} // namespace

void writePartitioned(Partitions& partitions, std::string_view head, const std::string& outputName,
                      LineCollation& collation, const Plan& plan)
{
    const GroupedBuckets grouped = groupBuckets(partitions, collation, plan);
    ProgressMeter meter(plan.options.progress, Stage::Writing, grouped.bytes);
    ReplacingFile file(outputName, plan.outputErrors(), plan.writtenLines());
    writeByPlaces(grouped, head, file, plan, meter);
    // The last chance to stop: after the commit the output is replaced.
    meter.finish();
    file.commit();
}

} // namespace lineops::detail
