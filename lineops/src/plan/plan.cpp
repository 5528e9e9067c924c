// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/plan.h"

#include "lineops/resources.h"
#include "parallel/executor.h"
#include "runs/runs.h"

#include <algorithm>
#include <cstdlib>

namespace lineops::detail {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Output buffers, the run writer's buffer and what else an operation holds
// besides its piece or its merge.
constexpr std::uint64_t kFixedBytes = 16 * kMiB;

// What each worker holds whatever its work: the pages its stack and its
// malloc arena touch, its collation's clone and scratch, its share's least
// table, a vector for every share of a block. About 120 KB a worker beyond
// the heap at 256 workers, --keep-order of 33 MB (heaptrack against the
// peak resident size); a choice above that.
constexpr std::uint64_t kBytesPerWorker = std::uint64_t(192) << 10;

// What working one long line takes, per byte of the line: the line, its
// folded form, the forms and keys its comparisons make (measured on a line
// of 200 MB: 5.5 times the line in memory, 6.5 times in first-occurrence
// order).
constexpr std::uint64_t kMemoryPerLongLineByte = 7;

// What a decompressor may take whatever the budget: at least what the
// zstd tool's levels up to 19 and every xz preset but the highest need
// (xz -8: a dictionary of 32 MiB), at most 2 GiB.
constexpr std::uint64_t kLeastDecoderBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kMostDecoderBytes = std::uint64_t(2) << 30;

// A merge reads up to this many runs at once: each further pass writes and
// reads every record again, and would need the space of all the runs twice.
constexpr std::size_t kMostFanIn = 1024;

// The descriptors an operation may open besides the sources and its
// workers' own: the output and its folder, a feed's pipes, the copies of a
// UTF-16 source, the lists' parts on disk; and what each worker may hold
// open at once through runs: the file of its runs and the part of the last
// merge it writes. Measured with brimsel-cli on 1, 4 and 8 workers (Sort
// Only through runs of a plain, a gzip and a UTF-16 source; Deduplicate
// with a list parted on disk, in sorted and first-occurrence order): at
// most two a worker and eight more, the standard three and the source
// among them; what is beside the workers is rounded up here.
constexpr std::uint64_t kFixedDescriptors = 10;
constexpr std::uint64_t kDescriptorsPerWorker = 2;

// As many of `workers` as the descriptors the process may still open
// allow, at least one: where even one cannot work, the file it cannot
// open says so.
unsigned withinDescriptors(unsigned workers)
{
    const std::uint64_t available = availableDescriptors();
    const std::uint64_t room =
        available > kFixedDescriptors ? (available - kFixedDescriptors) / kDescriptorsPerWorker : 0;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(room, 1, workers));
}

std::string temporaryFolderFor(const OperationOptions& options, const std::string& outputName)
{
    if (!options.temporaryFolder.empty())
        return options.temporaryFolder;
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
    // A stream's folder (/dev, /proc) holds no files.
    if (outputName.starts_with("/dev/") || outputName.starts_with("/proc/"))
        return "/tmp";
    // The output's folder must hold the output anyway, and a temporary
    // folder of the system is often memory.
    const auto slash = outputName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : outputName.substr(0, slash);
}

// What the process may use once the helper threads of `workers` workers
// have reserved their address space, where it is limited (at least the
// least budget there is).
std::uint64_t besideHelpers(std::uint64_t memory, unsigned workers)
{
    constexpr std::uint64_t kLeastBudget = std::uint64_t(16) << 20;
    const std::uint64_t helpers = addressSpaceOfHelpers(workers);
    return std::max(memory - std::min(memory, helpers), std::min(memory, kLeastBudget));
}

// Where nobody asked for a count: one worker for each kSourceBytesPerWorker
// of the sources, at least one, at most `cores`. Measured on 15 cores with
// words, logs and URLs of 10 to 92 MB in memory (bench/HISTORY.md, sitting
// 35): past about one worker for 4 to 8 MB the time falls no further and
// often rises (10 MB: best at 3 to 6 workers; 30 MB at 4 to 8; 90 MB at 6
// to 15), while every worker more costs processor time.
unsigned worthFor(std::uint64_t sourceBytes, unsigned cores)
{
    const std::uint64_t worth = (sourceBytes + Plan::kSourceBytesPerWorker - 1) / Plan::kSourceBytesPerWorker;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(worth, 1, std::max(cores, 1u)));
}

// As many of `workers` as a quarter of `budget` holds at kBytesPerWorker
// each, at least one.
unsigned withinBudget(std::uint64_t budget, unsigned workers)
{
    return static_cast<unsigned>(std::clamp<std::uint64_t>(budget / 4 / kBytesPerWorker, 1, std::max(workers, 1u)));
}

} // namespace

