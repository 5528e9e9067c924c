// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/lines.h"
#include "lineops/ordering.h"
#include "lineops/progress.h"
#include "lineops/selection.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lineops {

// How an operation may run. The defaults suit a program: watched by
// nobody, within what the process may really use, temporary files in
// $TMPDIR or else beside the output, on every core it may use.
struct OperationOptions {
    // Hears how far the operation is and can stop it (ECancelled, nothing
    // written). May be nullptr.
    Progress* progress = nullptr;
    // Bytes of memory the operation plans to stay within; 0 for
    // defaultMemoryBudget(). A source whose work does not fit is sorted in
    // runs on disk and merged. A single line larger than the budget is still
    // read whole.
    std::uint64_t memoryBudget = 0;
    // Where runs go; empty for $TMPDIR when set, else the output's folder
    // (/tmp for an output under /dev or /proc).
    std::string temporaryFolder;
    // 0 for availableCores(); the result is the same for any number.
    unsigned workers = 0;
    // What ends each output line (under LineEnd::Nul: a NUL, whatever this says).
    LineBreak lineBreak = LineBreak::CrLf;
    // What ends each source line: a break, or a NUL (then a CR or an LF is
    // a byte of its line, and no byte-order mark is looked for).
    LineEnd lineEnd = LineEnd::Breaks;
    // Whether a source that is a pipe, a FIFO or a character device is read
    // as a stream to its end; otherwise it is refused at once, so that
    // nothing can wait on it.
    bool streamSources = false;
    // Whether a source whose first bytes are those of gzip, zstd, xz or bzip2 data
    // is read decompressed (every member, frame or stream of it, one after
    // another); otherwise it is read as its bytes. A source that turns out
    // cut short or corrupt fails with EFOpenError naming it.
    bool decompress = true;
    // The order of the output lines; an order the operation does not have
    // (FirstOccurrence or ByCount for Sort Only, ByCount for Deduplicate,
    // FirstOccurrence reversed) is refused with EOptionMisfit (see checkOptions).
    Ordering ordering;
    // When two lines are one.
    Equality equality = Equality::IgnoringCase;
    // Whether runs of digits are ordered by their value ("file2" before
    // "file10"), as LineCollation::cloneFor() says; equality is unchanged.
    bool naturalNumbers = false;
    // Which lines are kept at all: by how often they occur, and by other
    // lists; what is not kept is not counted either. Occurrences other than
    // Any are refused for Sort Only with EOptionMisfit.
    Selection selection;
    // Told, once the operation has chosen, how it will work: its budget,
    // workers, temporary folder, and which way it takes through the source
    // and why (in memory, first occurrences in blocks, runs on disk). For
    // a user who asks why the disk is used. May be empty.
    std::function<void(const std::string&)> explain;
};

// Default options, watched by `progress`.
inline OperationOptions watchedBy(Progress& progress)
{
    OperationOptions options;
    options.progress = &progress;
    return options;
}

// What an operation did: the lines it read (of all sources together, cut
// as the operation cut them: a last line without its end is one) and the
// lines it wrote, as the ways through the source counted them on their
// way, so that nobody needs to read the files again to know.
struct OperationResult {
    std::uint64_t linesRead = 0;
    std::uint64_t linesWritten = 0;
};

} // namespace lineops
