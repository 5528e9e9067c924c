// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/linegrouping.h"

#include "grouping/foldedblocks.h"
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "parallel/executor.h"
#include "text/unicodetext.h"
#include "text/workercollations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>

namespace lineops::detail {

namespace {

// The groups of one stretch of the text, with each line's group number when
// every line must be placed. Each on cache lines of its own, since its
// worker changes it with every line.
struct alignas(64) Grouping {
    BigVector<Group> groups;
    BigVector<std::uint32_t> lineGroups;
    GroupTable table{0};
};

// Room for the worst case, taken once: pages that stay unused cost nothing,
// and no copy of a half-filled array ever doubles the memory. The table is
// sized for a group per 64 bytes, or per four lines where lines are short
// (a word list's), so that it seldom has to grow.
void prepare(Grouping& grouping, std::uint64_t stretchBytes, std::uint64_t stretchLines, bool keepLineGroups)
{
    grouping.groups.reserve(stretchLines);
    if (keepLineGroups)
        grouping.lineGroups.reserve(stretchLines);
    grouping.table = GroupTable(std::max({stretchBytes / 64, stretchLines / 4, std::uint64_t(512)}));
}

void groupStretch(std::string_view text, std::uint64_t from, std::uint64_t to, LineEnds lineEnds, bool keepLineGroups,
                  LineCollation& collation, Equality equality, Grouping& out, ProgressMeter& meter)
{
    // Lines go in batches: all are folded and hashed and their slots fetched
    // ahead, then their groups, then the first lines of those groups, then
    // each is placed in order. The table stays the one authority; the
    // batches only hide the waits for memory. Sixteen lines a batch:
    // bench/HISTORY.md, step 2.
    constexpr std::size_t kBatch = 16;
    struct Pending {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t hash;
        std::size_t foldedStart;
        std::size_t foldedLength;
    };
    Pending batch[kBatch];
    std::size_t pending = 0;
    std::string foldedBatch;
    CaseFolding folding(collation, equality);
    // Progress is told in steps of some 64 KB: the meter is shared by all
    // workers, and telling it about every batch keeps its counter bouncing
    // between the cores.
    std::uint64_t unreported = 0;

    const auto placeBatch = [&] {
        std::uint32_t candidates[kBatch];
        for (std::size_t i = 0; i < pending; ++i) {
            candidates[i] = out.table.peek(batch[i].hash);
            if (candidates[i] != 0)
                __builtin_prefetch(&out.groups[candidates[i] - 1]);
        }
        for (std::size_t i = 0; i < pending; ++i) {
            if (candidates[i] != 0 && batch[i].length > kInlineFolded)
                __builtin_prefetch(text.data() + out.groups[candidates[i] - 1].offset);
        }
        for (std::size_t i = 0; i < pending; ++i) {
            const Pending& line = batch[i];
            const std::string_view folded(foldedBatch.data() + line.foldedStart, line.foldedLength);
            const std::uint32_t g = out.table.findOrAdd(
                line.hash, out.groups.size(),
                [&](std::uint32_t candidate) { return folding.matchesPadded(text, out.groups[candidate], folded); },
                [&] { out.groups.push_back(makeGroup(line.offset, line.length, folded)); });
            out.groups[g].addOne();
            if (keepLineGroups)
                out.lineGroups.push_back(g);
            out.table.growIfNeeded();
        }
        unreported += foldedBatch.size() + kBatch;
        if (unreported >= ProgressMeter::kBytesPerReport) {
            meter.add(unreported);
            unreported = 0;
        }
        pending = 0;
        foldedBatch.clear();
    };

    lineEnds.forEach(text.substr(from, to - from), [&](std::string_view line, std::uint64_t offset) {
        const std::string_view folded = folding.identity(line);
        const std::uint64_t hash = hashOf(folded);
        out.table.prefetch(hash);
        batch[pending++] = {from + offset, line.size(), hash, foldedBatch.size(), folded.size()};
        // Zeros after each identity, as a group keeps after a short one; one
        // resize, so that a line of hundreds of megabytes is not held twice.
        const std::size_t start = foldedBatch.size();
        foldedBatch.resize(start + folded.size() + kInlineFolded);
        std::memcpy(foldedBatch.data() + start, folded.data(), folded.size());
        if (pending == kBatch)
            placeBatch();
    });
    placeBatch();
    meter.add(unreported);
}

// The groups of one share of the hashes, their first lines in the text.
// Each on cache lines of its own, since its worker changes it with every
// line.
struct alignas(64) ShareGroups {
    BigVector<Group> groups;
    GroupTable table{0};
    // Where every line is placed: the group of each of the share's lines,
    // in their order, numbered within the share.
    BigVector<std::uint32_t> lineGroups;
};

// Counts the lines of one share of the block at `blockStart` of `text`; a
// line unlike any before starts a group, whose first line stays in the
// text.
void placeShareOfText(std::string_view text, std::uint64_t blockStart, const std::vector<FoldedPart>& parts,
                      unsigned share, CaseFolding& folding, ShareGroups& out, bool keepLineGroups)
{
    const auto addGroup = [&](const BlockLine& line, std::string_view identity) {
        out.groups.push_back(makeGroup(blockStart + line.offset, line.length, identity));
    };
    if (!keepLineGroups) {
        placeShareLines(
            parts, share, folding, out.table, out.groups, [&] { return text; }, addGroup);
        return;
    }
    placeShareLines(
        parts, share, folding, out.table, out.groups, [&] { return text; }, addGroup,
        [&](std::uint32_t g) { out.lineGroups.push_back(g); });
}

// Groups the lines of `text` a share of their hashes a worker, each share in
// a table of its own, as first occurrences do: the text goes a block at a
// time, whose lines every worker folds and hashes, a stretch each, before
// each places its share of them. No groups are joined afterwards, as those
// of stretches grouped one a worker must be (on urls, two workers, the join
// took 17-35 ms, mostly lookups in the first stretch's table). The groups
// come share after share, each share's in the order their first lines
// occur, each with its first line's spelling; `firstOrder` numbers them in
// the order their first lines occur in the text.
struct SharedGroups {
    BigVector<Group> groups;
    BigVector<std::uint32_t> firstOrder;
    // Where every line is placed: each line's share, in the text's order,
    // and the group of each of a share's lines, numbered as `groups` is, in
    // their order.
    BigVector<std::uint8_t> lineShares;
    std::vector<BigVector<std::uint32_t>> lineGroups;
};

// The most shares whose lines can be placed: a line's share takes a byte.
constexpr unsigned kMostPlacedShares = 256;

template <typename CollationOf>
SharedGroups groupByShares(std::string_view text, LineEnds lineEnds, unsigned workers, const CollationOf& collationOf,
                           Equality equality, bool keepLineGroups, ProgressMeter& meter)
{
    // Blocks of a megabyte, as first occurrences read them, and 128 KB a
    // worker beyond eight: what the workers hand over stays in the caches
    // (bench/HISTORY.md, step 25), and each step outweighs waking the
    // workers for it.
    const std::uint64_t kBlockBytes = blockBytesFor(workers);
    const unsigned shares = workers;
    Team team(workers);
    // Each worker counts a stretch's lines, then makes its share's table, so
    // that all take their fresh memory at once. The first share's groups
    // have room for a group a line, so that the others join them unmoved.
    const std::vector<std::uint64_t> stretches = splitPoints(text, workers, lineEnds);
    std::vector<std::uint64_t> stretchLines(workers, 0);
    team.run([&](unsigned worker) {
        stretchLines[worker] =
            lineEnds.count(text.substr(stretches[worker], stretches[worker + 1] - stretches[worker]));
    });
    const std::uint64_t lines = std::accumulate(stretchLines.begin(), stretchLines.end(), std::uint64_t(0));
    std::vector<ShareGroups> out(shares);
    team.run([&](unsigned share) {
        out[share].table = GroupTable(std::max({text.size() / 64, lines / 4, std::uint64_t(512) * shares}) / shares);
        out[share].groups.reserve(share == 0 ? lines : lines / shares + lines / (8 * shares) + 1024);
        if (keepLineGroups)
            out[share].lineGroups.reserve(lines / shares + lines / (8 * shares) + 1024);
    });
    SharedGroups shared;
    if (keepLineGroups)
        resizeOnWorkers(shared.lineShares, lines, workers);
    std::vector<CaseFolding> folding;
    folding.reserve(workers);
    for (unsigned worker = 0; worker < workers; ++worker)
        folding.emplace_back(collationOf(worker), equality);
    std::vector<FoldedPart> parts(workers, FoldedPart(shares));
    const char* const end = text.data() + text.size();
    std::uint64_t blockLines = 0;
    for (std::uint64_t start = 0; start < text.size();) {
        const char* const from = text.data() + std::min(start + kBlockBytes, text.size());
        const auto next = static_cast<std::uint64_t>(lineEnds.skip(lineEnds.find(from, end), end) - text.data());
        const std::string_view block = text.substr(start, next - start);
        const std::vector<std::uint64_t> bounds = splitPoints(block, workers, lineEnds);
        team.run([&](unsigned worker) {
            lineEnds.choose([&](auto lineKind) {
                if (keepLineGroups)
                    foldPart<decltype(lineKind), KeepShares::Yes>(block, bounds[worker], bounds[worker + 1], lineKind,
                                                                  shares, folding[worker], parts[worker]);
                else
                    foldPart(block, bounds[worker], bounds[worker + 1], lineKind, shares, folding[worker],
                             parts[worker]);
            });
        });
        // Where every line is placed, each part's lines' shares go to
        // their places in the text's order, a part a worker.
        std::vector<std::uint64_t> partLines(workers + 1, blockLines);
        for (unsigned part = 0; part < workers; ++part)
            partLines[part + 1] = partLines[part] + std::accumulate(parts[part].lineCounts.begin(),
                                                                    parts[part].lineCounts.end(), std::size_t(0));
        // The blocks' lines are those counted: were they more, their shares
        // would be copied beyond the room for them.
        if (keepLineGroups && partLines[workers] > shared.lineShares.size())
            throw EInternalError("The blocks hold more lines than the text was counted to hold");
        team.run([&](unsigned share) {
            placeShareOfText(text, start, parts, share, folding[share], out[share], keepLineGroups);
            if (keepLineGroups && partLines[share + 1] > partLines[share])
                std::memcpy(shared.lineShares.data() + partLines[share], parts[share].lineShares.data(),
                            partLines[share + 1] - partLines[share]);
        });
        blockLines = partLines[workers];
        meter.add(block.size());
        start = next;
    }

    if (keepLineGroups && blockLines != shared.lineShares.size())
        throw EInternalError("The blocks hold fewer lines than the text was counted to hold");
    std::vector<std::size_t> starts(shares + 1, 0);
    for (unsigned share = 0; share < shares; ++share)
        starts[share + 1] = starts[share] + out[share].groups.size();
    if (starts[shares] > kMaxGroups)
        throw EOutOfMemory();
    team.run([&](unsigned share) {
        out[share].table = GroupTable(0);
        // The lines' groups numbered as the groups will be.
        for (std::uint32_t& g : out[share].lineGroups)
            g += static_cast<std::uint32_t>(starts[share]);
    });
    if (keepLineGroups) {
        for (ShareGroups& own : out)
            shared.lineGroups.push_back(std::move(own.lineGroups));
    }
    // The groups' numbers in the order their first lines occur: the text
    // cut into a stretch a worker, each merging the shares' groups that
    // start in its stretch by their offsets. Keys made in that order read
    // the text from start to end; in the shares' order they took 26 ms
    // instead of 19 on urls with two workers (each share holds every other
    // distinct line).
    resizeOnWorkers(shared.firstOrder, starts[shares], workers);
    const auto firstAt = [&](unsigned share, std::uint64_t offset) {
        const BigVector<Group>& own = out[share].groups;
        return static_cast<std::size_t>(
            std::partition_point(own.begin(), own.end(), [&](const Group& group) { return group.offset < offset; }) -
            own.begin());
    };
    team.run([&](unsigned worker) {
        std::vector<std::size_t> next(shares);
        std::vector<std::size_t> ends(shares);
        std::size_t at = 0;
        for (unsigned share = 0; share < shares; ++share) {
            next[share] = worker == 0 ? 0 : firstAt(share, text.size() * worker / workers);
            ends[share] =
                worker + 1 == workers ? out[share].groups.size() : firstAt(share, text.size() * (worker + 1) / workers);
            at += next[share];
        }
        for (;;) {
            unsigned first = shares;
            for (unsigned share = 0; share < shares; ++share) {
                if (next[share] < ends[share] &&
                    (first == shares || out[share].groups[next[share]].offset < out[first].groups[next[first]].offset))
                    first = share;
            }
            if (first == shares)
                break;
            shared.firstOrder[at++] = static_cast<std::uint32_t>(starts[first] + next[first]++);
        }
    });
    shared.groups = std::move(out[0].groups);
    resizeOnWorkers(shared.groups, starts[shares], workers);
    team.run([&](unsigned share) {
        if (share == 0)
            return;
        std::copy(out[share].groups.begin(), out[share].groups.end(),
                  shared.groups.begin() + static_cast<std::ptrdiff_t>(starts[share]));
        BigVector<Group>().swap(out[share].groups);
    });
    return shared;
}

// What became of a later stretch's groups in the merge: the number of each
// in the first stretch's groups, and, when lines are placed, how many lines
// of each merged group came from the later stretch.
struct Merged {
    BigVector<std::uint32_t> renumbered;
    BigVector<std::uint64_t> laterCounts;
};

// Whether the first stretch's table learns of the groups that join it: only
// while further stretches are still to be merged.
enum class LearnJoiners { No, Yes };

// Folds the groups of `later` (a stretch after `first`'s) into `first`:
// equal groups add their counts, the others join with their own first line,
// in their order. The later stretch keeps its line groups, in its own
// numbering. The workers first look up shares of the later groups in the
// first stretch's table, which they only read; then each joins its share,
// and the table learns of the groups that join only when asked to. The
// later groups are looked up by the hashes their own table kept, and their
// lines folded only where a group of the first stretch starts alike and
// the identity goes on beyond that start: a group that joins costs no
// folding and no hashing.
template <typename CollationOf>
Merged mergeInto(Grouping& first, Grouping& later, bool countLater, std::string_view text, unsigned workers,
                 const CollationOf& collationOf, Equality equality, LearnJoiners learn)
{
    constexpr std::uint32_t kJoins = std::numeric_limits<std::uint32_t>::max();
    const std::size_t count = later.groups.size();
    Merged merged;
    resizeOnWorkers(merged.renumbered, count, workers);
    BigVector<std::uint32_t> tops;
    resizeOnWorkers(tops, count, workers);
    inParallel(workers, [&](unsigned worker) {
        const std::uint64_t slots = later.table.slotCount();
        later.table.topHalves(slots * worker / workers, slots * (worker + 1) / workers, tops);
    });
    const std::size_t joined = first.groups.size() + count;
    if (countLater)
        resizeOnWorkers(merged.laterCounts, joined, workers);
    // How many of each part's groups join as groups of their own; later,
    // where the first of them goes.
    std::vector<std::size_t> joiners(workers, 0);
    inParallel(workers, [&](unsigned worker) {
        const std::size_t from = count * worker / workers;
        const std::size_t to = count * (worker + 1) / workers;
        CaseFolding folding(collationOf(worker), equality);
        // In batches, as in grouping: every slot is fetched before any is
        // read, then every group those slots name, then the lines of the
        // groups whose identities go on beyond what a group keeps, whose
        // lines the comparison reads.
        constexpr std::size_t kBatch = 16;
        std::size_t joining = 0;
        for (std::size_t start = from; start < to; start += kBatch) {
            const std::size_t size = std::min(kBatch, to - start);
            for (std::size_t i = 0; i < size; ++i)
                first.table.prefetch(GroupTable::hashWithTop(tops[start + i]));
            std::array<std::uint32_t, kBatch> candidates{};
            for (std::size_t i = 0; i < size; ++i) {
                candidates[i] = first.table.peek(GroupTable::hashWithTop(tops[start + i]));
                if (candidates[i] != 0)
                    __builtin_prefetch(&first.groups[candidates[i] - 1]);
            }
            for (std::size_t i = 0; i < size; ++i) {
                const Group& group = later.groups[start + i];
                if (candidates[i] != 0 && group.identityCode > kInlineFolded) {
                    __builtin_prefetch(text.data() + group.offset);
                    __builtin_prefetch(text.data() + first.groups[candidates[i] - 1].offset);
                }
            }
            for (std::size_t i = 0; i < size; ++i) {
                const Group& group = later.groups[start + i];
                const std::optional<std::uint32_t> target =
                    first.table.find(GroupTable::hashWithTop(tops[start + i]), [&](std::uint32_t candidate) {
                        return folding.sameIdentity(text, first.groups[candidate], group);
                    });
                merged.renumbered[start + i] = target.value_or(kJoins);
                if (!target)
                    ++joining;
            }
        }
        joiners[worker] = joining;
    });

    // The groups that join are numbered after the first stretch's, each
    // part's after those of the parts before it; then every worker joins
    // its part. Each group of the first stretch is the target of one later
    // group at most, so no two workers touch one group.
    const std::size_t before = first.groups.size();
    std::size_t after = before;
    for (unsigned part = 0; part < workers; ++part) {
        const std::size_t joining = joiners[part];
        joiners[part] = after;
        after += joining;
    }
    if (after > kMaxGroups)
        throw EOutOfMemory();
    resizeOnWorkers(first.groups, after, workers);
    inParallel(workers, [&](unsigned worker) {
        const std::size_t from = count * worker / workers;
        const std::size_t to = count * (worker + 1) / workers;
        std::size_t next = joiners[worker];
        // Eight ahead, the distance measured for lines spread over memory
        // (bench/HISTORY.md, step 10); not measured here on its own.
        constexpr std::size_t kAhead = 8;
        for (std::size_t g = from; g < to; ++g) {
            if (g + kAhead < to && merged.renumbered[g + kAhead] != kJoins)
                __builtin_prefetch(&first.groups[merged.renumbered[g + kAhead]]);
            const Group& group = later.groups[g];
            std::uint32_t target = merged.renumbered[g];
            if (target == kJoins) {
                target = static_cast<std::uint32_t>(next++);
                first.groups[target] = group;
                merged.renumbered[g] = target;
            } else {
                first.groups[target].setCount(first.groups[target].count() + group.count());
            }
            if (countLater)
                merged.laterCounts[target] = group.count();
        }
    });
    if (learn == LearnJoiners::Yes) {
        // Not in the table, as the lookup found: each placed at the end of
        // its probe.
        for (std::size_t g = 0; g < count; ++g) {
            const std::uint32_t target = merged.renumbered[g];
            if (target < before)
                continue;
            first.table.findOrAdd(
                GroupTable::hashWithTop(tops[g]), target, [](std::uint32_t) { return false; }, [] {});
            first.table.growIfNeeded();
        }
    }
    BigVector<Group>().swap(later.groups);
    later.table = GroupTable(0);
    return merged;
}

// Puts the offset and length of every line of a stretch at its place in the
// result: each group's lines (`lineGroups` numbers each line's group) fill
// their range from `ends` backwards.
void placeLines(std::string_view text, std::uint64_t from, std::uint64_t to, LineEnds lineEnds, std::uint64_t base,
                const BigVector<std::uint32_t>& lineGroups, BigVector<std::uint64_t>& ends, GroupedLines& result)
{
    std::uint64_t lineNumber = 0;
    lineEnds.forEach(text.substr(from, to - from), [&](std::string_view line, std::uint64_t offset) {
        const std::uint64_t place = --ends[lineGroups[lineNumber++]];
        result.offsets[place] = base + from + offset;
        result.lengths[place] = checkedLength(line.size());
    });
}

// Part `part` of `parts` of reversing `items`: the swaps of that part of its
// first half with their mirrors.
template <typename T>
void reversePart(BigVector<T>& items, unsigned part, unsigned parts)
{
    const std::size_t half = items.size() / 2;
    const std::size_t to = half * (part + 1) / parts;
    for (std::size_t i = half * part / parts; i < to; ++i)
        std::swap(items[i], items[items.size() - 1 - i]);
}

constexpr int kPrefixBytes = KeyPrefix::kBytes;

// A group to sort: its key prefix, its number and, where it fits, its count
// (in the room the prefix's alignment leaves), so that ordering by count
// reads the items in turn instead of every group at random.
struct SortItem {
    KeyPrefix prefix;
    std::uint32_t group;
    std::uint32_t countHint;
};
static_assert(sizeof(SortItem) == 40);

// The count a hint holds in full; a larger one is read from the group.
constexpr std::uint32_t kCountBeyondHint = std::numeric_limits<std::uint32_t>::max();

bool prefixLess(const SortItem& a, const SortItem& b)
{
    return a.prefix < b.prefix;
}

bool prefixEqual(const SortItem& a, const SortItem& b)
{
    return a.prefix == b.prefix;
}

// The items [from, to) of the groups taken in `order` (their numbers in
// item order; nullptr: the groups' own order), each with its group's key
// prefix.
void makeSortItems(std::string_view text, const BigVector<Group>& groups, const BigVector<std::uint32_t>* order,
                   std::size_t from, std::size_t to, LineCollation& collation, BigVector<SortItem>& items,
                   ProgressMeter& meter)
{
    const std::uint64_t bytesPerGroup = text.size() / std::max<std::size_t>(groups.size(), 1) + 1;
    CaseFolding folding(collation);
    unsigned char key[kPrefixBytes];
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t g = order != nullptr ? (*order)[i] : static_cast<std::uint32_t>(i);
        const std::string_view folded = folding.fold(text.substr(groups[g].offset, groups[g].length));
        SortItem& item = items[i];
        item.group = g;
        item.countHint = static_cast<std::uint32_t>(std::min<std::uint64_t>(groups[g].count(), kCountBeyondHint));
        collation.sortKeyPrefix(folded, key, kPrefixBytes);
        if ((i & 1023) == 0)
            meter.add(1024 * bytesPerGroup);
        for (int w = 0; w < kPrefixBytes / 8; ++w) {
            std::uint64_t value = 0;
            for (int b = 0; b < 8; ++b)
                value = (value << 8) | key[w * 8 + b];
            item.prefix.words[w] = value;
        }
    }
}

struct TiedItem {
    std::string_view folded;
    std::string_view line;
    SortItem item;
    // The primary places of eight of its characters, while they are sorted by.
    std::uint64_t places;
    // The key of the rest of its form, while the items it is sorted among
    // are sorted by theirs.
    std::string_view restKey;
};

// The keys of the rests of tied items' forms, kept by a worker from one
// sort to the next.
struct RestKeys {
    std::string bytes;
    std::vector<std::size_t> ends;
};

// By the whole keys, then the folded code points; lines with one folded
// form (distinct only when grouped by their bytes) by their own code points.
bool tiedLess(const TiedItem& a, const TiedItem& b, LineCollation& collation)
{
    const int byFolded = collation.compareFolded(a.folded, b.folded);
    return byFolded != 0 ? byFolded < 0 : collation.compareExact(a.line, b.line) < 0;
}

// Orders tied items as tiedLess does, each item's key made once: the key of
// what follows the start all the items share, cut where their rests' keys
// order them as their whole keys do (numbers by value part lines of one
// address at their digits, where a comparison would make two keys each time).
void sortByRestKeys(BigVector<TiedItem>::iterator first, BigVector<TiedItem>::iterator last, LineCollation& collation,
                    RestKeys& keys)
{
    if (last - first < 2)
        return;
    std::size_t shared = first->folded.size();
    for (auto item = first + 1; item != last; ++item)
        shared = std::min(shared, unicodetext::commonStart(first->folded, item->folded));
    std::size_t cut = shared;
    for (auto item = first; item != last && cut > 0; ++item)
        cut = std::min(cut, collation.restKeyStart(item->folded, shared));
    keys.bytes.clear();
    keys.ends.clear();
    for (auto item = first; item != last; ++item) {
        collation.appendSortKey(item->folded.substr(cut), keys.bytes);
        keys.ends.push_back(keys.bytes.size());
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < keys.ends.size(); ++i) {
        first[static_cast<std::ptrdiff_t>(i)].restKey =
            std::string_view(keys.bytes).substr(start, keys.ends[i] - start);
        start = keys.ends[i];
    }
    std::sort(first, last, [&](const TiedItem& a, const TiedItem& b) {
        if (const int byKey = a.restKey.compare(b.restKey); byKey != 0)
            return byKey < 0;
        if (const int byForm = a.folded.compare(b.folded); byForm != 0)
            return byForm < 0;
        return collation.compareExact(a.line, b.line) < 0;
    });
}

// Orders tied items as tiedLess does, by the primary places of their
// characters eight at a time from `at` while every item's characters there
// have places: most addresses and paths that share a start then part
// without asking ICU. The items' characters before `at` weigh alike.
void sortByPlaces(BigVector<TiedItem>::iterator first, BigVector<TiedItem>::iterator last, std::size_t at,
                  LineCollation& collation, RestKeys& keys, int depth = 0)
{
    // Deep enough for the lines seen in practice; a few long lines alike
    // for hundreds of characters are left to ICU.
    constexpr int kMostDepth = 32;
    if (last - first < 2)
        return;
    const auto takePlaces = [&] {
        for (auto item = first; item != last; ++item) {
            const std::optional<std::uint64_t> places = collation.primaryPlaces(item->folded, at);
            if (!places)
                return false;
            item->places = *places;
        }
        return true;
    };
    if (depth == kMostDepth || !takePlaces()) {
        sortByRestKeys(first, last, collation, keys);
        return;
    }
    std::sort(first, last, [](const TiedItem& a, const TiedItem& b) { return a.places < b.places; });
    for (auto run = first; run != last;) {
        auto next = run + 1;
        while (next != last && next->places == run->places)
            ++next;
        // Items that end within these characters with places alike weigh
        // alike as a whole: their secondary weights and code points decide.
        if ((run->places & 0xFF) == 0)
            sortByRestKeys(run, next, collation, keys);
        else
            sortByPlaces(run, next, at + 8, collation, keys, depth + 1);
        run = next;
    }
}

// What ordering runs of tied items needs, kept by a worker from one run to
// the next: the folded forms, where each ends, and the items with their
// forms. A long run's take megabytes, so they are big blocks: made afresh
// for each run and grown in small pages, those of the urls corpus's long
// runs took some 30 MB of fresh small pages on two workers (bench/HISTORY.md,
// step 49).
struct TiedRoom {
    BigVector<char> forms;
    BigVector<std::size_t> ends;
    BigVector<TiedItem> tied;
    RestKeys restKeys;
};

// Puts the items of a run of tied items into `room.tied` with their folded
// forms, in the order of their whole keys, then of their folded code
// points.
void sortTied(std::string_view text, const BigVector<Group>& groups, const SortItem* first, const SortItem* last,
              LineCollation& collation, TiedRoom& room)
{
    BigVector<std::size_t>& ends = room.ends;
    BigVector<char>& forms = room.forms;
    ends.clear();
    ends.reserve(static_cast<std::size_t>(last - first));
    std::size_t used = 0;
    std::string storage;
    // The items are in key order, their groups and lines all over memory:
    // each group is fetched well ahead of its line, its line a little ahead
    // (distances: bench/HISTORY.md, step 19).
    constexpr std::ptrdiff_t kGroupsAhead = 16;
    constexpr std::ptrdiff_t kLinesAhead = 8;
    for (const SortItem* item = first; item != last; ++item) {
        if (last - item > kGroupsAhead)
            __builtin_prefetch(&groups[item[kGroupsAhead].group]);
        if (last - item > kLinesAhead)
            __builtin_prefetch(text.data() + groups[item[kLinesAhead].group].offset);
        const std::string_view folded =
            collation.fold(text.substr(groups[item->group].offset, groups[item->group].length), storage);
        // An empty line's form has no bytes, and the forms may have no room yet.
        if (!folded.empty()) {
            std::memcpy(roomFor(forms, used, folded.size()), folded.data(), folded.size());
            used += folded.size();
        }
        ends.push_back(used);
    }
    const std::string_view allForms(forms.data(), used);
    BigVector<TiedItem>& tied = room.tied;
    tied.clear();
    tied.reserve(ends.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const Group& group = groups[first[i].group];
        tied.push_back(
            {allForms.substr(start, ends[i] - start), text.substr(group.offset, group.length), first[i], 0, {}});
        start = ends[i];
    }
    // The forms share at least the start they share with the first.
    std::size_t shared = tied.empty() ? 0 : tied.front().folded.size();
    for (const TiedItem& item : tied)
        shared = std::min(shared, unicodetext::commonStart(tied.front().folded, item.folded));
    sortByPlaces(tied.begin(), tied.end(), shared, collation, room.restKeys);
}

// Orders a run of items whose key prefixes are equal.
void orderTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                  LineCollation& collation, TiedRoom& room)
{
    sortTied(text, groups, first, last, collation, room);
    const BigVector<TiedItem>& tied = room.tied;
    for (std::size_t i = 0; i < tied.size(); ++i)
        first[i] = tied[i].item;
}

