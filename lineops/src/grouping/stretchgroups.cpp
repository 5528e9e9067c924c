// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/gatheredgroups.h"
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "parallel/executor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace lineops::detail {

namespace {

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

    // Inlined into the loop over the lines by force: whether the compiler
    // does so of itself depends on what else the file holds, and a call a
    // line cost 7 % more instructions at one worker (callgrind, words).
    const auto addLine = [&](std::string_view line, std::uint64_t offset) __attribute__((always_inline))
    {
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
    };
    lineEnds.forEach(text.substr(from, to - from), addLine);
    placeBatch();
    meter.add(unreported);
}

// Whether the first stretch's table learns of the groups that join it: only
// while further stretches are still to be merged.
enum class LearnJoiners { No, Yes };

// What a later group becomes that no group of the first stretch is equal to:
// a group of its own, joining the first stretch's.
constexpr std::uint32_t kJoins = std::numeric_limits<std::uint32_t>::max();

// Looks up the groups of `later` in the first stretch's table, which the
// workers only read, a part of them a worker, by the top halves of the
// hashes their own table kept (`tops`): each gets the number of the equal
// group of the first stretch in `renumbered`, or kJoins. Returns how many of
// each part's groups join as groups of their own.
std::vector<std::size_t> lookUpLater(const Grouping& first, const Grouping& later, std::string_view text,
                                     unsigned workers, const CollationOf& collationOf, Equality equality,
                                     const BigVector<std::uint32_t>& tops, BigVector<std::uint32_t>& renumbered)
{
    const std::size_t count = later.groups.size();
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
                renumbered[start + i] = target.value_or(kJoins);
                if (!target)
                    ++joining;
            }
        }
        joiners[worker] = joining;
    });
    return joiners;
}

// Joins the groups of `later` into the first stretch's, a part a worker: an
// equal group adds its count, the others take the places from where
// `joiners` says each part's first goes, in their order. Each group of the
// first stretch is the target of one later group at most, so no two workers
// touch one group.
void joinLater(Grouping& first, const Grouping& later, const std::vector<std::size_t>& joiners, bool countLater,
               unsigned workers, Merged& merged)
{
    const std::size_t count = later.groups.size();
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
}

// Adds the groups that joined (numbered from `before` on) to the first
// stretch's table: not in it, as the lookup found, each placed at the end
// of its probe.
void learnJoiners(GroupTable& table, const BigVector<std::uint32_t>& renumbered, const BigVector<std::uint32_t>& tops,
                  std::size_t before)
{
    for (std::size_t g = 0; g < renumbered.size(); ++g) {
        const std::uint32_t target = renumbered[g];
        if (target < before)
            continue;
        table.findOrAdd(
            GroupTable::hashWithTop(tops[g]), target, [](std::uint32_t) { return false; }, [] {});
        table.growIfNeeded();
    }
}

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
Merged mergeInto(Grouping& first, Grouping& later, bool countLater, std::string_view text, unsigned workers,
                 const CollationOf& collationOf, Equality equality, LearnJoiners learn)
{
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
    std::vector<std::size_t> joiners =
        lookUpLater(first, later, text, workers, collationOf, equality, tops, merged.renumbered);

    // The groups that join are numbered after the first stretch's, each
    // part's after those of the parts before it; then every worker joins
    // its part.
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
    joinLater(first, later, joiners, countLater, workers, merged);
    if (learn == LearnJoiners::Yes)
        learnJoiners(first.table, merged.renumbered, tops, before);
    BigVector<Group>().swap(later.groups);
    later.table = GroupTable(0);
    return merged;
}

} // namespace

void groupByStretches(std::string_view text, const std::vector<std::uint64_t>& bounds, const GroupingPlan& plan,
                      unsigned workers, const CollationOf& collationOf, ProgressMeter& meter, GatheredGroups& gathered)
{
    const LineEnds lineEnds = plan.lineEnds;
    const bool keepLineGroups = plan.policy == Duplicates::Accepted;
    std::vector<Grouping>& stretches = gathered.stretches;
    std::vector<Merged>& merges = gathered.merges;
    stretches.resize(workers);
    merges.resize(workers);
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
                     plan.equality, stretches[worker], meter);
    });
    // The later stretches join the first one in their order, so that
    // each group keeps its first spelling.
    for (unsigned stretch = 1; stretch < workers; ++stretch)
        merges[stretch] = mergeInto(stretches[0], stretches[stretch], keepLineGroups, text, workers, collationOf,
                                    plan.equality, stretch + 1 < workers ? LearnJoiners::Yes : LearnJoiners::No);
    stretches[0].table = GroupTable(0);
}

} // namespace lineops::detail
