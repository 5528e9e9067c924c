// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/runsort.h"

#include "io/outputbuffer.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "parallel/executor.h"
#include "runs/runs.h"
#include "selection/groupselector.h"
#include "text/workercollations.h"
#include "ways/mergesinks.h"
#include "ways/runmaking.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// The places of one part of a merge that reorders start at its number
// shifted by this many bits: room for 2^40 groups a part.
constexpr int kPlaceBitsPerPart = 40;

// Merges `runs` cut into `ranges`, each range on a worker of its own into
// `sinks[range]`; with `selector`, only the groups it keeps.
void mergeInRanges(const std::vector<Run>& runs, const std::vector<KeyRange>& ranges, LineCollation& collation,
                   const std::vector<MergeSink*>& sinks, ProgressMeter& meter, const GroupSelector* selector = nullptr)
{
    WorkerCollations collations(collation, static_cast<unsigned>(ranges.size()));
    inParallel(static_cast<unsigned>(ranges.size()), [&](unsigned part) {
        std::vector<RunReader> readers = readersFor(runs, ranges[part]);
        if (selector == nullptr || selector->keepsAll()) {
            mergeRuns(readers, collations[part], *sinks[part], meter, ranges[part]);
            return;
        }
        SelectingSink selected(*sinks[part], *selector);
        mergeRuns(readers, collations[part], selected, meter, ranges[part]);
    });
}

// Merges the first `count` runs into a run a key range, each range on a
// worker of its own into a file of its own; the merged runs take their
// place at the front, so that equal groups still come in source order.
void mergeFirstInRanges(Runs& made, std::size_t count, Duplicates policy, LineCollation& collation, const Plan& plan)
{
    const std::vector<Run> first(made.runs.begin(), made.runs.begin() + static_cast<std::ptrdiff_t>(count));
    ProgressMeter meter(plan.options.progress, Stage::Writing, groupsIn(first));
    const std::vector<KeyRange> ranges = rangesOf(first, plan.mergeWorkers);
    std::vector<std::unique_ptr<TemporaryFile>> files;
    std::vector<std::unique_ptr<RunWriter>> writers;
    std::vector<std::unique_ptr<MergeSink>> sinks;
    std::vector<MergeSink*> targets;
    for (std::size_t part = 0; part < ranges.size(); ++part) {
        files.push_back(std::make_unique<TemporaryFile>(plan.temporaryFolder));
        writers.push_back(std::make_unique<RunWriter>(*files.back()));
        sinks.push_back(std::make_unique<RunSink>(*writers.back(), policy));
        targets.push_back(sinks.back().get());
    }
    mergeInRanges(first, ranges, collation, targets, meter, nullptr);
    std::vector<Run> runs;
    for (const std::unique_ptr<RunWriter>& writer : writers) {
        Run run = writer->finish();
        if (run.groups != 0)
            runs.push_back(std::move(run));
    }
    runs.insert(runs.end(), std::make_move_iterator(made.runs.begin() + static_cast<std::ptrdiff_t>(count)),
                std::make_move_iterator(made.runs.end()));
    made.runs = std::move(runs);
    for (std::unique_ptr<TemporaryFile>& file : files)
        made.files.push_back(std::move(file));
}

