// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/operations.h"

#include "grouping/linegrouping.h"
#include "io/outputbuffer.h"
#include "io/sourcefeed.h"
#include "io/sourcepieces.h"
#include "io/utf16.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/resources.h"
#include "lineops/sortedlinelist.h"
#include "runs/runs.h"
#include "text/workercollations.h"
#include "ways/firstoccurrences.h"
#include "ways/listedoutput.h"
#include "ways/runsort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lineops {

namespace {

// Memory that runs out anywhere in an operation is reported as one error;
// the output has not been touched by then.
template <typename Work>
void reportingMemory(Work&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

// Whether the work on the source may fit in one piece: its size says so,
// and the lines of its first megabyte, taken for the whole, do not say
// otherwise by far. Only then is it read whole to count its lines.
bool mayFitInOnePiece(int file, const std::string& source, const detail::Plan& plan)
{
    struct stat info {};
    if (::fstat(file, &info) != 0)
        throwOpenError(source, errno);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > plan.pieceBytes)
        return false;
    if (size < plan.pieceLines)
        return true;
    std::string sample(std::size_t(1) << 20, '\0');
    const ssize_t got = ::pread(file, sample.data(), sample.size(), 0);
    if (got <= 0)
        return true;
    sample.resize(static_cast<std::size_t>(got));
    return plan.lineEnds.count(sample) * size / sample.size() <= plan.pieceLines + plan.pieceLines / 4;
}

// Tells options.explain, where someone listens, the plan and the way the
// operation takes, "because" what.
class Explanation {
public:
    Explanation(const detail::Plan& plan, const LineCollation& collation) : m_options(plan.options)
    {
        if (!m_options.explain)
            return;
        m_plan = "budget " + mebibytes(plan.budget) +
                 (plan.budgetCut     ? " (as given, cut to what the process may use)"
                  : plan.budgetGiven ? " (as given)"
                                     : " (what the process may use)") +
                 ", " + std::to_string(plan.workers) + " worker" + (plan.workers == 1 ? "" : "s") +
                 (plan.workersCut             ? " (as many as the open-file limit allows)"
                  : m_options.workers == 0    ? ", one for each core the process may use"
                  : plan.workers > plan.cores ? ", as asked, more than the " + std::to_string(plan.cores) + " cores"
                                              : ", as asked") +
                 (plan.mergeWorkers < plan.workers
                      ? ", " + std::to_string(plan.mergeWorkers) + " of them merging runs at once within the budget"
                      : std::string()) +
                 ", a piece at most " + mebibytes(plan.pieceBytes) + " and " + std::to_string(plan.pieceLines) +
                 " lines" + (plan.lineEnds.nul() ? ", lines ended by NUL" : "") + ", " + orderOf(collation);
        if (plan.selector.bytes() != 0)
            m_plan += ", the lists' lines held in " + mebibytes(plan.selector.bytes()) + " of the budget";
        if (const detail::ListParts* parts = plan.selector.listsOnDisk())
            m_plan += ", the lists' lines parted on disk from \"" + nameForMessage(plan.selector.listsOnDiskFrom()) +
                      "\" on (" + mebibytes(parts->bytes()) + " in " + std::to_string(parts->parts()) + " parts)";
    }

    // The plan is told before the first way only.
    void way(const std::string& way, const std::string& because)
    {
        if (!m_options.explain)
            return;
        if (!std::exchange(m_planTold, true))
            m_options.explain("plan: " + m_plan);
        m_options.explain("way: " + way + ", because " + because);
    }

    // Which order the collation made for the operation gives.
    static std::string orderOf(const LineCollation& collation)
    {
        const std::string numbers = collation.ordersNaturalNumbers() ? ", digit runs by their value" : "";
        if (!collation.ordersByCodePoints())
            return "the order of the locale \"" + collation.settings().icuLocale + "\"" + numbers;
        return (collation.ordersByBytes() ? "by bytes" : "by folded code points, then bytes") + numbers;
    }

