// SPDX-License-Identifier: GPL-3.0-or-later
#include "ways/runsort.h"

#include "grouping/linegrouping.h"
#include "io/outputbuffer.h"
#include "io/sourcepieces.h"
#include "io/wholeread.h"
#include "lineops/errors.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "parallel/executor.h"
#include "runs/runs.h"
#include "selection/groupselector.h"
#include "text/workercollations.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace lineops::detail {

namespace {

// The places of one part of a merge that reorders start at its number
// shifted by this many bits: room for 2^40 groups a part.
constexpr int kPlaceBitsPerPart = 40;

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

// The runs made from a source, in source order, and the temporary files
// that hold them.
struct Runs {
    std::vector<std::unique_ptr<TemporaryFile>> files;
    std::vector<Run> runs;
    bool byteOrderMark = false;
    // The lines of the pieces, as they were cut.
    std::uint64_t lines = 0;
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
        numbered.emplace_back(0, writeRun(text, 0, grouped, plan.policy, options, collation, *made.files.front()));
        made.lines += linesOf(grouped, plan.policy);
    }
    rest.assign(streamStart.data() + cut, streamStart.size() - cut);
    streamStart = ByteBlock();
    return cut;
}

Runs makeRuns(const OpenSource& opened, ByteBlock& streamStart, const std::string& source, LineCollation& collation,
              const Plan& plan)
{
    const OperationOptions& options = plan.options;
    const Duplicates policy = plan.policy;
    const unsigned workers = plan.workers;
    // A file that changes while it is read gave parts of two contents: it
    // is read again from its start, a few times at most, then refused. A
    // stream is read once, on from where it stands.
    const FileHandle& file = opened.file;
    for (WholeRead read(file.get(), source, WholeRead::Start::Rewound);;) {
        const struct stat& before = read.begin();
        const bool regular = S_ISREG(before.st_mode);
        Runs made;
        for (unsigned w = 0; w < workers; ++w)
            made.files.push_back(std::make_unique<TemporaryFile>(plan.temporaryFolder));

        std::vector<std::pair<std::uint64_t, Run>> numbered;
        ProgressMeter meter(options.progress, Stage::Sorting, regular ? static_cast<std::uint64_t>(before.st_size) : 0);
        std::string rest;
        const std::uint64_t base = makeFirstRun(streamStart, rest, made, collation, plan, numbered);
        meter.add(base);
        // Each worker takes the next piece, groups and orders it alone and
        // writes it as a run to a file of its own; the memory is shared
        // out among them. Runs are put back in source order for the merge.
        SourcePieces pieces(opened, source, plan.lineEnds, plan.pieceLines / workers, plan.longestLine,
                            options.progress, std::move(rest));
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
                const GroupedLines grouped = groupLines(text, 0, policy, workerCollation, &watch, 1, KeepGroups::Yes,
                                                        {}, options.equality, plan.lineEnds);
                const Run run = writeRun(text, start, grouped, policy, options, workerCollation, *made.files[worker]);
                {
                    const std::lock_guard lock(taking);
                    numbered.emplace_back(number, run);
                    made.lines += linesOf(grouped, policy);
                }
                meter.add(length);
            }
        });
        if (read.changed())
            continue;
        std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [number, run] : numbered)
            made.runs.push_back(run);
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

// Merged groups into a run of a later merge: Duplicates::Ignored keeps the
// first spelling of the earliest run; Accepted keeps every line, the later
// runs' first, as the output has them.
class RunSink : public MergeSink {
public:
    RunSink(RunWriter& writer, Duplicates policy) : m_writer(writer), m_policy(policy) {}

    void group(const std::vector<RunReader*>& equal) override
    {
        std::uint64_t count = 0;
        std::uint64_t lineCount = 0;
        for (const RunReader* reader : equal) {
            count += reader->count();
            lineCount += reader->lineCount();
        }
        RunReader& first = *equal.front();
        GroupHeader header;
        header.prefix = first.prefix();
        header.folded = first.folded();
        header.exactIsLine = !first.exact().empty();
        header.count = count;
        header.first = first.first();
        if (m_policy == Duplicates::Ignored) {
            header.lineCount = 1;
            m_writer.beginGroup(header, first.nextLine());
            return;
        }
        // The later runs' lines first; the record begins with the first of
        // them.
        header.lineCount = lineCount;
        std::uint64_t written = 0;
        for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
            for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i, ++written) {
                const std::string_view line = (*reader)->nextLine();
                if (written == 0)
                    m_writer.beginGroup(header, line);
                else
                    m_writer.line(line);
            }
        }
    }

