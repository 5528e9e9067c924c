// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/firstoccurrences.h"

#include "grouping/foldedblocks.h"
#include "grouping/groups.h"
#include "grouping/linegrouping.h"
#include "io/outputbuffer.h"
#include "io/sourcepieces.h"
#include "io/stretchreader.h"
#include "io/wholeread.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "parallel/executor.h"
#include "parallel/kwaymerge.h"
#include "runs/runs.h"
#include "selection/groupselector.h"
#include "text/workercollations.h"
#include "ways/partitions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace lineops::detail {

namespace {

// A block is read, then its lines are folded and hashed by every worker,
// each taking a stretch, then each worker places the lines of its own share
// of the hashes. Blocks of a megabyte (and 128 KB a worker beyond eight:
// `blockBytesFor`) keep what the workers hand over small (measured:
// bench/HISTORY.md, step 25).

// What a distinct line may take at most besides its bytes: its group and
// its slot, each in a vector that may have doubled, and its place in the
// order.
constexpr std::uint64_t kBytesPerGroup = 2 * (sizeof(Group) + 16) + 1;

// The table's first size is for a group per 64 source bytes, up to this
// many slots; past that it grows as the groups come.
constexpr std::uint64_t kMostFirstGroups = std::uint64_t(4) << 20;

// The distinct lines of one share of the hashes, in the order of their
// first occurrence: each group's first line is kept, and where in the
// current block the groups it started there began. Each on cache lines of
// its own, since its worker changes it with every line.
struct alignas(64) Share {
    BigVector<Group> groups;
    BigVector<char> kept;
    GroupTable table{0};
    std::vector<std::uint64_t> startedInBlock;
};

// A group's share in the order takes a byte.
static_assert(Plan::kMostShares - 1 <= UINT8_MAX);

// Counts the lines of one share of a block, all parts in source order; a
// line unlike any before starts a group and is kept.
void placeShare(std::string_view block, const std::vector<FoldedPart>& parts, unsigned share, CaseFolding& folding,
                Share& out)
{
    out.startedInBlock.clear();
    placeShareLines(
        parts, share, folding, out.table, out.groups,
        [&] { return std::string_view(out.kept.data(), out.kept.size()); },
        [&](const BlockLine& line, std::string_view identity) {
            const std::uint64_t at = out.kept.size();
            if (at + line.length >= kMostTextBytes)
                throw EOutOfMemory();
            const char* first = block.data() + line.offset;
            out.kept.insert(out.kept.end(), first, first + line.length);
            out.groups.push_back(makeGroup(at, line.length, identity));
            out.startedInBlock.push_back(line.offset);
        });
}

// The distinct lines of a whole source, in as many shares as there are
// workers, and with several the share of each in the order of first
// occurrence.
struct Distinct {
    std::vector<Share> shares;
    BigVector<std::uint8_t> order;
    bool byteOrderMark = false;
    // False where the distinct lines outgrew their memory before the source
    // ended: they are those of its first blocks.
    bool complete = true;
    // The lines of the blocks read, as they were cut.
    std::uint64_t lines = 0;
    // Where they outgrew it and could go to disk: every line, in buckets
    // by hash; the shares are then empty.
    std::optional<Partitions> partitions;

