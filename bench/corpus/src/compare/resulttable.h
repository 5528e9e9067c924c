// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "benchmark.h"

#include <string>
#include <vector>

namespace bench {

// The comparison as a Markdown table with aligned columns: readable in a
// terminal and ready to paste into the benchmark notes.
std::string formatResultTable(const std::vector<ComparisonRow>& rows);

// A row fails when a run failed or Sort Only's line counts disagree; Deduplicate
// and Count Dupes may differ from the peer, which folds case differently.
bool rowFailed(const ComparisonRow& row);

} // namespace bench