// The last merge of runs where each line they hold is written once: each
// range counts its bytes from the runs' sync points and is merged by a
// worker of its own straight into its place in the output, after `head`.
void writeRangesAt(const std::vector<Run>& runs, const std::vector<KeyRange>& ranges, std::string_view head,
                   Duplicates policy, LineCollation& collation, const Plan& plan, ReplacingFile& file,
                   ProgressMeter& meter)
{
    const auto parts = static_cast<unsigned>(ranges.size());
    const std::size_t lineBreak = plan.outputLineEnd().size();
    const std::optional<std::size_t> separator =
        plan.output == RunOutput::Counts ? std::optional<std::size_t>(kCountSeparator.size()) : std::nullopt;
    const auto bytesBelow = [&](const std::optional<KeyPrefix>& bound) -> std::uint64_t {
        return bound ? totalsBelow(runs, *bound).outputBytes(lineBreak, separator) : 0;
    };
    std::vector<std::uint64_t> bounds(parts + 1);
    for (unsigned part = 0; part <= parts; ++part)
        bounds[part] = part;
    std::vector<std::uint64_t> sizes(parts, 0);
    WorkerCollations collations(collation, parts);
    writeInParts(
        file, head, bounds,
        [&](unsigned part, std::uint64_t, std::uint64_t) {
            sizes[part] = bytesBelow(ranges[part].upper) - bytesBelow(ranges[part].lower);
            return sizes[part];
        },
        [&](unsigned part, std::uint64_t, std::uint64_t, OutputBuffer& out) {
            CountedOutput counted(out);
            OutputSink<CountedOutput> sink(counted, policy, plan.output, plan.outputLineEnd());
            std::vector<RunReader> readers = readersFor(runs, ranges[part]);
            mergeRuns(readers, collations[part], sink, meter, ranges[part]);
            out.flush();
            // A range that took other bytes than were counted for it would
            // overwrite the next one or leave a gap.
            if (part + 1 < parts && counted.bytes() != sizes[part])
                throw EInternalError("a range of the merged runs took other bytes than were counted");
        },
        kMergePartBytes);
}

// Merges runs in passes until one merge can read them all at once. Where
// merging the first runs into a run a worker leaves no more than that, only
// those are merged, in key ranges, a range a worker (with two workers each
// piece is half as large, and each worker's part of a merge reads half as
// many runs, so that the runs of a source that one worker merges at once
// need a pass with two). Otherwise the runs of a pass are merged a fan-in
// at a time, each worker taking the next of these merges whole into a file
// of its own.
void mergeUntilFew(Runs& made, Duplicates policy, LineCollation& collation, const Plan& plan)
{
    while (made.runs.size() > plan.fanIn) {
        if (const std::size_t first = made.runs.size() - plan.fanIn + plan.mergeWorkers;
            plan.mergeWorkers < plan.fanIn && first <= plan.fanIn) {
            mergeFirstInRanges(made, first, policy, collation, plan);
            continue;
        }
        ProgressMeter meter(plan.options.progress, Stage::Writing, groupsIn(made.runs));
        const std::size_t merges = (made.runs.size() + plan.fanIn - 1) / plan.fanIn;
        const unsigned workers = plan.mergeWorkersFor(merges);
        std::vector<std::unique_ptr<TemporaryFile>> files;
        for (unsigned worker = 0; worker < workers; ++worker)
            files.push_back(std::make_unique<TemporaryFile>(plan.temporaryFolder));
        std::vector<Run> merged(merges);
        WorkerCollations collations(collation, workers);
        Team team(workers);
        team.forEachItem(merges, [&](unsigned worker, std::size_t m) {
            const std::size_t from = m * plan.fanIn;
            const std::span<const Run> batch(made.runs.data() + from, std::min(plan.fanIn, made.runs.size() - from));
            std::vector<RunReader> readers = readersFor(batch, {});
            RunWriter writer(*files[worker]);
            RunSink sink(writer, policy);
            mergeRuns(readers, collations[worker], sink, meter);
            merged[m] = writer.finish();
        });
        made.files = std::move(files);
        made.runs = std::move(merged);
    }
}