// Orders a long run of tied items (addresses or paths of one host share
// far more than a key prefix) with all workers: each sorts a part, then
// each merges the parts' items between two splitters into its own stretch
// of the run. The splitters are items of the first part at even steps,
// found in the other parts by binary search; the parts are cut from one
// run in no particular order, so each holds its share of every stretch.
void orderLongTiedRun(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                      unsigned workers, const std::function<LineCollation&(unsigned)>& collationOf)
{
    const std::ptrdiff_t size = last - first;
    const auto boundary = [&](unsigned part) { return first + size * part / workers; };
    std::vector<TiedRoom> rooms(workers);
    inParallel(workers, [&](unsigned worker) {
        sortTied(text, groups, boundary(worker), boundary(worker + 1), collationOf(worker), rooms[worker]);
    });
    // cuts[stretch][part]: where the part's items of that stretch begin; a
    // few binary searches, made here.
    std::vector<std::vector<std::size_t>> cuts(workers + 1, std::vector<std::size_t>(workers, 0));
    for (unsigned part = 0; part < workers; ++part)
        cuts[workers][part] = rooms[part].tied.size();
    LineCollation& collation = collationOf(0);
    for (unsigned stretch = 1; stretch < workers; ++stretch) {
        for (unsigned part = 0; part < workers; ++part) {
            const TiedItem& splitter = rooms[0].tied[rooms[0].tied.size() * stretch / workers];
            const auto at =
                std::lower_bound(rooms[part].tied.begin(), rooms[part].tied.end(), splitter,
                                 [&](const TiedItem& a, const TiedItem& b) { return tiedLess(a, b, collation); });
            cuts[stretch][part] = static_cast<std::size_t>(at - rooms[part].tied.begin());
        }
    }
    inParallel(workers, [&](unsigned worker) {
        LineCollation& own = collationOf(worker);
        std::vector<std::size_t> taken = cuts[worker];
        const std::vector<std::size_t>& ends = cuts[worker + 1];
        SortItem* out = first;
        for (unsigned part = 0; part < workers; ++part)
            out += taken[part];
        // The next item of each part, the least on top; no two items tie.
        const auto later = [&](unsigned a, unsigned b) {
            return tiedLess(rooms[b].tied[taken[b]], rooms[a].tied[taken[a]], own);
        };
        std::vector<unsigned> heap;
        for (unsigned part = 0; part < workers; ++part) {
            if (taken[part] < ends[part])
                heap.push_back(part);
        }
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const unsigned part = heap.back();
            *out++ = rooms[part].tied[taken[part]++].item;
            if (taken[part] < ends[part])
                std::push_heap(heap.begin(), heap.end(), later);
            else
                heap.pop_back();
        }
    });
}

