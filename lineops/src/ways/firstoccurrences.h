// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/options.h"
#include "ways/runsort.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lineops::detail {

// Deduplicate or Count Dupes in the order of first occurrence, for a
// regular file, opened as `file`: the source is read in blocks, and only
// its distinct lines are kept, each with its count. Nothing is sorted, and
// no more of the source is held than one block. Once the distinct lines
// need more than the plan gives them, every line goes on to buckets on
// disk by its hash, each bucket grouped alone afterwards (partitions.h):
// the source is still read once. Returns false, having written nothing,
// where memory itself ran out; the operation then goes through runs.
bool keepFirstOccurrences(int file, const std::string& source, const std::string& outputName, LineCollation& collation,
                          const Plan& plan);

// As keepFirstOccurrences, for a stream (a pipe, several sources joined, a
// compressed source) read once from where it stands, whose first bytes,
// `start`, were read from it already. Memory that runs out is an error
// (EOutOfMemory): what was read cannot be read again.
void keepFirstOccurrencesOfStream(const OpenSource& stream, std::string start, const std::string& source,
                                  const std::string& outputName, LineCollation& collation, const Plan& plan);

// As keepFirstOccurrences, for a source read whole already (a stream that
// has ended), given as `text`; false once the distinct lines need more than
// `mostBytes`.
bool keepFirstOccurrencesOf(std::string_view text, const std::string& outputName, LineCollation& collation,
                            const Plan& plan, std::uint64_t mostBytes);

} // namespace lineops::detail
