// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "ordering/sortitems.h"
#include "parallel/executor.h"
#include "parallel/kwaymerge.h"

#include <algorithm>
#include <vector>

namespace lineops::detail {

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
        // The parts' next items merged; no two tie (their places differ).
        KWayMerge merge(parts,
                        [&](std::size_t a, std::size_t b) { return before(counted[next[a]], counted[next[b]]); });
        merge.start([&](std::size_t part) { return next[part] < ends[part]; });
        for (const std::size_t last = out + count; out < last; ++out) {
            const std::size_t first = merge.top();
            byCount[out] = items[counted[next[first]++].place];
            merge.replaceTop(next[first] < ends[first]);
        }
    });
    return byCount;
}

} // namespace lineops::detail