// Orders the runs of tied items among sorted items. Runs of at least
// kLongTiedRun items are left to `longRuns` when it is given (the length
// that paid on the urls corpus: bench/HISTORY.md, step 16).
constexpr std::ptrdiff_t kLongTiedRun = 4096;

void orderTiedRuns(std::string_view text, const BigVector<Group>& groups, SortItem* first, SortItem* last,
                   LineCollation& collation, std::vector<std::pair<SortItem*, SortItem*>>* longRuns)
{
    TiedRoom room;
    for (SortItem* run = first; run != last;) {
        SortItem* next = run + 1;
        while (next != last && prefixEqual(*run, *next))
            ++next;
        if (longRuns != nullptr && next - run >= kLongTiedRun)
            longRuns->emplace_back(run, next);
        else if (next - run > 1)
            orderTiedRun(text, groups, run, next, collation, room);
        run = next;
    }
}

// Parts the items in two, those whose key prefix is below a middle one taken
// from a sample in front, and returns where the second part starts. Items
// with equal prefixes always end up in the same part.
SortItem* partitionAroundSampledMiddle(SortItem* first, SortItem* last)
{
    const auto count = static_cast<std::size_t>(last - first);
    if (count < 2)
        return last;
    const std::size_t samples = std::min<std::size_t>(count, 1023);
    std::vector<SortItem> sample;
    sample.reserve(samples);
    for (std::size_t k = 0; k < samples; ++k)
        sample.push_back(first[k * count / samples]);
    const auto middle = sample.begin() + static_cast<std::ptrdiff_t>(samples / 2);
    std::nth_element(sample.begin(), middle, sample.end(), prefixLess);
    const SortItem pivot = *middle;
    return std::partition(first, last, [&](const SortItem& item) { return prefixLess(item, pivot); });
}

