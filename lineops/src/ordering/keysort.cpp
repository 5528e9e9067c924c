// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "lineops/progress.h"
#include "ordering/sortitems.h"
#include "ordering/ties.h"
#include "parallel/executor.h"

#include <algorithm>
#include <vector>

namespace lineops::detail {

namespace {

constexpr int kPrefixBytes = KeyPrefix::kBytes;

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

// A stretch of items: the first and one past the last.
using ItemRange = std::pair<SortItem*, SortItem*>;

// The items parted around sampled middle keys into a few parts per worker,
// in order: runs of tied prefixes make some parts far slower to sort than
// others.
std::vector<ItemRange> partsOf(BigVector<SortItem>& items, unsigned workers)
{
    std::vector<ItemRange> parts{{items.data(), items.data() + items.size()}};
    if (workers >= 2) {
        // Eight parts for two workers, at least four a worker for more.
        int levels = 3;
        while ((1u << (levels - 2)) < workers)
            ++levels;
        // The parts of a level are parted at once, a part a worker in turn
        // (one part takes as long alone as cut into stretches that then
        // have to be gathered: the copying costs what the parting saves).
        for (int level = 0; level < levels; ++level) {
            std::vector<ItemRange> halves(2 * parts.size());
            forEachItem(workers, parts.size(), [&](std::size_t part) {
                const auto [first, last] = parts[part];
                SortItem* const middle = partitionAroundSampledMiddle(first, last);
                halves[2 * part] = {first, middle};
                halves[2 * part + 1] = {middle, last};
            });
            parts = std::move(halves);
        }
    }
    return parts;
}

// Orders the long runs of ties that the parts' sorts left.
void orderLongRuns(std::string_view text, const BigVector<Group>& groups, std::vector<ItemRange>& longRuns,
                   unsigned workers, const CollationOf& collationOf)
{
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
}

} // namespace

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
    const std::vector<ItemRange> parts = partsOf(items, workers);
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
    orderLongRuns(text, groups, longRuns, workers, collationOf);
    return items;
}

} // namespace lineops::detail
