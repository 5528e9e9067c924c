// SPDX-License-Identifier: GPL-3.0-or-later
#include "grouping/foldedblocks.h"
#include "grouping/gatheredgroups.h"
#include "grouping/groups.h"
#include "lineops/bigmemory.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "parallel/executor.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace lineops::detail {

namespace {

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

// Each worker counts a stretch's lines, then makes its share's table, so
// that all take their fresh memory at once. The first share's groups have
// room for a group a line, so that the others join them unmoved. Returns
// the lines of the text.
std::uint64_t prepareShares(std::string_view text, LineEnds lineEnds, unsigned workers, bool keepLineGroups, Team& team,
                            std::vector<ShareGroups>& out)
{
    const unsigned shares = workers;
    const std::vector<std::uint64_t> stretches = splitPoints(text, workers, lineEnds);
    std::vector<std::uint64_t> stretchLines(workers, 0);
    team.run([&](unsigned worker) {
        stretchLines[worker] =
            lineEnds.count(text.substr(stretches[worker], stretches[worker + 1] - stretches[worker]));
    });
    const std::uint64_t lines = std::accumulate(stretchLines.begin(), stretchLines.end(), std::uint64_t(0));
    team.run([&](unsigned share) {
        out[share].table = GroupTable(std::max({text.size() / 64, lines / 4, std::uint64_t(512) * shares}) / shares);
        out[share].groups.reserve(share == 0 ? lines : lines / shares + lines / (8 * shares) + 1024);
        if (keepLineGroups)
            out[share].lineGroups.reserve(lines / shares + lines / (8 * shares) + 1024);
    });
    return lines;
}

// Places the lines of `text` a block at a time: every worker folds and
// hashes a stretch of the block, then places the lines of its share. Where
// every line is placed, each line's share goes to `shared.lineShares` in
// the text's order.
void placeBlocks(std::string_view text, LineEnds lineEnds, unsigned workers, const CollationOf& collationOf,
                 Equality equality, bool keepLineGroups, Team& team, std::vector<ShareGroups>& out,
                 SharedGroups& shared, ProgressMeter& meter)
{
    // Blocks of a megabyte, as first occurrences read them, and 128 KB a
    // worker beyond eight: what the workers hand over stays in the caches
    // (bench/HISTORY.md, step 25), and each step outweighs waking the
    // workers for it.
    const std::uint64_t kBlockBytes = blockBytesFor(workers);
    const unsigned shares = workers;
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
}

// The groups' numbers in the order their first lines occur: the text cut
// into a stretch a worker, each merging the shares' groups that start in
// its stretch by their offsets. Keys made in that order read the text from
// start to end; in the shares' order they took 26 ms instead of 19 on urls
// with two workers (each share holds every other distinct line). The
// shares' groups are numbered from `starts`.
void numberByFirstLines(std::string_view text, unsigned workers, Team& team, const std::vector<ShareGroups>& out,
                        const std::vector<std::size_t>& starts, SharedGroups& shared)
{
    const unsigned shares = workers;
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
}

} // namespace

SharedGroups groupByShares(std::string_view text, const GroupingPlan& plan, unsigned workers,
                           const CollationOf& collationOf, ProgressMeter& meter)
{
    const LineEnds lineEnds = plan.lineEnds;
    const bool keepLineGroups = plan.policy == Duplicates::Accepted;
    const unsigned shares = workers;
    Team team(workers);
    std::vector<ShareGroups> out(shares);
    const std::uint64_t lines = prepareShares(text, lineEnds, workers, keepLineGroups, team, out);
    SharedGroups shared;
    if (keepLineGroups)
        resizeOnWorkers(shared.lineShares, lines, workers);
    placeBlocks(text, lineEnds, workers, collationOf, plan.equality, keepLineGroups, team, out, shared, meter);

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
    numberByFirstLines(text, workers, team, out, starts, shared);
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

} // namespace lineops::detail
