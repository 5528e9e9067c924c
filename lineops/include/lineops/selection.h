// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace lineops {

// Which distinct lines an output keeps by how often they occur.
enum class Occurrences {
    // Every one.
    Any,
    // Only those that occur more than once.
    Repeated,
    // Only those that occur exactly once.
    Unique,
};

// Which lines of the source an operation keeps at all. A line is one of a
// list when the list holds a line equal to it under the operation's
// equality; the lists are read whole, before the source, under the
// source's rules, and what they hold is kept in memory, taken from the
// budget; lists that need more than half of it are parted on disk, and
// the output is sorted out by those parts once it is made.
struct Selection {
    // Deduplicate and Count Dupes only.
    Occurrences occurrences = Occurrences::Any;
    // A line of any of these lists is dropped.
    std::vector<std::string> subtract;
    // Only a line of every one of these lists is kept.
    std::vector<std::string> common;

    bool keepsAll() const noexcept { return occurrences == Occurrences::Any && subtract.empty() && common.empty(); }
};

} // namespace lineops
