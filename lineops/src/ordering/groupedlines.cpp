// SPDX-License-Identifier: GPL-3.0-or-later
#include "ordering/groupedlines.h"

#include "grouping/gatheredgroups.h"
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "ordering/sortitems.h"
#include "parallel/executor.h"
#include "text/workercollations.h"

#include <cstdint>
#include <vector>

namespace lineops::detail {

namespace {

// The groups in the order they are listed: as their items say, or in
// first-occurrence order as the groups are numbered.
struct ListedGroups {
    const BigVector<Group>& groups;
    const BigVector<SortItem>& items;
    bool firstOccurrence;

    std::size_t size() const { return firstOccurrence ? groups.size() : items.size(); }
    std::size_t groupAt(std::size_t place) const { return firstOccurrence ? place : items[place].group; }
    // A listed group's count, from its item where the item holds it.
    std::uint64_t countAt(std::size_t place) const
    {
        if (!firstOccurrence && items[place].countHint != kCountBeyondHint)
            return items[place].countHint;
        return groups[groupAt(place)].count();
    }
};

// The groups as items in the order `plan` asks for; none in first-occurrence
// order, where the groups are numbered as their first lines occur: nothing
// to sort.
BigVector<SortItem> orderedItems(std::string_view text, GatheredGroups& gathered, const GroupingPlan& plan,
                                 unsigned workers, const CollationOf& collationOf, ProgressMeter& meter)
{
    const Ordering ordering = plan.ordering;
    const BigVector<Group>& groups = gathered.groups();
    BigVector<SortItem> items;
    if (ordering.order != LineOrder::FirstOccurrence) {
        items = alphabeticalItems(text, groups, gathered.byShares ? &gathered.shared.firstOrder : nullptr, workers,
                                  collationOf, meter);
        if (ordering.order == LineOrder::ByCount)
            items = byCountItems(items, groups, workers);
    }
    if (ordering.reverse && plan.policy == Duplicates::Ignored)
        inParallel(workers, [&](unsigned worker) { reversePart(items, worker, workers); });
    return items;
}

// The groups' records in list order (KeepGroups::Yes), a part of the list a
// worker.
void keepGroupRecords(const BigVector<SortItem>& items, const BigVector<Group>& groups, unsigned workers,
                      GroupedLines& result)
{
    const auto partOf = [&](unsigned part, std::size_t size) { return size * part / workers; };
    resizeOnWorkers(result.prefixes, items.size(), workers);
    resizeOnWorkers(result.groupSizes, items.size(), workers);
    inParallel(workers, [&](unsigned worker) {
        for (std::size_t place = partOf(worker, items.size()); place < partOf(worker + 1, items.size()); ++place) {
            result.prefixes[place] = items[place].prefix;
            result.groupSizes[place] = groups[items[place].group].count();
        }
    });
}

// Under Duplicates::Ignored: each listed group's first line and count, a
// part of the list a worker.
void listFirstLines(const ListedGroups& listed, std::uint64_t base, unsigned workers, GroupedLines& result)
{
    const auto partOf = [&](unsigned part, std::size_t size) { return size * part / workers; };
    const std::size_t size = listed.size();
    resizeOnWorkers(result.offsets, size, workers);
    resizeOnWorkers(result.lengths, size, workers);
    resizeOnWorkers(result.occurrences, size, workers);
    inParallel(workers, [&](unsigned worker) {
        for (std::size_t place = partOf(worker, size); place < partOf(worker + 1, size); ++place) {
            const Group& group = listed.groups[listed.groupAt(place)];
            result.offsets[place] = base + group.offset;
            result.lengths[place] = group.length;
            result.occurrences[place] = group.count();
        }
    });
}

// Where each group's lines end in the list, for its lines to fill its range
// from the back: the first stretch's (or every share's) ends, returned, and
// each later stretch's in its merge's counts, which become those ends.
BigVector<std::uint64_t> lineRangeEnds(const ListedGroups& listed, GatheredGroups& gathered, unsigned workers)
{
    const std::size_t size = listed.size();
    std::vector<Grouping>& stretches = gathered.stretches;
    std::vector<Merged>& merges = gathered.merges;
    BigVector<std::uint64_t> firstEnds;
    resizeOnWorkers(firstEnds, listed.groups.size(), workers);
    if (!gathered.byShares) {
        for (unsigned stretch = 1; stretch < workers; ++stretch)
            merges[stretch].laterCounts.resize(listed.groups.size(), 0);
    }
    // The ends are found in two passes over the groups in list order, a
    // part of them a worker: each part counts its groups' lines, then sets
    // their ends from where the parts before it end. Each group is in one
    // part only, so no two workers touch one group's numbers.
    const auto partStart = [&](unsigned part) { return size * part / workers; };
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
            count += listed.countAt(place);
        partEnds[worker + 1] = count;
    });
    for (unsigned part = 0; part < workers; ++part)
        partEnds[part + 1] += partEnds[part];
    inParallel(workers, [&](unsigned worker) {
        std::uint64_t end = partEnds[worker];
        for (std::size_t place = partStart(worker); place < partStart(worker + 1); ++place) {
            const std::size_t g = listed.groupAt(place);
            if (!gathered.byShares) {
                std::uint64_t filled = end;
                for (unsigned stretch = workers - 1; stretch >= 1; --stretch) {
                    filled += merges[stretch].laterCounts[g];
                    merges[stretch].laterCounts[g] = filled;
                }
            }
            end += listed.countAt(place);
            firstEnds[g] = end;
        }
    });
    return firstEnds;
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

// Every line at its place, from the ends of its group's range. Grouped by
// shares, each share's worker places its own groups' lines, picking them
// out of the text by the lines' shares; otherwise each stretch places its
// own lines, from the end of its part of each range. The groups go first,
// since only the lines' groups are read now.
void placeEveryLine(std::string_view text, std::uint64_t base, const std::vector<std::uint64_t>& bounds,
                    LineEnds lineEnds, unsigned workers, GatheredGroups& gathered, BigVector<std::uint64_t>& firstEnds,
                    GroupedLines& result)
{
    if (gathered.byShares) {
        BigVector<Group>().swap(gathered.shared.groups);
        const BigVector<std::uint8_t>& lineShares = gathered.shared.lineShares;
        inParallel(workers, [&](unsigned share) {
            const BigVector<std::uint32_t>& own = gathered.shared.lineGroups[share];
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
        BigVector<Group>().swap(gathered.stretches[0].groups);
        inParallel(workers, [&](unsigned worker) {
            placeLines(text, bounds[worker], bounds[worker + 1], lineEnds, base, gathered.stretches[worker].lineGroups,
                       worker == 0 ? firstEnds : gathered.merges[worker].laterCounts, result);
        });
    }
}

// Under Duplicates::Accepted: every line in list order. Each group's lines
// fill its range from the back, so they come out in the reverse of their
// source order; grouped a stretch a worker, the last stretch's lines come
// first, then the one's before it. Reversed, the groups come last first
// and each group's lines in their source order.
void listEveryLine(std::string_view text, std::uint64_t base, const std::vector<std::uint64_t>& bounds,
                   const GroupingPlan& plan, unsigned workers, GatheredGroups& gathered, BigVector<SortItem>& items,
                   GroupedLines& result)
{
    std::uint64_t lines = gathered.shared.lineShares.size();
    for (const Grouping& stretch : gathered.stretches)
        lines += stretch.lineGroups.size();
    resizeOnWorkers(result.offsets, lines, workers);
    resizeOnWorkers(result.lengths, lines, workers);
    const ListedGroups listed{gathered.groups(), items, plan.ordering.order == LineOrder::FirstOccurrence};
    BigVector<std::uint64_t> firstEnds = lineRangeEnds(listed, gathered, workers);
    BigVector<SortItem>().swap(items);
    placeEveryLine(text, base, bounds, plan.lineEnds, workers, gathered, firstEnds, result);
    if (plan.ordering.reverse) {
        inParallel(workers, [&](unsigned worker) {
            reversePart(result.offsets, worker, workers);
            reversePart(result.lengths, worker, workers);
        });
    }
}

} // namespace

GroupedLines groupLines(std::string_view text, std::uint64_t base, const GroupingPlan& plan, LineCollation& collation,
                        Progress* progress)
{
    if (text.size() >= kMostTextBytes)
        throw EOutOfMemory();
    // Grouping measures the first half by bytes, key making the second.
    ProgressMeter meter(progress, Stage::Sorting, 2 * text.size() + 2);
    const unsigned workers = workersFor(text.size(), plan.workers);
    const std::vector<std::uint64_t> bounds = splitPoints(text, workers, plan.lineEnds);

    WorkerCollations collations(collation, workers);
    const CollationOf collationOf = [&](unsigned worker) -> LineCollation& { return collations[worker]; };
    GatheredGroups gathered = gatherGroups(text, bounds, plan, workers, collationOf, meter);
    BigVector<SortItem> items = orderedItems(text, gathered, plan, workers, collationOf, meter);
    meter.finish();

    GroupedLines result;
    if (plan.keepGroups == KeepGroups::Yes)
        keepGroupRecords(items, gathered.groups(), workers, result);
    if (plan.policy == Duplicates::Ignored) {
        const ListedGroups listed{gathered.groups(), items, plan.ordering.order == LineOrder::FirstOccurrence};
        listFirstLines(listed, base, workers, result);
        return result;
    }
    listEveryLine(text, base, bounds, plan, workers, gathered, items, result);
    return result;
}

} // namespace lineops::detail