    std::uint64_t groups() const
    {
        std::uint64_t total = 0;
        for (const Share& share : shares)
            total += share.groups.size();
        return total;
    }
};

// Puts the shares' groups whose first lines start at block offsets [from,
// to) into the block's part of the order, `into`, as the numbers of their
// shares, in the order of those offsets, after the groups started before.
void mergeStarted(const std::vector<Share>& shares, std::uint64_t from, std::uint64_t to, std::uint8_t* into)
{
    using Offsets = std::vector<std::uint64_t>;
    std::vector<Offsets::const_iterator> next;
    std::vector<Offsets::const_iterator> ends;
    std::size_t before = 0;
    for (const Share& share : shares) {
        const Offsets& started = share.startedInBlock;
        next.push_back(std::lower_bound(started.begin(), started.end(), from));
        ends.push_back(std::lower_bound(next.back(), started.end(), to));
        before += static_cast<std::size_t>(next.back() - started.begin());
    }
    std::uint8_t* out = into + before;
    KWayMerge merge(shares.size(), [&](std::size_t a, std::size_t b) { return *next[a] < *next[b]; });
    merge.start([&](std::size_t share) { return next[share] != ends[share]; });
    while (!merge.empty()) {
        const std::size_t share = merge.top();
        *out++ = static_cast<std::uint8_t>(share);
        merge.replaceTop(++next[share] != ends[share]);
    }
}

// Adds the groups the shares started in a block of `length` bytes to the
// order, as their first lines came: the block cut into a stretch a worker
// of the team, each merging the groups of its stretch into their own place
// (on one thread, the merge took 16-18 ms of 114-130 at eight workers on
// urls: bench/HISTORY.md, step 40).
void addToOrder(const std::vector<Share>& shares, std::uint64_t length, Team& team, BigVector<std::uint8_t>& order)
{
    const unsigned workers = team.workers();
    std::size_t started = 0;
    for (const Share& share : shares)
        started += share.startedInBlock.size();
    const std::size_t at = order.size();
    order.resize(at + started);
    team.run([&](unsigned worker) {
        mergeStarted(shares, length * worker / workers, length * (worker + 1) / workers, order.data() + at);
    });
}

// Each group's place among the first occurrences, by share: lower than the
// byte offset of any line after the groups' first lines, since every line
// before one takes a byte at least.
std::vector<BigVector<std::uint64_t>> firstPlacesOf(const Distinct& distinct)
{
    const unsigned shares = static_cast<unsigned>(distinct.shares.size());
    std::vector<BigVector<std::uint64_t>> places(shares);
    for (unsigned share = 0; share < shares; ++share)
        places[share].resize(distinct.shares[share].groups.size());
    if (shares == 1) {
        for (std::uint64_t g = 0; g < places[0].size(); ++g)
            places[0][g] = g;
        return places;
    }
    std::vector<std::size_t> next(shares, 0);
    for (std::uint64_t place = 0; place < distinct.order.size(); ++place) {
        const unsigned share = distinct.order[place];
        places[share][next[share]++] = place;
    }
    return places;
}

// Where lines go once the distinct lines outgrow their memory: buckets in
// `folder`, each to be grouped within `bucketMemory`, their buffers within
// `bufferMemory`.
struct Spill {
    std::string folder;
    std::uint64_t bucketMemory;
    std::uint64_t bufferMemory;
};

// Starts the buckets with the groups gathered so far, each as its first
// line with its place among the first occurrences and its count, and
// empties the shares. `covered` source bytes held `lines` lines.
Partitions startPartitions(Distinct& distinct, std::vector<CaseFolding>& folding, std::uint64_t covered,
                           std::uint64_t size, const Spill& spill)
{
    const unsigned shares = static_cast<unsigned>(distinct.shares.size());
    std::uint64_t lines = 0;
    for (const Share& share : distinct.shares) {
        for (const Group& group : share.groups)
            lines += group.count();
    }
    const std::uint64_t lineBytes = covered / std::max<std::uint64_t>(lines, 1) + 1;
    const std::uint64_t more = (size > covered ? size - covered : covered) / lineBytes + distinct.groups();
    Partitions partitions(shares, bucketsFor(more, lineBytes, spill.bucketMemory, shares), spill.folder,
                          spill.bufferMemory);
    std::vector<BigVector<std::uint64_t>> places = firstPlacesOf(distinct);
    BigVector<std::uint8_t>().swap(distinct.order);
    inParallel(shares, [&](unsigned share) {
        Share& own = distinct.shares[share];
        own.table = GroupTable(0);
        for (std::size_t g = 0; g < own.groups.size(); ++g) {
            const std::string_view line(own.kept.data() + own.groups[g].offset, own.groups[g].length);
            partitions.add(share, hashOf(folding[share].identity(line)),
                           {places[share][g], own.groups[g].count(), line});
        }
        own = Share{};
    });
    return partitions;
}

// Room in each of `shares` shares for what the source's `size` lets one
// expect, taken once (pages that stay unused cost nothing), within a
// quarter of `mostBytes` each; beyond that the vectors grow. Each share's
// table is made by its own worker, since the kernel clears a table's fresh
// pages on the thread that first touches them.
void makeShares(Distinct& distinct, unsigned shares, std::uint64_t size, std::uint64_t mostBytes, Team& team)
{
    distinct.shares.resize(shares);
    const std::uint64_t expected = std::min(size / 64, kMostFirstGroups) / shares;
    const std::uint64_t reserved = std::min(size / 16, mostBytes / 4 / kBytesPerGroup) / shares;
    if (shares >= 2)
        distinct.order.reserve(shares * reserved);
    team.run([&](unsigned share) {
        Share& own = distinct.shares[share];
        own.table = GroupTable(std::max<std::uint64_t>(expected, 512));
        own.groups.reserve(reserved);
        own.kept.reserve(std::min(size, mostBytes / 4) / shares);
    });
}

// Every line of the block `text`, folded into `parts`, to its bucket at its
// place in the source (the block starts at `base`), each worker its share's.
void toBuckets(const std::vector<FoldedPart>& parts, std::string_view text, std::uint64_t base, Team& team,
               Partitions& partitions)
{
    team.run([&](unsigned worker) {
        for (const FoldedPart& part : parts) {
            const BlockLine* const lines = part.lines[worker].data();
            for (std::size_t i = 0; i < part.lineCounts[worker]; ++i)
                partitions.add(worker, lines[i].hash,
                               {base + lines[i].offset, 1, text.substr(lines[i].offset, lines[i].length)});
        }
    });
}

// Goes through the source once, block by block as `nextBlock(team)` gives
// them (whole lines, empty after the last; the team's workers may read
// them); stops, incomplete, after the block in which the distinct lines
// outgrow `mostBytes`. `size` is what the source is expected to hold.
template <typename NextBlock>
std::optional<Distinct> collect(NextBlock&& nextBlock, std::uint64_t size, LineCollation& collation, const Plan& plan,
                                std::uint64_t mostBytes, unsigned workers, const Spill* spill = nullptr)
{
    const OperationOptions& options = plan.options;
    const unsigned shares = workers;
    Distinct distinct;
    // The same workers take every step.
    Team team(workers);
    makeShares(distinct, shares, size, mostBytes, team);

    // Each worker folds with a collation of its own.
    WorkerCollations collations(collation, workers);
    std::vector<CaseFolding> folding;
    folding.reserve(workers);
    for (unsigned worker = 0; worker < workers; ++worker)
        folding.emplace_back(collations[worker], options.equality);

    std::vector<FoldedPart> parts(workers, FoldedPart(shares));
    ProgressMeter meter(options.progress, Stage::Sorting, size);
    std::uint64_t base = 0;
    for (bool atStart = true;; atStart = false) {
        std::string_view text = nextBlock(team);
        const std::uint64_t length = text.size();
        if (length == 0)
            break;
        if (const std::size_t mark = atStart ? plan.lineEnds.markBytes(text) : 0; mark != 0) {
            distinct.byteOrderMark = true;
            text.remove_prefix(mark);
        }
        const std::vector<std::uint64_t> bounds = splitPoints(text, workers, plan.lineEnds);
        team.run([&](unsigned worker) {
            plan.lineEnds.choose([&](auto lines) {
                foldPart(text, bounds[worker], bounds[worker + 1], lines, shares, folding[worker], parts[worker]);
            });
        });
        for (const FoldedPart& part : parts)
            distinct.lines += std::accumulate(part.lineCounts.begin(), part.lineCounts.end(), std::uint64_t(0));
        if (distinct.partitions) {
            toBuckets(parts, text, base, team, *distinct.partitions);
            base += length;
            meter.add(length);
            continue;
        }
        team.run([&](unsigned worker) { placeShare(text, parts, worker, folding[worker], distinct.shares[worker]); });
        if (shares >= 2)
            addToOrder(distinct.shares, text.size(), team, distinct.order);
        std::uint64_t used = 0;
        for (const Share& share : distinct.shares)
            used += share.kept.size() + share.groups.size() * kBytesPerGroup;
        base += length;
        meter.add(length);
        if (used > mostBytes) {
            if (spill == nullptr) {
                distinct.complete = false;
                return distinct;
            }
            distinct.partitions.emplace(startPartitions(distinct, folding, base, size, *spill));
        }
    }
    if (distinct.partitions)
        distinct.partitions->flush();
    meter.finish();
    return distinct;
}

// Drops the groups the output does not keep, each share on a worker of its
// own: their count becomes 0, which no kept group has.
void select(Distinct& distinct, LineCollation& collation, const Plan& plan)
{
    const GroupSelector& selector = plan.selector;
    if (selector.keepsAll())
        return;
    const auto shares = static_cast<unsigned>(distinct.shares.size());
    WorkerCollations collations(collation, shares);
    inParallel(shares, [&](unsigned s) {
        Share& share = distinct.shares[s];
        std::string storage;
        for (Group& group : share.groups) {
            const std::string_view line(share.kept.data() + group.offset, group.length);
            if (!selector.keepsLine(line, group.count(), collations[s], storage))
                group.setCount(0);
        }
    });
}

// Writes the distinct lines in the order of their first occurrence (those
// select() dropped not); a large output in one part a worker at once.
void write(const Distinct& distinct, const std::string& outputName, const Plan& plan)
{
    const OperationOptions& options = plan.options;
    const RunOutput output = plan.output;
    const std::uint64_t total = distinct.groups();
    ProgressMeter meter(options.progress, Stage::Writing, total);
    ReplacingFile file(outputName, plan.outputErrors(), plan.writtenLines());
    const std::string_view head = distinct.byteOrderMark ? kUtf8Bom : std::string_view();
    const std::string_view lineBreak = plan.outputLineEnd();
    const auto shareAt = [&](std::uint64_t place) -> unsigned {
        return distinct.order.empty() ? 0 : distinct.order[place];
    };
    const auto tailOf = [&](const Group& group, CountTail& room) {
        return output == RunOutput::Lines ? std::string_view() : countTail(group.count(), room);
    };
    std::uint64_t bytes = head.size();
    for (const Share& share : distinct.shares)
        bytes += share.kept.size();
    const std::vector<std::uint64_t> bounds = outputParts(file, total, plan.workersForBytes(bytes));
    const auto parts = static_cast<unsigned>(bounds.size() - 1);
    // Where each share's groups start in each part of the output: how many
    // of its groups the parts before it hold, counted a part a worker.
    using Starts = std::vector<std::uint64_t>;
    std::vector<Starts> partStarts(parts, Starts(distinct.shares.size(), 0));
    if (parts >= 2) {
        inParallel(parts - 1, [&](unsigned part) {
            Starts& counts = partStarts[part + 1];
            for (std::uint64_t place = bounds[part]; place < bounds[part + 1]; ++place)
                ++counts[shareAt(place)];
        });
    }
    for (unsigned part = 1; part < parts; ++part) {
        for (std::size_t share = 0; share < distinct.shares.size(); ++share)
            partStarts[part][share] += partStarts[part - 1][share];
    }
    const auto bytesOf = [&](unsigned part, std::uint64_t from, std::uint64_t to) {
        std::uint64_t partBytes = 0;
        CountTail room;
        Starts next = partStarts[part];
        for (std::uint64_t place = from; place < to; ++place) {
            const Share& share = distinct.shares[shareAt(place)];
            const Group& group = share.groups[next[shareAt(place)]++];
            if (group.count() == 0)
                continue;
            partBytes += group.length + tailOf(group, room).size() + lineBreak.size();
        }
        return partBytes;
    };
    const auto writePlaces = [&](unsigned part, std::uint64_t from, std::uint64_t to, OutputBuffer& out) {
        Starts next = partStarts[part];
        CountTail room;
        for (std::uint64_t place = from; place < to; ++place) {
            const Share& share = distinct.shares[shareAt(place)];
            const Group& group = share.groups[next[shareAt(place)]++];
            if (group.count() != 0) {
                out.put(std::string_view(share.kept.data() + group.offset, group.length));
                out.put(tailOf(group, room));
                out.put(lineBreak);
            }
            // Told in steps, since the workers share the meter.
            if ((place - from) % ProgressMeter::kEntriesPerReport == ProgressMeter::kEntriesPerReport - 1)
                meter.add(ProgressMeter::kEntriesPerReport);
        }
        meter.add((to - from) % ProgressMeter::kEntriesPerReport);
        out.flush();
    };
    writeInParts(file, head, bounds, bytesOf, writePlaces);
    // The last chance to stop: after the commit the output is replaced.
    meter.finish();
    file.commit();
}

// As collect(), or nullopt where memory itself ran out on the way (an
// allocation failed: std::bad_alloc, or EOutOfMemory of a block or table
// that could not grow): the runs, which plan for it, then take the source,
// reading it again. An allocation failure reaches the code only as an
// exception, so this is the one place where one chooses a way; a stream,
// which cannot be read again, lets it pass (keepFirstOccurrencesOfStream).
template <typename NextBlock>
std::optional<Distinct> collectWithin(NextBlock&& nextBlock, std::uint64_t size, LineCollation& collation,
                                      const Plan& plan, std::uint64_t mostBytes, unsigned workers,
                                      const Spill* spill = nullptr)
{
    try {
        return collect(nextBlock, size, collation, plan, mostBytes, workers, spill);
    } catch (const std::bad_alloc&) {
    } catch (const EOutOfMemory&) {
    }
    return std::nullopt;
}

} // namespace

