// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/options.h"
#include "lineops/sortedlinelist.h"
#include "parallel/executor.h"
#include "runs/runs.h"
#include "selection/groupselector.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

namespace lineops::detail {

// What an operation did, counted as it goes by whichever thread cuts the
// source into lines or writes the output.
struct Tally {
    std::atomic<std::uint64_t> linesRead{0};
    std::atomic<std::uint64_t> linesWritten{0};
};

// What one group of equal lines becomes in the output: its lines, or its
// first spelling with ": " and its count.
enum class RunOutput { Lines, Counts };

// How one operation works, resolved once from its options before anything
// is read, and taken whole by every way through the source (in memory,
// first occurrences in blocks, runs and their merge). A new option is a
// field of OperationOptions, which the plan carries.
//
// The budget is shared out so: the work on a piece of the source needs its
// bytes and at most bytesPerLine for each of its lines (group records,
// hash table, key prefixes, list entries, address space reserved for the
// worst case of every line distinct: kBytesPerLine with two workers, and
// for each worker past two the count of a group's lines in its stretch);
// a merge needs a buffer for each run it reads, in each of its parts (a
// worker each).
struct Plan {
    static constexpr std::uint64_t kBytesPerLine = 160;

    // What the plan is made for, as the sources' first bytes tell.
    enum class Sources {
        // Plain text.
        Plain,
        // A source is read through a decompressor, whose memory is then
        // taken from the budget.
        Compressed,
        // One UTF-16 source: its UTF-8 copy is worked by a run of its own,
        // whose plan reads the lists, so that this one does not.
        Utf16,
    };

    // Reads the lists the selection names, with `collation`. `sourceBytes`
    // is the sources' size where it is known before they are read (plain
    // regular files), else 0.
    Plan(Duplicates duplicates, RunOutput runOutput, const OperationOptions& given, const std::string& outputName,
         LineCollation& collation, Sources sources = Sources::Plain, std::uint64_t sourceBytes = 0);

    // What is made: which lines, and whether with their counts.
    Duplicates policy;
    RunOutput output;
    // What the records of its runs hold (runs/): its policy, and from the
    // options whether each group's first place is kept and whether lines
    // are one only by their bytes.
    RunRecords runRecords;
    // Where the source's lines end; every reader of the source asks this.
    LineEnds lineEnds;
    // What ends each output line.
    std::string_view outputLineEnd() const { return lineEnds.written(lineBreakBytes(options.lineBreak)); }
    // How the output reports a failed write: by Count Dupes' codes, or as a
    // stream's error.
    OutputErrors outputErrors() const
    {
        return output == RunOutput::Counts ? OutputErrors::Coded : OutputErrors::Stream;
    }
    // Where the ways count what they did; set by the operation.
    Tally* tally = nullptr;
    // The output's lines, counted as the final output is written.
    WrittenLines writtenLines() const
    {
        return {tally == nullptr ? nullptr : &tally->linesWritten, outputLineEnd().back()};
    }
    // Adds `lines` read of the source.
    void countRead(std::uint64_t lines) const
    {
        if (tally != nullptr)
            tally->linesRead.fetch_add(lines, std::memory_order_relaxed);
    }
    // The options as given; what they leave to the program is resolved below.
    OperationOptions options;
    // What the process may use, read once.
    std::uint64_t processMemory;
    // The memory the plan stays within, and whether the options gave it
    // (else: what the process may use). A budget given beyond what the
    // process may use is cut to that: pieces and buffers sized for memory
    // that is not there fail as out of memory even for a small source.
    std::uint64_t budget;
    bool budgetGiven;
    bool budgetCut;
    // The workers, decided here once: every stage takes their count from
    // the plan, and a step worth fewer of them asks the plan how many
    // (workersForBytes, workersForItems, sharesForBytes, mergeWorkersFor).
    //
    // The threads the work may use: as many as the options ask for, or one
    // for each core the process may use but no more than the sources' size
    // is worth where it is known (kSourceBytesPerWorker); no more than the
    // descriptors the process may still open allow, since each holds files
    // open; and beyond the cores no more than a quarter of the budget holds
    // at what each worker holds whatever its work (kBytesPerWorker).
    unsigned workers;
    // Why so many, as --verbose tells.
    enum class WorkersBy {
        // One for each core.
        Cores,
        // As the options ask.
        Asked,
        // Fewer than the cores: the sources are too small to be worth more.
        SourceSize,
        // Fewer than either, for the descriptors.
        Descriptors,
        // Fewer than asked, more than the cores, for the memory budget.
        Budget,
    };
    // The sources' bytes a worker must have at least before one more is
    // worth it, where nobody asked for a count: see plan.cpp.
    static constexpr std::uint64_t kSourceBytesPerWorker = std::uint64_t(4) << 20;
    WorkersBy workersBy;
    // The cores the process may use.
    unsigned cores;
    // The workers a step of `bytes` that can be shared out any number of
    // ways is worth (see workersFor).
    unsigned workersForBytes(std::uint64_t bytes) const { return workersFor(bytes, workers); }
    // The workers of a step of `items`, each item a worker's: no more than
    // there are items, at least one.
    unsigned workersForItems(std::uint64_t items) const { return upTo(items, workers); }
    // The most shares the first occurrences' distinct lines are kept in, a
    // worker each: a group's share in their order takes a byte.
    static constexpr unsigned kMostShares = 256;
    // The workers of first occurrences: a share each.
    unsigned shareWorkers;
    // Of those, the workers a step of `bytes` is worth.
    unsigned sharesForBytes(std::uint64_t bytes) const { return workersFor(bytes, shareWorkers); }
    // What the work on a piece may take for each of its lines.
    std::uint64_t bytesPerLine;
    // Where runs and other temporary files go: the folder the options name,
    // else $TMPDIR, else the output's folder (/tmp for a stream under /dev
    // or /proc).
    std::string temporaryFolder;