private:
    RunWriter& m_writer;
    Duplicates m_policy;
};

// Merged groups into the output, as the operation writes them: into the
// output itself (OutputBuffer) or into a part of it kept aside (PartFile).
template <typename Out>
class OutputSink : public MergeSink {
public:
    OutputSink(Out& out, Duplicates policy, RunOutput output, std::string_view lineBreak)
        : m_out(out), m_policy(policy), m_output(output), m_lineBreak(lineBreak)
    {
    }

    void group(const std::vector<RunReader*>& equal) override
    {
        if (m_policy == Duplicates::Accepted) {
            for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
                for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i) {
                    m_out.put((*reader)->nextLine());
                    m_out.put(m_lineBreak);
                }
            }
            return;
        }
        m_out.put(equal.front()->nextLine());
        if (m_output == RunOutput::Counts) {
            std::uint64_t count = 0;
            for (const RunReader* reader : equal)
                count += reader->count();
            CountTail room;
            m_out.put(countTail(count, room));
        }
        m_out.put(m_lineBreak);
    }

private:
    Out& m_out;
    Duplicates m_policy;
    RunOutput m_output;
    std::string_view m_lineBreak;
};

// A part of the output merged beside the first, in a temporary file until
// the parts before it are written.
class PartFile {
public:
    static constexpr std::size_t kBytes = kMergePartBytes;

    explicit PartFile(const std::string& folder) : m_file(folder) { m_buffer.reserve(kBytes); }

    void put(std::string_view bytes)
    {
        if (m_buffer.size() + bytes.size() > kBytes)
            flush();
        if (bytes.size() > kBytes)
            m_file.append(bytes);
        else
            m_buffer.append(bytes);
    }

    void flush()
    {
        m_file.append(m_buffer);
        m_buffer.clear();
    }

    // Puts all that was written after what `out` holds, and frees it.
    void moveTo(OutputBuffer& out)
    {
        flush();
        std::string chunk(kBytes, '\0');
        for (std::uint64_t at = 0; at < m_file.size(); at += chunk.size()) {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), m_file.size() - at));
            m_file.readAt(at, chunk.data(), size);
            out.put(std::string_view(chunk.data(), size));
        }
    }

private:
    TemporaryFile m_file;
    std::string m_buffer;
};

// Merged groups into runs in the order the output asks for: each output
// line a record whose key prefix is its place (as two words: where the line
// first occurs, or its count and its place in alphabetical order, or its
// place counted from the end), gathered in memory up to a limit, sorted and
// written as a run. A merge of these runs then writes the output.
class ReorderSink : public MergeSink {
public:
    // Places are counted from `firstPlace`: a merge cut into parts gives each
    // part places above those of the parts before it.
    ReorderSink(Runs& runs, const std::string& folder, Duplicates policy, Ordering ordering, std::uint64_t memory,
                std::uint64_t firstPlace)
        : m_runs(runs), m_folder(folder), m_policy(policy), m_ordering(ordering), m_memory(memory), m_place(firstPlace)
    {
    }

    void group(const std::vector<RunReader*>& equal) override
    {
        if (m_policy == Duplicates::Accepted) {
            // Only reversed: every line its own record, counted from the end.
            for (auto reader = equal.rbegin(); reader != equal.rend(); ++reader) {
                for (std::uint64_t i = 0; i < (*reader)->lineCount(); ++i)
                    add(~m_place++, 0, (*reader)->nextLine(), 1);
            }
            return;
        }
        std::uint64_t count = 0;
        for (const RunReader* reader : equal)
            count += reader->count();
        RunReader& first = *equal.front();
        const std::uint64_t place = m_place++;
        switch (m_ordering.order) {
        case LineOrder::FirstOccurrence: add(first.first(), 0, first.nextLine(), count); break;
        case LineOrder::ByCount:
            if (m_ordering.reverse)
                add(count, ~place, first.nextLine(), count);
            else
                add(~count, place, first.nextLine(), count);
            break;
        case LineOrder::Alphabetical: add(~place, 0, first.nextLine(), count); break;
        }
    }

