// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lineops {

// The three line operations. Each reads the whole source, then replaces the
// output as a whole; on any failure the output keeps its former content and
// the source is untouched, even when both name one file. Temporary files
// are gone when an operation ends, however it ends.

// The distinct lines (first spelling in the source), in collation order
// unless options.ordering says otherwise.
OperationResult deduplicate(const std::string& source, const std::string& output, const LineCollation& collation,
                            const OperationOptions& options = {});

// Every line in collation order; equal lines in the reverse of their source
// order (reversed: the other way round, equal lines in source order).
OperationResult sortOnly(const std::string& source, const std::string& output, const LineCollation& collation,
                         const OperationOptions& options = {});

// Each distinct line, ": " and how many source lines equal it.
// Failures of the output are EInOutError with their codes (those of a
// temporary file are ETemporaryFileError, as for the other operations).
OperationResult countDupes(const std::string& source, const std::string& output, const LineCollation& collation,
                           const OperationOptions& options = {});

// The same for several sources, read as one in their order: each source's
// lines are its own (one that ends without a line break does not run into
// the next), the first spelling is the first in that order, and a UTF-8
// byte-order mark is kept in front of the output when the first source
// starts with one (a later source's is dropped). Every source is opened
// before anything is read: one that cannot be opened fails (EFOpenError)
// with nothing written. A UTF-16 source can only be worked alone.
OperationResult deduplicateSources(const std::vector<std::string>& sources, const std::string& output,
                                   const LineCollation& collation, const OperationOptions& options = {});
OperationResult sortOnlySources(const std::vector<std::string>& sources, const std::string& output,
                                const LineCollation& collation, const OperationOptions& options = {});
OperationResult countDupesSources(const std::vector<std::string>& sources, const std::string& output,
                                  const LineCollation& collation, const OperationOptions& options = {});

using SourcesOperation = OperationResult (*)(const std::vector<std::string>& sources, const std::string& output,
                                             const LineCollation& collation, const OperationOptions& options);

using LineOperation = OperationResult (*)(const std::string& source, const std::string& output,
                                          const LineCollation& collation, const OperationOptions& options);

// The three operations, for a caller that picks one at run time.
enum class Operation { Deduplicate, SortOnly, CountDupes };

// Refuses, with EOptionMisfit, options that `operation` does not have. Every
// operation checks its options so before it opens anything; a caller with
// work of its own before the operation (reading a list of sources, say)
// calls this first, so that the options are refused before that work.
void checkOptions(Operation operation, const OperationOptions& options);

} // namespace lineops
