// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace lineops {

// What becomes of lines equal to one before them: one entry for them all,
// with their count (Deduplicate, Count Dupes), or every line its own entry
// (Sort Only).
enum class Duplicates { Ignored, Accepted };

// The order of an operation's output lines.
enum class LineOrder {
    // The locale's alphabetical order: every operation.
    Alphabetical,
    // Each distinct line where it first occurs in the source, nothing
    // sorted: Deduplicate and Count Dupes.
    FirstOccurrence,
    // The most frequent line first, equal counts in alphabetical order:
    // Count Dupes.
    ByCount,
};

// When two lines are the same line.
enum class Equality {
    // When they differ in nothing but letter case.
    IgnoringCase,
    // Only when their bytes are equal. Lines that differ only in letter case
    // keep their alphabetical place and are ordered by their code points.
    ExactBytes,
};

struct Ordering {
    LineOrder order = LineOrder::Alphabetical;
    // The whole output the other way round: last line first. Not with
    // FirstOccurrence.
    bool reverse = false;

    bool isPlain() const noexcept { return order == LineOrder::Alphabetical && !reverse; }
};

} // namespace lineops