namespace {

// Buckets that group fast (their tables stay small) and as few as a budget
// allows: from a megabyte to 32 MB each (a choice, timed as a whole in
// bench/HISTORY.md, sitting 15).
Spill spillFor(const Plan& plan, unsigned workers)
{
    const std::uint64_t bucketMemory = std::clamp<std::uint64_t>(plan.pieceMemory() / workers, 1u << 20, 32u << 20);
    return {plan.temporaryFolder, bucketMemory, plan.pieceMemory() / 4};
}

// Writes what was collected of a whole source: from the buckets where it
// went there, else the selected groups in memory.
void writeCollected(Distinct& distinct, const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    plan.countRead(distinct.lines);
    if (distinct.partitions) {
        writePartitioned(*distinct.partitions, distinct.byteOrderMark ? kUtf8Bom : std::string_view(), outputName,
                         collation, plan);
        return;
    }
    select(distinct, collation, plan);
    write(distinct, outputName, plan);
}

} // namespace

bool keepFirstOccurrences(int file, const std::string& source, const std::string& outputName, LineCollation& collation,
                          const Plan& plan)
{
    const OperationOptions& options = plan.options;
    // A file that changes while it is read gave parts of two contents: it
    // is read again from its start, a few times at most, then refused.
    for (WholeRead read(file, source, WholeRead::Start::Rewound);;) {
        const struct stat& before = read.begin();
        const auto size = static_cast<std::uint64_t>(before.st_size);
        const unsigned workers = plan.sharesForBytes(size);
        StretchReader reader(file, source, plan.lineEnds, blockBytesFor(workers), plan.longestLine, options.progress);
        const auto nextBlock = [&](Team& team) { return reader.next(team); };
        const Spill spill = spillFor(plan, workers);
        std::optional<Distinct> distinct =
            collectWithin(nextBlock, size, collation, plan, plan.distinctMemory(), workers, &spill);
        if (!distinct)
            return false;
        if (read.changed())
            continue;
        writeCollected(*distinct, outputName, collation, plan);
        return true;
    }
}

