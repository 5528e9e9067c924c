#pragma once

#include "lineops/collation.h"
#include "lineops/progress.h"

#include <string>

namespace lineops {

// The three line operations. Each reads the source whole, then replaces the
// output as a whole; on any failure the output keeps its former content and
// the source is untouched, even when both name one file. A `progress` hears
// how far they are and can stop them (ECancelled, nothing written).

// The distinct lines (first spelling in the source), in collation order.
void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation);
void deduplicate(const std::string& source, const std::string& output, const LineCollation& collation,
                 Progress& progress);

// Every line in collation order; equal lines in the reverse of their source order.
void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation);
void sortOnly(const std::string& source, const std::string& output, const LineCollation& collation,
              Progress& progress);

// Each distinct line, ": " and how many source lines equal it.
// Failures of the output are EInOutError with their codes.
void countDupes(const std::string& source, const std::string& output, const LineCollation& collation);
void countDupes(const std::string& source, const std::string& output, const LineCollation& collation,
                Progress& progress);

} // namespace lineops