    // The most source bytes, and lines, of one piece.
    std::uint64_t pieceBytes;
    std::uint64_t pieceLines;
    // What the work on one piece may take in all.
    std::uint64_t pieceMemory() const { return pieceBytes + pieceLines * bytesPerLine; }
    // What the distinct lines of first occurrences may take before every
    // line goes on to buckets on disk: three quarters of a piece's memory,
    // the rest is for the buckets' buffers.
    std::uint64_t distinctMemory() const { return pieceMemory() / 4 * 3; }
    // The most runs one merge reads at once (in each of its parts, a worker
    // each), and its memory for reading.
    std::size_t fanIn;
    std::uint64_t mergeBytes;
    // The workers that merge at once (the passes' merges, a worker each,
    // and the ranges of a merge): each holds a part's buffer, a block and
    // a reader for every run it reads, so that many workers within a small
    // budget merge fewer at a time rather than break it.
    unsigned mergeWorkers;
    // Of those, the workers of `merges` merges, each a worker's.
    unsigned mergeWorkersFor(std::uint64_t merges) const { return upTo(merges, mergeWorkers); }
    // The longest single line a piece may grow to hold: a line longer than
    // a piece is still worked whole, within what the process may use, and
    // one longer than that (an endless line) fails as out of memory.
    std::uint64_t longestLine;

    // The most memory a decompressor may take (the window of a zstd frame,
    // the dictionary of an xz stream): a quarter of the budget, at least
    // 64 MiB and at most 2 GiB; a compressed source or list that needs
    // more fails naming it. Where a source is compressed, up to a quarter
    // of the budget is taken for it before the pieces are sized.
    std::uint64_t decoderMemory;

    // Which groups the output keeps, with the lists it asks, read as the
    // plan is made; what they take is taken from the budget before the
    // pieces and merges are sized. Lists beyond half the budget are parted
    // on disk instead (selector.listsOnDisk()), and the output sorted out
    // by them afterwards.
    GroupSelector selector;

private:
    // At most `workers`, one for each of `items`, at least one.
    static unsigned upTo(std::uint64_t items, unsigned workers)
    {
        return static_cast<unsigned>(std::clamp<std::uint64_t>(items, 1, std::max(workers, 1u)));
    }
    // Sizes the pieces and merges within `within` bytes.
    void shareOut(std::uint64_t within);
};

} // namespace lineops::detail