    static std::string mebibytes(std::uint64_t bytes)
    {
        if (bytes < (10u << 10))
            return std::to_string(bytes) + " bytes";
        if (bytes < (10u << 20))
            return std::to_string((bytes + 512) >> 10) + " KiB";
        return std::to_string((bytes + (1u << 19)) >> 20) + " MiB";
    }

private:
    const OperationOptions& m_options;
    std::string m_plan;
    bool m_planTold = false;
};

// Sort Only has only the alphabetical order and keeps every line,
// Deduplicate has no counts to order by, and first occurrences have no way
// back; the first of these that the options meet is told.
void checkFits(Duplicates policy, detail::RunOutput output, const OperationOptions& options)
{
    const LineOrder order = options.ordering.order;
    const Occurrences occurrences = options.selection.occurrences;
    const bool everyLine = policy == Duplicates::Accepted;
    if (order == LineOrder::FirstOccurrence && everyLine)
        throw EOptionMisfit("--keep-order applies to dedupe and count");
    if (order == LineOrder::FirstOccurrence && options.ordering.reverse)
        throw EOptionMisfit("--keep-order cannot be reversed");
    if (order == LineOrder::ByCount && output != detail::RunOutput::Counts)
        throw EOptionMisfit("--by-count applies to count");
    if (occurrences == Occurrences::Repeated && everyLine)
        throw EOptionMisfit("--repeated applies to dedupe and count");
    if (occurrences == Occurrences::Unique && everyLine)
        throw EOptionMisfit("--unique applies to dedupe and count");
}

// Standard input can be read only once: of two of its names among the
// sources and lists, the one read later would get nothing.
void checkStandardInput(const std::vector<std::string>& sources, const Selection& selection)
{
    int named = 0;
    for (const auto* names : {&sources, &selection.subtract, &selection.common}) {
        for (const std::string& name : *names)
            named += namesStandardInput(name) ? 1 : 0;
    }
    if (named > 1)
        throw Error("Standard input is named more than once among the sources and lists; it can be read only once.");
}

OperationResult run(Duplicates policy, detail::RunOutput output, const std::vector<std::string>& sources,
                    const std::string& outputName, const LineCollation& shared, const OperationOptions& options);

// What a stream's first piece holds, read on after its first bytes: up
// to a piece's bytes, and not many more than a piece's lines.
struct StreamPiece {
    ByteBlock bytes;
    bool ended = false;
};

// Reads a stream on after its first bytes, `start`, into a block of a
// piece's bytes, stopping at its end, when the block is full, or once the
// lines read are more than a piece may hold (found a step at a time, so
// that what is read beyond them stays small). The block's room is taken
// as address space, and only what it fills becomes memory.
StreamPiece readStreamPiece(const OpenSource& stream, const std::string& name, const std::string& start,
                            const detail::Plan& plan)
{
    constexpr std::uint64_t kStep = std::uint64_t(4) << 20;
    StreamPiece piece;
    std::optional<ByteBlock> room = ByteBlock::ifAvailable(std::max<std::uint64_t>(plan.pieceBytes, start.size()));
    if (!room) {
        // No room for a piece at once: the runs take the stream on from its
        // first bytes, a smaller piece at a time.
        piece.bytes = ByteBlock(start.size());
        std::memcpy(piece.bytes.data(), start.data(), start.size());
        return piece;
    }
    piece.bytes = std::move(*room);
    char* const data = piece.bytes.data();
    if (!start.empty())
        std::memcpy(data, start.data(), start.size());
    std::uint64_t filled = start.size();
    std::uint64_t lines = plan.lineEnds.count(start);
    while (filled < piece.bytes.size() && lines <= plan.pieceLines) {
        const std::size_t step = static_cast<std::size_t>(std::min(kStep, piece.bytes.size() - filled));
        const std::size_t got = readSource(stream, data + filled, step, name, plan.options.progress);
        if (got == 0) {
            piece.ended = true;
            break;
        }
        lines += plan.lineEnds.count(std::string_view(data + filled, got));
        filled += got;
    }
    piece.bytes.truncate(filled);
    return piece;
}

// Whether a text read whole fits the work on one piece.
bool fitsOnePiece(std::string_view text, const detail::Plan& plan)
{
    return text.size() <= plan.pieceBytes &&
           (text.size() < plan.pieceLines ||
            detail::countLinesOnWorkers(text, plan.workers, plan.lineEnds) <= plan.pieceLines);
}

// The whole source in one sorted line list, set up as the plan says.
void workInMemory(ByteBlock text, const std::string& outputName, LineCollation& collation, const detail::Plan& plan)
{
    SortedLineList list(plan.policy, collation);
    list.setProgress(plan.options.progress);
    list.setWorkers(plan.workers);
    list.setLineBreak(plan.options.lineBreak);
    list.setLineEnds(plan.lineEnds);
    list.setOrdering(plan.options.ordering);
    list.setEquality(plan.options.equality);
    plan.countRead(detail::countLinesOnWorkers(text.view(), plan.workers, plan.lineEnds));
    list.loadFromText(std::move(text));
    const detail::GroupSelector& selector = plan.selector;
    if (!selector.keepsAll()) {
        detail::WorkerCollations collations(collation, plan.workers);
        std::vector<std::string> storage(plan.workers);
        list.keepOnly([&](std::string_view line, std::uint64_t occurrences, unsigned worker) {
            return selector.keepsLine(line, occurrences, collations[worker], storage[worker]);
        });
    }
    if (plan.output == detail::RunOutput::Counts)
        list.saveCountsToFile(outputName);
    else
        list.saveToFile(outputName);
    // Each entry is a line of the output.
    if (plan.tally != nullptr)
        plan.tally->linesWritten = list.count();
}

// A UTF-16 source is turned into UTF-8 in a temporary file, worked there as
// UTF-8 text of the same locale into another one, and the result turned
// back into UTF-16 of the same byte order, after its mark; an odd last
// byte of the source, no unit of any line, is the output's last byte. Both
// temporary files are unnamed; the program reaches them through
// /proc/self/fd.
void runUtf16(detail::Utf16 form, const OpenSource& opened, std::string_view afterMark, const std::string& source,
              const std::string& outputName, LineCollation& collation, const detail::Plan& plan)
{
    const OperationOptions& options = plan.options;
    const std::string& folder = plan.temporaryFolder;
    detail::TemporaryFile utf8Source(folder);
    const std::optional<char> odd = detail::utf16ToUtf8(opened, source, form, afterMark, utf8Source, options.progress);
    // Read once: what came may be of two contents.
    detail::checkUnchangedSinceOpened(opened, source);
    detail::TemporaryFile utf8Output(folder);
    TextSettings utf8Settings = collation.settings();
    utf8Settings.charset = "UTF-8";
    LineCollation utf8Collation(utf8Settings);
    OperationOptions inner = options;
    inner.streamSources = false;
    inner.temporaryFolder = folder;
    // The copies' lines are the source's and the output's.
    const OperationResult copied = run(plan.policy, plan.output, {"/proc/self/fd/" + std::to_string(utf8Source.get())},
                                       "/proc/self/fd/" + std::to_string(utf8Output.get()), utf8Collation, inner);

    ReplacingFile result(outputName, plan.outputErrors());
    {
        detail::OutputBuffer out(result);
        out.put(detail::utf16Mark(form));
        detail::utf8ToUtf16(utf8Output.get(), form, out);
        if (odd)
            out.put(std::string_view(&*odd, 1));
        out.flush();
    }
    if (options.progress != nullptr && options.progress->stopRequested())
        throw ECancelled();
    result.commit();
    if (plan.tally != nullptr) {
        plan.tally->linesRead = copied.linesRead;
        plan.tally->linesWritten = copied.linesWritten;
    }
}

// A text read whole that fits one piece, worked in memory; false, with
// nothing written, where first occurrences' distinct lines need more
// than the piece leaves beside the text.
bool workedWhole(ByteBlock& text, const std::string& outputName, LineCollation& collation, const detail::Plan& plan,
                 Explanation& explanation, const std::string& because)
{
    if (plan.options.ordering.order != LineOrder::FirstOccurrence) {
        explanation.way("in memory", because);
        workInMemory(std::move(text), outputName, collation, plan);
        return true;
    }
    const std::uint64_t room = plan.pieceMemory() - std::min<std::uint64_t>(plan.pieceMemory(), text.size());
    explanation.way("first occurrences in memory, else runs on disk in " + plan.temporaryFolder,
                    because + ", if its distinct lines fit");
    return detail::keepFirstOccurrencesOf(text.view(), outputName, collation, plan, room);
}

// Why first occurrences are read in blocks.
std::string onlyDistinctHeld(const detail::Plan& plan)
{
    return "only the distinct lines are held; should they need more than " +
           Explanation::mebibytes(plan.distinctMemory()) + ", every line goes on to buckets by its hash in " +
           plan.temporaryFolder + ", each bucket grouped alone";
}

// A stream in first-occurrence order is read in blocks, as a file is,
// whatever its size. In another order it is read into memory up to a
// piece: worked there when it ends within it, otherwise that piece is the
// first of the runs.
void workStream(const OpenSource& opened, const std::string& start, const std::string& source,
                const std::string& outputName, LineCollation& collation, const detail::Plan& plan,
                Explanation& explanation)
{
    if (plan.options.ordering.order == LineOrder::FirstOccurrence) {
        explanation.way("first occurrences read in blocks", "the source is a stream and " + onlyDistinctHeld(plan));
        detail::keepFirstOccurrencesOfStream(opened, start, source, outputName, collation, plan);
        return;
    }
    StreamPiece piece = readStreamPiece(opened, source, start, plan);
    if (piece.ended && fitsOnePiece(piece.bytes.view(), plan)) {
        if (workedWhole(piece.bytes, outputName, collation, plan, explanation,
                        "the stream ended within one piece (" + Explanation::mebibytes(piece.bytes.size()) + ")"))
            return;
    } else {
        explanation.way("runs on disk in " + plan.temporaryFolder,
                        "the stream is more than one piece (" + Explanation::mebibytes(plan.pieceBytes) + " and " +
                            std::to_string(plan.pieceLines) + " lines), read once in pieces");
    }
    detail::sortInRuns(opened, std::move(piece.bytes), source, outputName, collation, plan);
}

// Where the lists outgrew memory, the output is made whole into a
// temporary file first, and the lists' parts then sort it out into
// `outputName`. `work(to)` makes the output into `to`, and says false
// where it wrote nothing since another way is to follow. `start` is the
// first bytes of the text worked: a mark there is the output's too.
template <typename Work>
bool throughLists(std::string_view start, const std::string& outputName, LineCollation& collation,
                  const detail::Plan& plan, Explanation& explanation, Work&& work)
{
    if (plan.selector.listsOnDisk() == nullptr)
        return work(outputName);
    detail::TemporaryFile made(plan.temporaryFolder);
    if (!work("/proc/self/fd/" + std::to_string(made.get())))
        return false;
    // What the lists sort out is the output; the whole one made first is not.
    if (plan.tally != nullptr)
        plan.tally->linesWritten = 0;
    explanation.way("the output sorted out by the lists' parts",
                    "the lists' lines outgrew half the budget and were parted on disk in " + plan.temporaryFolder);
    detail::writeListed(made, start.substr(0, plan.lineEnds.markBytes(start)), outputName, collation, plan);
    return true;
}

// The work on one source of UTF-8 or one-byte text, opened already, whose
// first bytes `start` were read from it.
void workText(const OpenSource& opened, const std::string& start, const std::string& source,
              const std::string& outputName, LineCollation& collation, const detail::Plan& plan,
              Explanation& explanation)
{
    const OperationOptions& options = plan.options;
    const std::string runsIn = "runs on disk in " + plan.temporaryFolder;
    const int file = opened.file.get();
    // A stream is read once, whatever its size.
    if (opened.stream) {
        workStream(opened, start, source, outputName, collation, plan, explanation);
        return;
    }
    // First occurrences need only the distinct lines in memory, never
    // the whole source.
    if (options.ordering.order == LineOrder::FirstOccurrence)
        explanation.way("first occurrences read in blocks", onlyDistinctHeld(plan));
    if (options.ordering.order == LineOrder::FirstOccurrence &&
        detail::keepFirstOccurrences(file, source, outputName, collation, plan))
        return;
    // A source whose work fits in memory is worked there in one go.
    if (mayFitInOnePiece(file, source, plan)) {
        ByteBlock text = readSourceFile(file, source, options.progress, plan.workers);
        if (fitsOnePiece(text.view(), plan)) {
            explanation.way("in memory",
                            "the source's " + Explanation::mebibytes(text.size()) + " and its lines fit one piece");
            workInMemory(std::move(text), outputName, collation, plan);
            return;
        }
    }
    explanation.way(runsIn, "the source's bytes or lines are more than one piece may hold");
    detail::sortInRuns(opened, {}, source, outputName, collation, plan);
}

// Which UTF-16 a source that starts with `start` is. Lines ended by NUL
// have no marks: a UTF-16 mark is two bytes of the first line, as a UTF-8
// one is three.
detail::Utf16 utf16FormOf(std::string_view start, LineEnds lineEnds)
{
    return lineEnds.nul() ? detail::Utf16::No : detail::utf16MarkOf(start);
}

// The work on one source, opened already, whose first bytes `start` were
// read from it.
void workSource(const OpenSource& opened, std::string start, const std::string& source, const std::string& outputName,
                LineCollation& collation, const detail::Plan& plan)
{
    Explanation explanation(plan, collation);
    if (const detail::Utf16 form = utf16FormOf(start, plan.lineEnds); form != detail::Utf16::No) {
        explanation.way("UTF-8 copies in " + plan.temporaryFolder,
                        "the source starts with a UTF-16 byte-order mark (the copy's own way follows)");
        runUtf16(form, opened, std::string_view(start).substr(detail::kUtf16MarkBytes), source, outputName, collation,
                 plan);
        return;
    }
    throughLists(start, outputName, collation, plan, explanation, [&](const std::string& to) {
        workText(opened, start, source, to, collation, plan, explanation);
        return true;
    });
}

// The descriptors kept free of sources held open at once: what the work
// holds besides (see the plan's workers).
constexpr std::uint64_t kDescriptorsBesideSources = 16;

// Opens every source, in their order, before anything is read, so that one
// that cannot be opened fails before any work; reads the first bytes of
// each, which tell a compressed source. Of the descriptors the process may
// still open, the sources hold at most half at once, the rest is the
// workers'.
std::vector<detail::FeedSource> openSources(const std::vector<std::string>& sources, const OperationOptions& options)
{
    const std::uint64_t available = availableDescriptors();
    const std::uint64_t keptOpen = available > kDescriptorsBesideSources
                                       ? std::max<std::uint64_t>((available - kDescriptorsBesideSources) / 2, 1)
                                       : 1;
    return detail::openInTurn(sources, options.streamSources, options.progress, keptOpen);
}

OperationResult run(Duplicates policy, detail::RunOutput output, const std::vector<std::string>& sources,
                    const std::string& outputName, const LineCollation& shared, const OperationOptions& options)
{
    checkFits(policy, output, options);
    if (sources.empty())
        throw Error("No source was given.");
    checkStandardInput(sources, options.selection);
    // The caller's collation may serve others at once; this operation folds
    // and compares with a copy of its own, made for its equality and order.
    LineCollation collation = shared.cloneFor(options.equality, options.naturalNumbers);
    // Learnt once here, so that the workers' clones copy it.
    if (options.ordering.order != LineOrder::FirstOccurrence)
        collation.learnOrder();
    // Counted by the ways as they cut the source into lines and write the
    // output, never by reading either again.
    detail::Tally tally;
    reportingMemory([&] {
        // Each source is opened once, and every path reads that: what is
        // told of it is told of what is read.
        std::vector<detail::FeedSource> opened = openSources(sources, options);
        const bool decodes = std::any_of(opened.begin(), opened.end(), [&](const detail::FeedSource& source) {
            return options.decompress && detail::isCompressed(source.start);
        });
        // Resolved once, before the sources are read past their first
        // bytes; every way below takes it whole.
        // A UTF-16 source is worked as a UTF-8 copy, whose own run reads
        // the lists.
        const bool utf16 =
            opened.size() == 1 && !decodes && utf16FormOf(opened.front().start, options.lineEnd) != detail::Utf16::No;
        using Sources = detail::Plan::Sources;
        detail::Plan plan(policy, output, options, outputName, collation,
                          decodes ? Sources::Compressed
                          : utf16 ? Sources::Utf16
                                  : Sources::Plain);
        plan.tally = &tally;
        const std::string& name = sources.front();
        if (opened.size() == 1 && !decodes) {
            workSource(opened.front().opened, std::move(opened.front().start), name, outputName, collation, plan);
            return;
        }
        // Several plain files that fit one piece together are read like
        // one file, straight into one block.
        if (!decodes) {
            if (std::optional<ByteBlock> joined =
                    detail::readJoinedFiles(opened, plan.pieceBytes, plan.workers, plan.lineEnds)) {
                Explanation explanation(plan, collation);
                if (fitsOnePiece(joined->view(), plan) &&
                    throughLists(opened.front().start, outputName, collation, plan, explanation,
                                 [&](const std::string& to) {
                                     return workedWhole(*joined, to, collation, plan, explanation,
                                                        "the sources' " + Explanation::mebibytes(joined->size()) +
                                                            " and their lines fit one piece");
                                 }))
                    return;
            }
        }
        // Several sources, or a compressed one, are one stream.
        detail::SourceFeed feed(std::move(opened), options.decompress, plan.decoderMemory, plan.lineEnds);
        workSource(feed.stream(), readStart(feed.stream(), name, detail::kMagicBytes, options.progress), name,
                   outputName, collation, plan);
    });
    return {tally.linesRead.load(), tally.linesWritten.load()};
}

} // namespace

