// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/runmaking.h"

#include "grouping/linegrouping.h"
#include "io/sourcepieces.h"
#include "io/wholeread.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "parallel/executor.h"
#include "text/workercollations.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <utility>

namespace lineops::detail {

namespace {

// Lets the grouping of a piece hear a request to stop; how far it is, the
// pieces done tell.
class StopOnly : public Progress {
public:
    explicit StopOnly(const Progress* whole) : m_whole(whole) {}
    void advance(Stage, std::uint64_t, std::uint64_t) override {}
    bool stopRequested() const override { return m_whole != nullptr && m_whole->stopRequested(); }

private:
    const Progress* m_whole;
};

// How many source lines a piece grouped holds.
std::uint64_t linesOf(const GroupedLines& grouped, Duplicates policy)
{
    if (policy == Duplicates::Accepted)
        return grouped.offsets.size();
    return std::accumulate(grouped.occurrences.begin(), grouped.occurrences.end(), std::uint64_t(0));
}

// Where the whole lines of `text` that one piece may hold end: at most
// `maxLines` of them, and never after a line end that may still go on (a
// CR at the very end, whose LF may still come).
std::uint64_t wholeLinesEnd(std::string_view text, std::uint64_t maxLines, const LineEnds& lineEnds)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    std::uint64_t cut = 0;
    for (std::uint64_t lines = 0; p != end && lines < maxLines; ++lines) {
        const char* lineEnd = lineEnds.find(p, end);
        if (lineEnd == end || lineEnds.mayGoOn(lineEnd, end))
            break;
        p = lineEnds.skip(lineEnd, end);
        cut = static_cast<std::uint64_t>(p - begin);
    }
    return cut;
}

// The whole lines at the start of a stream, read already, as the first run,
// grouped by every worker into the first worker's file. Returns how many
// bytes it took; the rest of `streamStart` is left in `rest`, and the block
// is given back.
std::uint64_t makeFirstRun(ByteBlock& streamStart, std::string& rest, Runs& made, LineCollation& collation,
                           const Plan& plan, std::vector<std::pair<std::uint64_t, Run>>& numbered)
{
    const OperationOptions& options = plan.options;
    const std::uint64_t cut = wholeLinesEnd(streamStart.view(), plan.pieceLines, plan.lineEnds);
    if (cut > 0) {
        std::string_view text(streamStart.data(), cut);
        if (const std::size_t mark = plan.lineEnds.markBytes(text); mark != 0) {
            made.byteOrderMark = true;
            text.remove_prefix(mark);
        }
        StopOnly watch(options.progress);
        const GroupedLines grouped = groupLines(text, 0, plan.policy, collation, &watch, plan.workers, KeepGroups::Yes,
                                                {}, options.equality, plan.lineEnds);
        numbered.emplace_back(0, writeRun(text, 0, grouped, made.records, collation, *made.files.front()));
        made.lines += linesOf(grouped, plan.policy);
    }
    rest.assign(streamStart.data() + cut, streamStart.size() - cut);
    streamStart = ByteBlock();
    return cut;
}

// The runs of one reading of the source `opened` from where it stands,
// its first bytes `streamStart`; `size` is the source's size where it is
// known (a regular file), else 0.
Runs runsOfPieces(const OpenSource& opened, ByteBlock& streamStart, const std::string& source, LineCollation& collation,
                  const Plan& plan, std::uint64_t size)
{
    const OperationOptions& options = plan.options;
    const Duplicates policy = plan.policy;
    const unsigned workers = plan.workers;
    Runs made;
    made.records = plan.runRecords;
    for (unsigned w = 0; w < workers; ++w)
        made.files.push_back(std::make_unique<TemporaryFile>(plan.temporaryFolder));

    std::vector<std::pair<std::uint64_t, Run>> numbered;
    ProgressMeter meter(options.progress, Stage::Sorting, size);
    std::string rest;
    const std::uint64_t base = makeFirstRun(streamStart, rest, made, collation, plan, numbered);
    meter.add(base);
    // Each worker takes the next piece, groups and orders it alone and
    // writes it as a run to a file of its own; the memory is shared
    // out among them. Runs are put back in source order for the merge.
    SourcePieces pieces(opened, source, plan.lineEnds, plan.pieceLines / workers, plan.longestLine, options.progress,
                        std::move(rest));
    std::mutex taking;
    std::uint64_t taken = numbered.size();
    WorkerCollations collations(collation, workers);
    // The first failure stops the others before their next piece.
    Team team(workers);
    team.run([&](unsigned worker) {
        LineCollation& workerCollation = collations[worker];
        StopOnly watch(options.progress);
        ByteBlock block(std::max<std::uint64_t>(plan.pieceBytes / workers, 64));
        while (!team.stopping()) {
            std::uint64_t number = 0;
            std::uint64_t start = 0;
            std::uint64_t length = 0;
            {
                const std::lock_guard lock(taking);
                start = base + pieces.consumed();
                length = pieces.next(block);
                number = taken++;
            }
            if (length == 0)
                break;
            std::string_view text(block.data(), length);
            if (const std::size_t mark = start == 0 ? plan.lineEnds.markBytes(text) : 0; mark != 0) {
                made.byteOrderMark = true;
                text.remove_prefix(mark);
            }
            const GroupedLines grouped = groupLines(text, 0, policy, workerCollation, &watch, 1, KeepGroups::Yes, {},
                                                    options.equality, plan.lineEnds);
            const Run run = writeRun(text, start, grouped, made.records, workerCollation, *made.files[worker]);
            {
                const std::lock_guard lock(taking);
                numbered.emplace_back(number, run);
                made.lines += linesOf(grouped, policy);
            }
            meter.add(length);
        }
    });
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, run] : numbered)
        made.runs.push_back(run);
    return made;
}

} // namespace

Runs makeRuns(const OpenSource& opened, ByteBlock& streamStart, const std::string& source, LineCollation& collation,
              const Plan& plan)
{
    // A file that changes while it is read gave parts of two contents: it
    // is read again from its start, a few times at most, then refused. A
    // stream is read once, on from where it stands.
    const FileHandle& file = opened.file;
    for (WholeRead read(file.get(), source, WholeRead::Start::Rewound);;) {
        const struct stat& before = read.begin();
        const bool regular = S_ISREG(before.st_mode);
        Runs made = runsOfPieces(opened, streamStart, source, collation, plan,
                                 regular ? static_cast<std::uint64_t>(before.st_size) : 0);
        if (read.changed())
            continue;
        return made;
    }
}

std::uint64_t groupsIn(const std::vector<Run>& runs)
{
    std::uint64_t groups = 0;
    for (const Run& run : runs)
        groups += run.groups;
    return groups;
}

} // namespace lineops::detail
