// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/linegrouping.h"

#include "grouping/gatheredgroups.h"
#include "lineops/lines.h"
#include "parallel/executor.h"

#include <numeric>
#include <vector>

namespace lineops::detail {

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

GatheredGroups gatherGroups(std::string_view text, const std::vector<std::uint64_t>& bounds, const GroupingPlan& plan,
                            unsigned workers, const CollationOf& collationOf, ProgressMeter& meter)
{
    const bool keepLineGroups = plan.policy == Duplicates::Accepted;
    // Where the groups are sorted, several workers group by shares of the
    // hashes. Otherwise a stretch a worker: first-occurrence order numbers
    // the groups as their first lines come.
    GatheredGroups gathered;
    gathered.byShares = workers >= 2 && plan.ordering.order != LineOrder::FirstOccurrence &&
                        (!keepLineGroups || workers <= kMostPlacedShares);
    if (gathered.byShares)
        gathered.shared = groupByShares(text, plan, workers, collationOf, meter);
    else
        groupByStretches(text, bounds, plan, workers, collationOf, meter, gathered);
    return gathered;
}

} // namespace lineops::detail