void checkOptions(Operation operation, const OperationOptions& options)
{
    switch (operation) {
    case Operation::Deduplicate: checkFits(Duplicates::Ignored, detail::RunOutput::Lines, options); return;
    case Operation::SortOnly: checkFits(Duplicates::Accepted, detail::RunOutput::Lines, options); return;
    case Operation::CountDupes: checkFits(Duplicates::Ignored, detail::RunOutput::Counts, options); return;
    }
}

OperationResult deduplicateSources(const std::vector<std::string>& sources, const std::string& output,
                                   const LineCollation& collation, const OperationOptions& options)
{
    return run(Duplicates::Ignored, detail::RunOutput::Lines, sources, output, collation, options);
}

OperationResult sortOnlySources(const std::vector<std::string>& sources, const std::string& output,
                                const LineCollation& collation, const OperationOptions& options)
{
    return run(Duplicates::Accepted, detail::RunOutput::Lines, sources, output, collation, options);
}

OperationResult countDupesSources(const std::vector<std::string>& sources, const std::string& output,
                                  const LineCollation& collation, const OperationOptions& options)
{
    return run(Duplicates::Ignored, detail::RunOutput::Counts, sources, output, collation, options);
}

OperationResult deduplicate(const std::string& source, const std::string& output, const LineCollation& collation,
                            const OperationOptions& options)
{
    return deduplicateSources({source}, output, collation, options);
}

OperationResult sortOnly(const std::string& source, const std::string& output, const LineCollation& collation,
                         const OperationOptions& options)
{
    return sortOnlySources({source}, output, collation, options);
}

OperationResult countDupes(const std::string& source, const std::string& output, const LineCollation& collation,
                           const OperationOptions& options)
{
    return countDupesSources({source}, output, collation, options);
}

} // namespace lineops