// The groups in alphabetical order, as items with their key prefixes.
template <typename CollationOf>
BigVector<SortItem> alphabeticalItems(std::string_view text, const BigVector<Group>& groups,
                                      const BigVector<std::uint32_t>* order, unsigned workers,
                                      const CollationOf& collationOf, ProgressMeter& meter)
{
    // One key prefix per group, made in batches that the workers take in
    // turn (keys of long lines cost more). The items are then parted around
    // middle keys, and each part is sorted, its ties included, on its own:
    // no merge is left to do. Batch size: bench/HISTORY.md, step 17.
    BigVector<SortItem> items;
    resizeOnWorkers(items, groups.size(), workers);
    constexpr std::size_t kKeysTaken = 16384;
    Team(workers).forEachItem((groups.size() + kKeysTaken - 1) / kKeysTaken, [&](unsigned worker, std::size_t batch) {
        const std::size_t from = batch * kKeysTaken;
        makeSortItems(text, groups, order, from, std::min(from + kKeysTaken, groups.size()), collationOf(worker), items,
                      meter);
    });
    // Items are parted around sampled middle keys into a few parts per
    // worker: runs of tied prefixes make some parts far slower to sort than
    // others.
    std::vector<std::pair<SortItem*, SortItem*>> parts{{items.data(), items.data() + items.size()}};
    if (workers >= 2) {
        // Eight parts for two workers, at least four a worker for more.
        int levels = 3;
        while ((1u << (levels - 2)) < workers)
            ++levels;
        // The parts of a level are parted at once, a part a worker in turn
        // (one part takes as long alone as cut into stretches that then
        // have to be gathered: the copying costs what the parting saves).
        for (int level = 0; level < levels; ++level) {
            std::vector<std::pair<SortItem*, SortItem*>> halves(2 * parts.size());
            forEachItem(workers, parts.size(), [&](std::size_t part) {
                const auto [first, last] = parts[part];
                SortItem* const middle = partitionAroundSampledMiddle(first, last);
                halves[2 * part] = {first, middle};
                halves[2 * part + 1] = {middle, last};
            });
            parts = std::move(halves);
        }
    }
    // Each worker takes the next part left; long runs of ties are ordered
    // afterwards.
    std::vector<std::vector<std::pair<SortItem*, SortItem*>>> workerLongRuns(workers);
    Team(workers).forEachItem(parts.size(), [&](unsigned worker, std::size_t part) {
        const auto [first, last] = parts[part];
        std::sort(first, last, prefixLess);
        orderTiedRuns(text, groups, first, last, collationOf(worker), workers >= 2 ? &workerLongRuns[worker] : nullptr);
    });
    std::vector<std::pair<SortItem*, SortItem*>> longRuns;
    for (const auto& own : workerLongRuns)
        longRuns.insert(longRuns.end(), own.begin(), own.end());
    // A long run larger than a worker's share of them all is ordered by
    // every worker at once; the others each whole by the next free worker,
    // the longest first, so that none is sorted in parts and merged (on
    // urls, two workers: 26 runs of 4 000 to 85 000 items, 355 000 in all,
    // whose merges had cost a fifth more work).
    std::sort(longRuns.begin(), longRuns.end(),
              [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
    std::ptrdiff_t tied = 0;
    for (const auto& [first, last] : longRuns)
        tied += last - first;
    std::size_t shared = 0;
    for (; shared < longRuns.size() && (longRuns[shared].second - longRuns[shared].first) * workers > tied; ++shared) {
        const auto [first, last] = longRuns[shared];
        orderLongTiedRun(text, groups, first, last, workers, collationOf);
    }
    const auto runWorkers = static_cast<unsigned>(std::clamp<std::size_t>(longRuns.size() - shared, 1, workers));
    std::vector<TiedRoom> rooms(runWorkers);
    Team(runWorkers).forEachItem(longRuns.size() - shared, [&](unsigned worker, std::size_t run) {
        const auto [first, last] = longRuns[shared + run];
        orderTiedRun(text, groups, first, last, collationOf(worker), rooms[worker]);
    });

    return items;
}

// The items in the order of their groups' counts, the largest first, equal
// counts in alphabetical order. Counts and alphabetical places go side by
// side, sorted without looking up the groups again: a part of them a
// worker, each part sorted by its worker, and the parts then merged into
// the new order. At most eight parts: each item is chosen among the parts'
// next ones in turn, which costs less than the sort it shares out only for
// a few (a choice, not measured).
BigVector<SortItem> byCountItems(const BigVector<SortItem>& items, const BigVector<Group>& groups, unsigned workers)
{
    struct Counted {
        std::uint64_t count;
        std::uint64_t place;
    };
    // Places are distinct: no two items are equal in this order, so that
    // any way of sorting gives the same one.
    const auto before = [](const Counted& a, const Counted& b) {
        return a.count != b.count ? a.count > b.count : a.place < b.place;
    };
    const std::size_t size = items.size();
    const unsigned parts = std::clamp(workers, 1u, 8u);
    const auto partStart = [&](unsigned part) { return size * part / parts; };
    BigVector<Counted> counted;
    resizeOnWorkers(counted, size, parts);
    inParallel(parts, [&](unsigned part) {
        for (std::size_t i = partStart(part); i < partStart(part + 1); ++i)
            counted[i] = {items[i].countHint != kCountBeyondHint ? items[i].countHint : groups[items[i].group].count(),
                          i};
        std::sort(counted.begin() + static_cast<std::ptrdiff_t>(partStart(part)),
                  counted.begin() + static_cast<std::ptrdiff_t>(partStart(part + 1)), before);
    });
    BigVector<SortItem> byCount;
    resizeOnWorkers(byCount, size, parts);
    // The parts are merged a stretch of the new order a worker. The
    // stretches are cut at items of the first part at even steps, found in
    // the others by binary search; cuts[stretch][part] is where that part's
    // items of the stretch begin. (Merged by one thread, this took 26 ms of
    // words' 0.58 s on two cores.)
    const unsigned stretches = partStart(1) - partStart(0) >= parts ? parts : 1;
    std::vector<std::vector<std::size_t>> cuts(stretches + 1, std::vector<std::size_t>(parts));
    for (unsigned part = 0; part < parts; ++part) {
        cuts[0][part] = partStart(part);
        cuts[stretches][part] = partStart(part + 1);
    }
    for (unsigned stretch = 1; stretch < stretches; ++stretch) {
        const Counted& splitter = counted[partStart(0) + (partStart(1) - partStart(0)) * stretch / stretches];
        for (unsigned part = 0; part < parts; ++part) {
            const auto partBegin = counted.begin() + static_cast<std::ptrdiff_t>(partStart(part));
            const auto partEnd = counted.begin() + static_cast<std::ptrdiff_t>(partStart(part + 1));
            cuts[stretch][part] =
                static_cast<std::size_t>(std::lower_bound(partBegin, partEnd, splitter, before) - counted.begin());
        }
    }
    inParallel(stretches, [&](unsigned stretch) {
        std::vector<std::size_t> next = cuts[stretch];
        const std::vector<std::size_t>& ends = cuts[stretch + 1];
        std::size_t out = 0;
        std::size_t count = 0;
        for (unsigned part = 0; part < parts; ++part) {
            out += next[part] - partStart(part);
            count += ends[part] - next[part];
        }
        for (const std::size_t last = out + count; out < last; ++out) {
            unsigned first = parts;
            for (unsigned part = 0; part < parts; ++part) {
                if (next[part] < ends[part] && (first == parts || before(counted[next[part]], counted[next[first]])))
                    first = part;
            }
            byCount[out] = items[counted[next[first]++].place];
        }
    });
    return byCount;
}

} // namespace

std::uint64_t countLinesOnWorkers(std::string_view text, unsigned maxWorkers, LineEnds lineEnds)
{
    const unsigned workers = workersFor(text.size(), maxWorkers);
    const std::vector<std::uint64_t> bounds = splitPoints(text, workers, lineEnds);
    std::vector<std::uint64_t> counts(workers, 0);
    inParallel(workers, [&](unsigned worker) {
        counts[worker] = lineEnds.count(text.substr(bounds[worker], bounds[worker + 1] - bounds[worker]));
    });
    return std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
}

GroupedLines groupLines(std::string_view text, std::uint64_t base, Duplicates policy, LineCollation& collation,
                        Progress* progress, unsigned maxWorkers, KeepGroups keepGroups, Ordering ordering,
                        Equality equality, LineEnds lineEnds)
{
    if (text.size() >= kMostTextBytes)
        throw EOutOfMemory();
    // Grouping measures the first half by bytes, key making the second.
    ProgressMeter meter(progress, Stage::Sorting, 2 * text.size() + 2);
    const bool keepLineGroups = policy == Duplicates::Accepted;
    const unsigned workers = workersFor(text.size(), maxWorkers);
    const std::vector<std::uint64_t> bounds = splitPoints(text, workers, lineEnds);

    WorkerCollations collations(collation, workers);
    const auto collationOf = [&](unsigned worker) -> LineCollation& { return collations[worker]; };

    // Where the groups are sorted, several workers group by shares of the
    // hashes. Otherwise a stretch a worker: first-occurrence order numbers
    // the groups as their first lines come.
    const bool byShares = workers >= 2 && ordering.order != LineOrder::FirstOccurrence &&
                          (!keepLineGroups || workers <= kMostPlacedShares);
    BigVector<Group> sharedGroups;
    BigVector<std::uint32_t> firstOrder;
    BigVector<std::uint8_t> lineShares;
    std::vector<BigVector<std::uint32_t>> shareLineGroups;
    std::vector<Grouping> stretches(byShares ? 0 : workers);
    std::vector<Merged> merges(workers);
    if (byShares) {
        SharedGroups shared = groupByShares(text, lineEnds, workers, collationOf, equality, keepLineGroups, meter);
        sharedGroups = std::move(shared.groups);
        firstOrder = std::move(shared.firstOrder);
        lineShares = std::move(shared.lineShares);
        shareLineGroups = std::move(shared.lineGroups);
    } else {
        // Each worker counts its stretch's lines and makes its own table, so
        // that all take their fresh memory at once.
        std::vector<std::uint64_t> stretchLines(workers, 0);
        inParallel(workers, [&](unsigned worker) {
            const std::string_view stretch = text.substr(bounds[worker], bounds[worker + 1] - bounds[worker]);
            stretchLines[worker] = lineEnds.count(stretch);
            prepare(stretches[worker], stretch.size(), stretchLines[worker], keepLineGroups);
        });
        // The later stretches' groups join the first one's: room for a group
        // a line of the text, so that the joins never move them (on urls a
        // copy of 20 MB into as many fresh ones).
        if (workers >= 2)
            stretches[0].groups.reserve(std::accumulate(stretchLines.begin(), stretchLines.end(), std::uint64_t(0)));
        inParallel(workers, [&](unsigned worker) {
            groupStretch(text, bounds[worker], bounds[worker + 1], lineEnds, keepLineGroups, collationOf(worker),
                         equality, stretches[worker], meter);
        });
        // The later stretches join the first one in their order, so that
        // each group keeps its first spelling.
        for (unsigned stretch = 1; stretch < workers; ++stretch)
            merges[stretch] = mergeInto(stretches[0], stretches[stretch], keepLineGroups, text, workers, collationOf,
                                        equality, stretch + 1 < workers ? LearnJoiners::Yes : LearnJoiners::No);
        stretches[0].table = GroupTable(0);
    }
    const BigVector<Group>& groups = byShares ? sharedGroups : stretches[0].groups;

    // In first-occurrence order the groups are numbered as their first lines
    // occur: nothing to sort, and no items to make.
    const bool firstOccurrence = ordering.order == LineOrder::FirstOccurrence;
    BigVector<SortItem> items;
    if (!firstOccurrence) {
        items = alphabeticalItems(text, groups, byShares ? &firstOrder : nullptr, workers, collationOf, meter);
        if (ordering.order == LineOrder::ByCount)
            items = byCountItems(items, groups, workers);
    }
    if (ordering.reverse && policy == Duplicates::Ignored)
        inParallel(workers, [&](unsigned worker) { reversePart(items, worker, workers); });

    meter.finish();

    GroupedLines result;
    const std::size_t listed = firstOccurrence ? groups.size() : items.size();
    const auto groupAt = [&](std::size_t place) -> std::size_t { return firstOccurrence ? place : items[place].group; };
    // A listed group's count, from its item where the item holds it.
    const auto countAt = [&](std::size_t place) -> std::uint64_t {
        if (!firstOccurrence && items[place].countHint != kCountBeyondHint)
            return items[place].countHint;
        return groups[groupAt(place)].count();
    };
    // The groups' records in list order, a part of the list a worker.
    const auto partOf = [&](unsigned part, std::size_t size) { return size * part / workers; };
    if (keepGroups == KeepGroups::Yes) {
        resizeOnWorkers(result.prefixes, items.size(), workers);
        resizeOnWorkers(result.groupSizes, items.size(), workers);
        inParallel(workers, [&](unsigned worker) {
            for (std::size_t place = partOf(worker, items.size()); place < partOf(worker + 1, items.size()); ++place) {
                result.prefixes[place] = items[place].prefix;
                result.groupSizes[place] = groups[items[place].group].count();
            }
        });
    }
    if (policy == Duplicates::Ignored) {
        resizeOnWorkers(result.offsets, listed, workers);
        resizeOnWorkers(result.lengths, listed, workers);
        resizeOnWorkers(result.occurrences, listed, workers);
        inParallel(workers, [&](unsigned worker) {
            for (std::size_t place = partOf(worker, listed); place < partOf(worker + 1, listed); ++place) {
                const Group& group = groups[groupAt(place)];
                result.offsets[place] = base + group.offset;
                result.lengths[place] = group.length;
                result.occurrences[place] = group.count();
            }
        });
        return result;
    }

    // Each group's lines fill its range from the back, so they come out in
    // the reverse of their source order. Grouped by shares, each share's
    // worker places its own groups' lines, picking them out of the text by
    // the lines' shares. Otherwise the last stretch's lines come first, then
    // the one's before it: each stretch places its own lines, from the end
    // of its part of each range; a later stretch's counts, which its merge
    // left, become those ends.
    std::uint64_t lines = lineShares.size();
    for (const Grouping& stretch : stretches)
        lines += stretch.lineGroups.size();
    resizeOnWorkers(result.offsets, lines, workers);
    resizeOnWorkers(result.lengths, lines, workers);
    BigVector<std::uint64_t> firstEnds;
    resizeOnWorkers(firstEnds, groups.size(), workers);
    if (!byShares) {
        for (unsigned stretch = 1; stretch < workers; ++stretch)
            merges[stretch].laterCounts.resize(groups.size(), 0);
    }
    // The ends are found in two passes over the groups in list order, a
    // part of them a worker: each part counts its groups' lines, then sets
    // their ends from where the parts before it end. Each group is in one
    // part only, so no two workers touch one group's numbers.
    const auto partStart = [&](unsigned part) { return listed * part / workers; };
    std::vector<std::uint64_t> partEnds(workers + 1, 0);
    inParallel(workers, [&](unsigned worker) {
        // The later stretches' lines are renumbered as the first stretch
        // numbers their groups, a part of each a worker, so that placing
        // them costs what placing the first stretch's does (looking the
        // numbers up while placing made that twice as slow on words).
        for (unsigned stretch = 1; stretch < stretches.size(); ++stretch) {
            BigVector<std::uint32_t>& lineGroups = stretches[stretch].lineGroups;
            const BigVector<std::uint32_t>& renumbered = merges[stretch].renumbered;
            const std::size_t to = lineGroups.size() * (worker + 1) / workers;
            for (std::size_t line = lineGroups.size() * worker / workers; line < to; ++line)
                lineGroups[line] = renumbered[lineGroups[line]];
        }
        std::uint64_t count = 0;
        for (std::size_t place = partStart(worker); place < partStart(worker + 1); ++place)
            count += countAt(place);
        partEnds[worker + 1] = count;
    });
    for (unsigned part = 0; part < workers; ++part)
        partEnds[part + 1] += partEnds[part];
    inParallel(workers, [&](unsigned worker) {
        std::uint64_t end = partEnds[worker];
        for (std::size_t place = partStart(worker); place < partStart(worker + 1); ++place) {
            const std::size_t g = groupAt(place);
            if (!byShares) {
                std::uint64_t filled = end;
                for (unsigned stretch = workers - 1; stretch >= 1; --stretch) {
                    filled += merges[stretch].laterCounts[g];
                    merges[stretch].laterCounts[g] = filled;
                }
            }
            end += countAt(place);
            firstEnds[g] = end;
        }
    });
    BigVector<SortItem>().swap(items);
    if (byShares) {
        BigVector<Group>().swap(sharedGroups);
        inParallel(workers, [&](unsigned share) {
            const BigVector<std::uint32_t>& own = shareLineGroups[share];
            std::size_t next = 0;
            std::uint64_t line = 0;
            lineEnds.forEach(text, [&](std::string_view bytes, std::uint64_t offset) {
                if (lineShares[line++] != share)
                    return;
                const std::uint64_t at = --firstEnds[own[next++]];
                result.offsets[at] = base + offset;
                result.lengths[at] = checkedLength(bytes.size());
            });
        });
    } else {
        BigVector<Group>().swap(stretches[0].groups);
        inParallel(workers, [&](unsigned worker) {
            placeLines(text, bounds[worker], bounds[worker + 1], lineEnds, base, stretches[worker].lineGroups,
                       worker == 0 ? firstEnds : merges[worker].laterCounts, result);
        });
    }
    // Reversed, the groups come last first and each group's lines in their
    // source order.
    if (ordering.reverse) {
        inParallel(workers, [&](unsigned worker) {
            reversePart(result.offsets, worker, workers);
            reversePart(result.lengths, worker, workers);
        });
    }
    return result;
}

} // namespace lineops::detail