void keepFirstOccurrencesOfStream(const OpenSource& stream, std::string start, const std::string& source,
                                  const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    // Its size is not known: every worker takes a share from the start.
    const unsigned workers = plan.shareWorkers;
    SourcePieces pieces(stream, source, plan.lineEnds, SourcePieces::kAnyLines, plan.longestLine, plan.options.progress,
                        std::move(start));
    ByteBlock block(blockBytesFor(workers));
    // The read may move the block to make room for a long line: where it
    // lies is taken after the read.
    const auto nextBlock = [&](Team&) {
        const std::size_t length = pieces.next(block);
        return std::string_view(block.data(), length);
    };
    const Spill spill = spillFor(plan, workers);
    std::optional<Distinct> distinct = collect(nextBlock, 0, collation, plan, plan.distinctMemory(), workers, &spill);
    writeCollected(*distinct, outputName, collation, plan);
}

bool keepFirstOccurrencesOf(std::string_view text, const std::string& outputName, LineCollation& collation,
                            const Plan& plan, std::uint64_t mostBytes)
{
    // Blocks end after the first line end a block's length in.
    const LineEnds lineEnds = plan.lineEnds;
    const char* const end = text.data() + text.size();
    const unsigned workers = plan.sharesForBytes(text.size());
    const std::uint64_t blockBytes = blockBytesFor(workers);
    std::size_t at = 0;
    const auto nextBlock = [&](Team&) {
        const std::size_t cut =
            text.size() - at <= blockBytes
                ? text.size()
                : static_cast<std::size_t>(lineEnds.skip(lineEnds.find(text.data() + at + blockBytes, end), end) -
                                           text.data());
        const std::string_view block = text.substr(at, cut - at);
        at = cut;
        return block;
    };
    std::optional<Distinct> distinct = collectWithin(nextBlock, text.size(), collation, plan, mostBytes, workers);
    if (!distinct || !distinct->complete)
        return false;
    plan.countRead(distinct->lines);
    select(*distinct, collation, plan);
    write(*distinct, outputName, plan);
    return true;
}

} // namespace lineops::detail