// Another order is one more sort, by the place of each output line, whose
// records then hold one line each (their first spelling alone). Each range
// of the merge of `made` puts its records in runs of its own; only the
// groups the selection keeps are sorted again.
Runs reorder(const Runs& made, LineCollation& collation, const Plan& plan)
{
    const OperationOptions& options = plan.options;
    const Duplicates policy = made.records.policy;
    Runs reordered;
    reordered.records = {.policy = Duplicates::Ignored};
    reordered.byteOrderMark = made.byteOrderMark;
    ProgressMeter meter(options.progress, Stage::Sorting, groupsIn(made.runs));
    const std::vector<KeyRange> ranges = rangesOf(made.runs, plan.mergeWorkers);
    std::vector<Runs> parts(ranges.size());
    std::vector<std::unique_ptr<ReorderSink>> sinks;
    std::vector<MergeSink*> targets;
    for (std::size_t part = 0; part < ranges.size(); ++part) {
        sinks.push_back(std::make_unique<ReorderSink>(parts[part], plan.temporaryFolder, policy, options.ordering,
                                                      plan.pieceBytes / ranges.size(),
                                                      std::uint64_t(part) << kPlaceBitsPerPart));
        targets.push_back(sinks.back().get());
    }
    mergeInRanges(made.runs, ranges, collation, targets, meter, &plan.selector);
    for (std::size_t part = 0; part < ranges.size(); ++part) {
        sinks[part]->finish();
        for (auto& file : parts[part].files)
            reordered.files.push_back(std::move(file));
        for (Run& run : parts[part].runs)
            reordered.runs.push_back(std::move(run));
    }
    return reordered;
}

// The last merge of `made`, into the output.
void writeMerged(const Runs& made, const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    const OperationOptions& options = plan.options;
    const Duplicates policy = made.records.policy;
    ProgressMeter meter(options.progress, Stage::Writing, groupsIn(made.runs));
    ReplacingFile file(outputName, plan.outputErrors(), plan.writtenLines());
    const std::vector<KeyRange> ranges = rangesOf(made.runs, plan.mergeWorkers);
    // Where each line the runs hold is written once (Sort Only, or records
    // of another order, one a line, none in two runs), the bytes of each
    // range are counted from the runs' sync points: every range is written
    // at its offset.
    const bool linesWrittenOnce =
        policy == Duplicates::Accepted ? plan.selector.keepsAll() : !options.ordering.isPlain();
    if (ranges.size() > 1 && file.canWriteAt() && linesWrittenOnce) {
        writeRangesAt(made.runs, ranges, made.byteOrderMark ? kUtf8Bom : std::string_view(), policy, collation, plan,
                      file, meter);
    } else {
        // Otherwise the first range is merged into the output itself, the
        // others into parts beside it, put after it in their order; the
        // first range's worker and the parts' copying leave the writing to
        // another core.
        OutputBuffer out(file, writeAheadFor(plan.workers));
        if (made.byteOrderMark)
            out.put(kUtf8Bom);
        std::vector<std::unique_ptr<PartFile>> partFiles;
        std::vector<std::unique_ptr<MergeSink>> sinks;
        std::vector<MergeSink*> targets;
        sinks.push_back(std::make_unique<OutputSink<OutputBuffer>>(out, policy, plan.output, plan.outputLineEnd()));
        targets.push_back(sinks.back().get());
        for (std::size_t part = 1; part < ranges.size(); ++part) {
            partFiles.push_back(std::make_unique<PartFile>(plan.temporaryFolder));
            sinks.push_back(
                std::make_unique<OutputSink<PartFile>>(*partFiles.back(), policy, plan.output, plan.outputLineEnd()));
            targets.push_back(sinks.back().get());
        }
        // The reordered records were selected as they were made.
        mergeInRanges(made.runs, ranges, collation, targets, meter,
                      options.ordering.isPlain() ? &plan.selector : nullptr);
        for (const auto& part : partFiles)
            part->moveTo(out);
        out.flush();
    }
    // The last chance to stop: after the commit the output is replaced.
    meter.finish();
    file.commit();
}

} // namespace

void sortInRuns(const OpenSource& opened, ByteBlock streamStart, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    Runs made = makeRuns(opened, streamStart, source, collation, plan);
    plan.countRead(made.lines);
    mergeUntilFew(made, made.records.policy, collation, plan);
    if (!plan.options.ordering.isPlain()) {
        made = reorder(made, collation, plan);
        mergeUntilFew(made, made.records.policy, collation, plan);
    }
    writeMerged(made, outputName, collation, plan);
}

} // namespace lineops::detail
