// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "lineops/files.h"
#include "lineops/lines.h"
#include "lineops/ordering.h"
#include "lineops/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lineops {

struct LookupResult {
    bool found = false;
    std::uint64_t index = 0;
};

// Lines kept in collation order from the moment the list is made.
// Under Duplicates::Ignored a line equal to one present is not added (the
// present one stays and its occurrence count grows); under Accepted every
// line is added, in front of the lines equal to it.
class SortedLineList {
public:
    SortedLineList(Duplicates policy, LineCollation& collation);

    // Loading and saving report to `progress` and stop with ECancelled when
    // it asks them to; nullptr (the default) watches nothing.
    void setProgress(Progress* progress) noexcept { m_progress = progress; }
    // How many threads loading and saving may use (2 unless told).
    void setWorkers(unsigned workers) noexcept { m_workers = workers; }
    // What ends each saved line (CR LF unless told).
    void setLineBreak(LineBreak lineBreak) noexcept { m_lineBreak = lineBreak; }
    // What ends the lines a bulk load takes, and every saved line under
    // LineEnd::Nul (breaks unless told).
    void setLineEnds(LineEnds lineEnds) noexcept { m_lineEnds = lineEnds; }
    // The order a bulk load leaves the lines in (alphabetical unless told);
    // looking up and adding assume alphabetical order.
    void setOrdering(Ordering ordering) noexcept { m_ordering = ordering; }
    // When a bulk load takes two lines for one (letter case ignored unless
    // told); looking up and adding ignore letter case.
    void setEquality(Equality equality) noexcept { m_equality = equality; }

    // Binary search: under Ignored the first equal line probed, under Accepted
    // the first line not less than `line`; otherwise the insertion place.
    // The operations load in bulk; looking up and adding one line at a time
    // is the plain algorithm the tests hold the bulk load against.
    LookupResult lookUp(std::string_view line) const;
    void add(std::string_view line);

    // Replaces the content by the file's lines, with exactly the result that
    // adding them one by one in file order gives, in one pass over the file.
    // A UTF-8 byte-order mark at the start is remembered and not made a line.
    void loadFromFile(const std::string& name);
    // Puts the lines of `text` in the list as loadFromFile does.
    void loadFromText(ByteBlock text);

    // Keeps only the entries for which keeps(line, occurrences, worker)
    // holds, in their order. The workers (as setWorkers says) ask it at
    // once, each with its number, from 0.
    using EntryTest = std::function<bool(std::string_view line, std::uint64_t occurrences, unsigned worker)>;
    void keepOnly(const EntryTest& keeps);

    // Writes every line followed by its line break (after the remembered byte-order mark)
    // through a ReplacingFile.
    void saveToFile(const std::string& name) const;
    // As saveToFile, each line followed by ": ", its occurrence count and CR LF.
    void saveCountsToFile(const std::string& name) const;

    std::uint64_t count() const noexcept { return m_offsets.size(); }
    std::string_view lineAt(std::uint64_t index) const;
    // How many lines added or loaded are equal to entry `index`; 1 under Accepted.
    std::uint64_t occurrencesAt(std::uint64_t index) const;
    bool hasByteOrderMark() const noexcept { return m_byteOrderMark; }

private:
    std::string_view entryLine(std::uint64_t index) const;

    Duplicates m_policy;
    LineCollation& m_collation;
    Progress* m_progress = nullptr;
    unsigned m_workers = 2;
    LineBreak m_lineBreak = LineBreak::CrLf;
    LineEnds m_lineEnds;
    Ordering m_ordering;
    Equality m_equality = Equality::IgnoringCase;
    template <typename Tail>
    void save(const std::string& name, OutputErrors errors, Tail&& tail) const;

    // An entry is an offset and a length: an offset below m_loaded.size()
    // points into the loaded source, one above it into m_added.
    ByteBlock m_loaded;
    std::string m_added;
    detail::BigVector<std::uint64_t> m_offsets;
    detail::BigVector<std::uint32_t> m_lengths;
    // One count per entry under Ignored; empty under Accepted.
    detail::BigVector<std::uint64_t> m_occurrences;
    bool m_byteOrderMark = false;
};

} // namespace lineops