    // Writes what is gathered as the last run.
    void finish() { writeGathered(); }

private:
    struct Record {
        std::uint64_t key[2];
        std::uint64_t count;
        std::size_t start;
        std::uint32_t length;
    };

    void add(std::uint64_t high, std::uint64_t low, std::string_view line, std::uint64_t count)
    {
        m_records.push_back({{high, low}, count, m_lines.size(), checkedLength(line.size())});
        m_lines.append(line);
        if (m_lines.size() + m_records.size() * sizeof(Record) >= m_memory)
            writeGathered();
    }

    void writeGathered()
    {
        if (m_records.empty())
            return;
        std::sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) {
            return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : a.key[1] < b.key[1];
        });
        // All these runs share one file.
        if (m_runs.files.empty())
            m_runs.files.push_back(std::make_unique<TemporaryFile>(m_folder));
        RunWriter writer(*m_runs.files.front());
        for (const Record& record : m_records) {
            GroupHeader header;
            header.prefix = KeyPrefix{{record.key[0], record.key[1], 0, 0}};
            header.count = record.count;
            header.lineCount = 1;
            writer.beginGroup(header, std::string_view(m_lines).substr(record.start, record.length));
        }
        m_runs.runs.push_back(writer.finish());
        m_records.clear();
        m_lines.clear();
    }

    Runs& m_runs;
    const std::string& m_folder;
    Duplicates m_policy;
    Ordering m_ordering;
    std::uint64_t m_memory;
    std::uint64_t m_place;
    std::vector<Record> m_records;
    std::string m_lines;
};

// Hands on only the merged groups the output keeps.
class SelectingSink : public MergeSink {
public:
    SelectingSink(MergeSink& next, const GroupSelector& selector) : m_next(next), m_selector(selector) {}

    void group(const std::vector<RunReader*>& equal) override
    {
        std::uint64_t count = 0;
        for (const RunReader* reader : equal)
            count += reader->count();
        const RunReader& first = *equal.front();
        if (m_selector.keeps(m_selector.byBytes() ? first.exact() : first.folded(), count))
            m_next.group(equal);
    }

private:
    MergeSink& m_next;
    const GroupSelector& m_selector;
};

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
        const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(plan.mergeWorkers, merges));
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

} // namespace

void sortInRuns(const OpenSource& opened, ByteBlock streamStart, const std::string& source,
                const std::string& outputName, LineCollation& collation, const Plan& plan)
{
    const OperationOptions& options = plan.options;
    Duplicates policy = plan.policy;
    Runs made = makeRuns(opened, streamStart, source, collation, plan);
    plan.countRead(made.lines);
    mergeUntilFew(made, policy, collation, plan);

    // Another order is one more sort, by the place of each output line,
    // whose records then hold one line each. Each range of the merge puts
    // its records in runs of its own.
    if (!options.ordering.isPlain()) {
        Runs reordered;
        reordered.byteOrderMark = made.byteOrderMark;
        {
            ProgressMeter meter(options.progress, Stage::Sorting, groupsIn(made.runs));
            const std::vector<KeyRange> ranges = rangesOf(made.runs, plan.mergeWorkers);
            std::vector<Runs> parts(ranges.size());
            std::vector<std::unique_ptr<ReorderSink>> sinks;
            std::vector<MergeSink*> targets;
            for (std::size_t part = 0; part < ranges.size(); ++part) {
                sinks.push_back(std::make_unique<ReorderSink>(parts[part], plan.temporaryFolder, policy,
                                                              options.ordering, plan.pieceBytes / ranges.size(),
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
        }
        made = std::move(reordered);
        policy = Duplicates::Ignored;
        mergeUntilFew(made, policy, collation, plan);
    }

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

} // namespace lineops::detail
