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
#include "plan/explanation.h"
#include "ways/firstoccurrences.h"
#include "ways/inmemory.h"
#include "ways/listedoutput.h"
#include "ways/runsort.h"
#include "ways/stream.h"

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

// The sources' bytes where every one is a regular file, whose size says
// what the work is before it is read; else 0.
std::uint64_t knownBytes(const std::vector<detail::FeedSource>& opened)
{
    std::uint64_t bytes = 0;
    for (const detail::FeedSource& source : opened) {
        if (source.opened.stream || !S_ISREG(source.opened.opened.st_mode))
            return 0;
        bytes += static_cast<std::uint64_t>(source.opened.opened.st_size);
    }
    return bytes;
}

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

// Where the lists outgrew memory, the output is made whole into a
// temporary file first, and the lists' parts then sort it out into
// `outputName`. `work(to)` makes the output into `to`, and says false
// where it wrote nothing since another way is to follow. `start` is the
// first bytes of the text worked: a mark there is the output's too.
template <typename Work>
bool throughLists(std::string_view start, const std::string& outputName, LineCollation& collation,
                  const detail::Plan& plan, detail::Explanation& explanation, Work&& work)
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
              detail::Explanation& explanation)
{
    const OperationOptions& options = plan.options;
    const std::string runsIn = "runs on disk in " + plan.temporaryFolder;
    const int file = opened.file.get();
    // A stream is read once, whatever its size.
    if (opened.stream) {
        detail::workStream(opened, start, source, outputName, collation, plan, explanation);
        return;
    }
    // First occurrences need only the distinct lines in memory, never
    // the whole source.
    if (options.ordering.order == LineOrder::FirstOccurrence)
        explanation.way("first occurrences read in blocks", detail::Explanation::onlyDistinctHeld(plan));
    if (options.ordering.order == LineOrder::FirstOccurrence &&
        detail::keepFirstOccurrences(file, source, outputName, collation, plan))
        return;
    // A source whose work fits in memory is worked there in one go.
    if (mayFitInOnePiece(file, source, plan)) {
        ByteBlock text = readSourceFile(file, source, options.progress, plan.workers);
        if (detail::fitsOnePiece(text.view(), plan)) {
            explanation.way("in memory", "the source's " + detail::Explanation::mebibytes(text.size()) +
                                             " and its lines fit one piece");
            detail::workInMemory(std::move(text), outputName, collation, plan);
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
    detail::Explanation explanation(plan, collation);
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
                                  : Sources::Plain,
                          decodes || utf16 ? 0 : knownBytes(opened));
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
                detail::Explanation explanation(plan, collation);
                if (detail::fitsOnePiece(joined->view(), plan) &&
                    throughLists(opened.front().start, outputName, collation, plan, explanation,
                                 [&](const std::string& to) {
                                     return detail::workedWhole(*joined, to, collation, plan, explanation,
                                                                "the sources' " +
                                                                    detail::Explanation::mebibytes(joined->size()) +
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