Plan::Plan(Duplicates duplicates, RunOutput runOutput, const OperationOptions& given, const std::string& outputName,
           LineCollation& collation, Sources sources, std::uint64_t sourceBytes)
    : policy(duplicates),
      output(runOutput),
      runRecords{.policy = duplicates,
                 .firstPlaces = given.ordering.order == LineOrder::FirstOccurrence,
                 .exactLines = given.equality == Equality::ExactBytes},
      lineEnds(given.lineEnd),
      options(given),
      cores(availableCores()),
      temporaryFolder(temporaryFolderFor(given, outputName))
{
    const unsigned asked = given.workers != 0 ? given.workers : cores;
    const unsigned worth = given.workers != 0 || sourceBytes == 0 ? asked : worthFor(sourceBytes, asked);
    workers = withinDescriptors(worth);
    workersBy = workers < worth      ? WorkersBy::Descriptors
                : worth < asked      ? WorkersBy::SourceSize
                : given.workers != 0 ? WorkersBy::Asked
                                     : WorkersBy::Cores;
    processMemory = besideHelpers(defaultMemoryBudget(), workers);
    budget = given.memoryBudget != 0 ? std::min(given.memoryBudget, processMemory) : processMemory;
    budgetGiven = given.memoryBudget != 0;
    budgetCut = budgetGiven && budget < given.memoryBudget;
    // More workers asked for than the cores, within a small budget: each
    // holds its own few hundred kilobytes whatever its work, so that beyond
    // what a quarter of the budget holds they would break it; as many work
    // as it holds, and never fewer than the cores.
    if (const unsigned held = std::max(withinBudget(budget, workers), std::min(workers, cores)); held < workers) {
        workers = held;
        workersBy = WorkersBy::Budget;
    }
    shareWorkers = std::min(workers, kMostShares);
    bytesPerLine = kBytesPerLine + 8 * (std::max(workers, 2u) - 2);
    decoderMemory = std::clamp(budget / 4, kLeastDecoderBytes, kMostDecoderBytes);
    // What it may take beyond a quarter of a small budget is held whole, as
    // a line longer than the budget is.
    const std::uint64_t decoding = sources == Sources::Compressed ? std::min(decoderMemory, budget / 4) : 0;
    shareOut(budget - decoding);
    if (sources == Sources::Utf16)
        return;
    // Lists may take half the budget in memory; beyond that they are
    // parted on disk, and each part read back later, once the source's work
    // is done, may take a quarter of it.
    selector = GroupSelector(options, collation,
                             {.longestLine = longestLine,
                              .decoderMemory = decoderMemory,
                              .memory = budget / 2,
                              .partMemory = budget / 4,
                              .folder = temporaryFolder,
                              .workers = workers});
    if (selector.bytes() == 0)
        return;
    // The source gets what the lists leave.
    shareOut(budget - std::min(budget, decoding + selector.bytes()));
}

void Plan::shareOut(std::uint64_t within)
{
    // The workers' own memory beside the fixed bytes, within half of what
    // is there (more workers than a budget holds share it ever finer).
    const std::uint64_t fixed = kFixedBytes + std::min<std::uint64_t>(workers * kBytesPerWorker, within / 4);
    const std::uint64_t usable = within > 2 * fixed ? within - fixed : within / 2;
    pieceBytes = std::max<std::uint64_t>(usable / 4, 64);
    pieceLines = std::max<std::uint64_t>((usable - std::min(usable, pieceBytes)) / bytesPerLine, 1);
    // No piece is held while runs are merged; the merge that reorders by
    // count or backwards gathers up to a piece's bytes of records beside its
    // readers.
    mergeBytes = usable - std::min(usable, pieceBytes);
    // Each worker merges a part of every merge, reading all its runs, with
    // a part's buffer and a compressed block of its own besides.
    // As many as can read a fan-in of 16 runs each (more passes cost more
    // than fewer workers gain), at least one.
    const std::uint64_t workerOwn = kMergePartBytes + kRunBlockBytes;
    constexpr std::uint64_t kLeastFanIn = 16;
    mergeWorkers = workersForItems(mergeBytes / (workerOwn + kLeastFanIn * kRunReaderBytes));
    const std::uint64_t perWorker = mergeBytes / mergeWorkers;
    fanIn = static_cast<std::size_t>(
        std::clamp<std::uint64_t>((perWorker - std::min(perWorker, workerOwn)) / kRunReaderBytes, 2, kMostFanIn));
    longestLine = std::max(pieceBytes, processMemory / kMemoryPerLongLineByte);
}

} // namespace lineops::detail
