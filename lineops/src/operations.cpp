// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/operations.h"

#include "files/outputbuffer.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/sortedlinelist.h"
#include "orders/firstoccurrences.h"
#include "runs/runs.h"
#include "runs/runsort.h"
#include "text/workercollations.h"
#include "utf16.h"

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
    explicit Explanation(const detail::Plan& plan) : m_options(plan.options)
    {
        if (!m_options.explain)
            return;
        m_plan = "budget " + mebibytes(plan.budget) +
                 (plan.budgetCut     ? " (as given, cut to what the process may use)"
                  : plan.budgetGiven ? " (as given)"
                                     : " (what the process may use)") +
                 ", " + std::to_string(plan.workers) + " worker" + (plan.workers == 1 ? "" : "s") +
                 ", a piece at most " + mebibytes(plan.pieceBytes) + " and " + std::to_string(plan.pieceLines) +
                 " lines" + (plan.lineEnds.nul() ? ", lines ended by NUL" : "");
        if (plan.selector.bytes() != 0)
            m_plan += ", the lists' lines held in " + mebibytes(plan.selector.bytes()) + " of the budget";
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

// Sort Only has only the alphabetical order, Deduplicate no counts to order
// by, and first occurrences have no way back.
void checkOrdering(Duplicates policy, detail::RunOutput output, Ordering ordering)
{
    const bool fits =
        ordering.order == LineOrder::Alphabetical ||
        (ordering.order == LineOrder::FirstOccurrence && policy == Duplicates::Ignored && !ordering.reverse) ||
        (ordering.order == LineOrder::ByCount && output == detail::RunOutput::Counts);
    if (!fits)
        throw Error("The operation has no such order.");
}

// Every line of Sort Only occurs once in the output as in the source.
void checkSelection(Duplicates policy, const Selection& selection)
{
    if (policy == Duplicates::Accepted && selection.occurrences != Occurrences::Any)
        throw Error("Sort Only keeps every line: it has no repeated or unique lines to choose.");
}

void run(Duplicates policy, detail::RunOutput output, const std::string& source, const std::string& outputName,
         const LineCollation& shared, const OperationOptions& options);

// Reads a stream on after its first bytes, `start`, into `whole`, whose
// size is the most it may hold; true, with `whole` cut to what it holds,
// when the stream ended within it.
bool readWhole(int file, const std::string& name, const Progress* progress, const std::string& start, ByteBlock& whole)
{
    if (!start.empty())
        std::memcpy(whole.data(), start.data(), start.size());
    std::uint64_t filled = start.size();
    while (filled < whole.size()) {
        const std::size_t got = readSource(file, whole.data() + filled, whole.size() - filled, name, progress);
        if (got == 0) {
            whole.truncate(filled);
            return true;
        }
        filled += got;
    }
    return false;
}

// In first-occurrence order a stream that ends within a quarter of a piece
// is worked in memory, as a file is; its room is taken as address space,
// and only what it fills becomes memory. False, with all that was read of a
// longer stream put after `start`, when it is left to the runs: a quarter
// of a piece more is then what their first piece starts with.
bool keptFirstOccurrencesOfStream(int stream, const std::string& source, std::string& start,
                                  const std::string& outputName, LineCollation& collation, const detail::Plan& plan)
{
    std::optional<ByteBlock> whole;
    try {
        whole.emplace(std::max<std::uint64_t>(plan.pieceBytes / 4, start.size()));
    } catch (const EOutOfMemory&) {
        return false;
    }
    if (!readWhole(stream, source, plan.options.progress, start, *whole)) {
        start.assign(whole->data(), whole->size());
        return false;
    }
    const std::string_view text = whole->view();
    const std::uint64_t room = plan.pieceMemory() - std::min<std::uint64_t>(plan.pieceMemory(), text.size());
    if (detail::keepFirstOccurrencesOf(text, outputName, collation, plan, room))
        return true;
    start.assign(text);
    return false;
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
}

// The first bytes of a source, read from where it stands, up to `size`,
// fewer only at its end.
std::string readStart(int file, const std::string& name, std::size_t size, const Progress* progress)
{
    std::string start(size, '\0');
    std::size_t filled = 0;
    while (filled < size) {
        const std::size_t got = readSource(file, start.data() + filled, size - filled, name, progress);
        if (got == 0)
            break;
        filled += got;
    }
    start.resize(filled);
    return start;
}

// A UTF-16 source is turned into UTF-8 in a temporary file, worked there as
// UTF-8 text of the same locale into another one, and the result turned
// back into UTF-16 of the same byte order, after its mark. Both temporary
// files are unnamed; the program reaches them through /proc/self/fd.
void runUtf16(detail::Utf16 form, int file, const std::string& source, const std::string& outputName,
              LineCollation& collation, const detail::Plan& plan)
{
    const OperationOptions& options = plan.options;
    const std::string& folder = plan.temporaryFolder;
    detail::TemporaryFile utf8Source(folder);
    detail::utf16ToUtf8(file, source, form, {}, utf8Source, options.progress);
    detail::TemporaryFile utf8Output(folder);
    LineCollation utf8Collation(TextSettings{collation.settings().icuLocale, "UTF-8"});
    OperationOptions inner = options;
    inner.streamSources = false;
    inner.temporaryFolder = folder;
    run(plan.policy, plan.output, "/proc/self/fd/" + std::to_string(utf8Source.get()),
        "/proc/self/fd/" + std::to_string(utf8Output.get()), utf8Collation, inner);

    ReplacingFile result(outputName, plan.outputErrors());
    {
        detail::OutputBuffer out(result);
        out.put(detail::utf16Mark(form));
        detail::utf8ToUtf16(utf8Output.get(), form, out);
        out.flush();
    }
    if (options.progress != nullptr && options.progress->stopRequested())
        throw ECancelled();
    result.commit();
}

void run(Duplicates policy, detail::RunOutput output, const std::string& source, const std::string& outputName,
         const LineCollation& shared, const OperationOptions& options)
{
    checkOrdering(policy, output, options.ordering);
    checkSelection(policy, options.selection);
    // The caller's collation may serve others at once; this operation folds
    // and compares with a copy of its own.
    LineCollation collation = shared.clone();
    reportingMemory([&] {
        // Resolved once, before anything is read; every way below takes it whole.
        const detail::Plan plan(policy, output, options, outputName, collation);
        Explanation explanation(plan);
        const std::string runsIn = "runs on disk in " + plan.temporaryFolder;
        // The source is opened once, and every path reads that: what is
        // told of it is told of what is read.
        const OpenSource opened = openSource(source, options.streamSources, options.progress);
        const int file = opened.file.get();
        std::string start = readStart(file, source, detail::kUtf16MarkBytes, options.progress);
        // Lines ended by NUL have no marks: a UTF-16 mark is two bytes of
        // the first line, as a UTF-8 one is three.
        if (const detail::Utf16 form = plan.lineEnds.nul() ? detail::Utf16::No : detail::utf16MarkOf(start);
            form != detail::Utf16::No) {
            explanation.way("UTF-8 copies in " + plan.temporaryFolder,
                            "the source starts with a UTF-16 byte-order mark (the copy's own way follows)");
            runUtf16(form, file, source, outputName, collation, plan);
            return;
        }
        // A stream is read once, in pieces, whatever its size.
        if (opened.stream) {
            if (options.ordering.order == LineOrder::FirstOccurrence)
                explanation.way("first occurrences in memory, else " + runsIn,
                                "the source is a stream: in memory if it ends within " +
                                    Explanation::mebibytes(plan.pieceBytes / 4) + " and its distinct lines fit");
            else
                explanation.way(runsIn, "the source is a stream, read once in pieces whatever its size");
            if (options.ordering.order == LineOrder::FirstOccurrence &&
                keptFirstOccurrencesOfStream(file, source, start, outputName, collation, plan))
                return;
            detail::sortInRuns(opened, std::move(start), source, outputName, collation, plan);
            return;
        }
        // First occurrences need only the distinct lines in memory, never
        // the whole source.
        if (options.ordering.order == LineOrder::FirstOccurrence)
            explanation.way("first occurrences read in blocks",
                            "only the distinct lines are held; should they need more than " +
                                Explanation::mebibytes(plan.distinctMemory()) +
                                ", every line goes on to buckets by its hash in " + plan.temporaryFolder +
                                ", each bucket grouped alone");
        if (options.ordering.order == LineOrder::FirstOccurrence &&
            detail::keepFirstOccurrences(file, source, outputName, collation, plan))
            return;
        // A source whose work fits in memory is worked there in one go.
        if (mayFitInOnePiece(file, source, plan)) {
            ByteBlock text = readSourceFile(file, source, options.progress, plan.workers);
            if (text.size() <= plan.pieceBytes &&
                (text.size() < plan.pieceLines || plan.lineEnds.count(text.view()) <= plan.pieceLines)) {
                explanation.way("in memory",
                                "the source's " + Explanation::mebibytes(text.size()) + " and its lines fit one piece");
                workInMemory(std::move(text), outputName, collation, plan);
                return;
            }
        }
        explanation.way(runsIn, "the source's bytes or lines are more than one piece may hold");
        detail::sortInRuns(opened, {}, source, outputName, collation, plan);
    });
}

} // namespace

void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation,
                 const OperationOptions& options)
{
    run(Duplicates::Ignored, detail::RunOutput::Lines, source, output, collation, options);
}

void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation,
              const OperationOptions& options)
{
    run(Duplicates::Accepted, detail::RunOutput::Lines, source, output, collation, options);
}

void countDupes(const std::string& source, const std::string& output, const LineCollation& collation,
                const OperationOptions& options)
{
    run(Duplicates::Ignored, detail::RunOutput::Counts, source, output, collation, options);
}

} // namespace lineops
