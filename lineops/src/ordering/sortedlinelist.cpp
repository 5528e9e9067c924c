// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/sortedlinelist.h"

#include "io/outputbuffer.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "ordering/groupedlines.h"
#include "parallel/executor.h"

namespace lineops {

// Holds a list of lines as parallel arrays of offsets and lengths, plus occurrence counts under
// Duplicates::Ignored, without copying the lines themselves. Offsets run through the loaded text
// and on into the text added later, as if the two were one block. A load replaces everything in
// bulk, single lines are inserted at the place a binary search gives, and filtering closes the
// gaps in the arrays. Saving walks the entries in list order through one shared template, with or
// without counts.
SortedLineList::SortedLineList(Duplicates policy, LineCollation& collation) : m_policy(policy), m_collation(collation)
{
}

// Bisects the entries, which must be in the order of `m_collation`. When the line is absent, the
// index is where it has to be inserted; an empty list gives 0.
LookupResult SortedLineList::lookUp(std::string_view line) const
{
    std::int64_t lo = 0;
    // Signed, because `hi` becomes -1 for an empty list or a line before the first entry.
    std::int64_t hi = static_cast<std::int64_t>(count()) - 1;
    bool found = false;
    while (lo <= hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const int order = m_collation.compare(lineAt(static_cast<std::uint64_t>(mid)), line);
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (order == 0) {
                found = true;
                // Under Ignored an equal entry is unique, so `lo = mid` with `hi = mid - 1` ends
                // the loop at it. Under Accepted the search goes on to the left and ends at the
                // first of the equal entries.
                if (m_policy == Duplicates::Ignored)
                    lo = mid;
            }
        }
    }
    return {found, static_cast<std::uint64_t>(lo)};
}

// Under Accepted a line goes in front of its equals, so equal lines stand in the reverse of the
// order they were added, as in a bulk load.
void SortedLineList::add(std::string_view line)
{
    const LookupResult place = lookUp(line);
    if (place.found && m_policy == Duplicates::Ignored) {
        ++m_occurrences[place.index];
        return;
    }
    const std::uint32_t length = detail::checkedLength(line.size());
    // Taken before the append: with 100 bytes loaded and 30 added, the new line starts at 130.
    const std::uint64_t offset = m_loaded.size() + m_added.size();
    m_added.append(line);
    const auto at = static_cast<std::ptrdiff_t>(place.index);
    m_offsets.insert(m_offsets.begin() + at, offset);
    m_lengths.insert(m_lengths.begin() + at, length);
    if (m_policy == Duplicates::Ignored)
        m_occurrences.insert(m_occurrences.begin() + at, 1);
}

void SortedLineList::loadFromFile(const std::string& name)
{
    loadFromText(readSourceFile(name, m_progress, m_workers));
}

void SortedLineList::loadFromText(ByteBlock text)
{
    m_offsets.clear();
    m_lengths.clear();
    m_occurrences.clear();
    m_added.clear();
    // The text is moved in before any view of it is made, since the offsets refer to `m_loaded`.
    m_loaded = std::move(text);
    const std::string_view all = m_loaded.view();
    const std::uint64_t base = m_lineEnds.markBytes(all);
    m_byteOrderMark = base != 0;
    const detail::GroupingPlan plan{.policy = m_policy,
                                    .ordering = m_ordering,
                                    .equality = m_equality,
                                    .lineEnds = m_lineEnds,
                                    .workers = m_workers};
    // The grouped text starts after the mark, but `base` is added back: behind a three-byte mark
    // the first line's offset is 3, not 0.
    detail::GroupedLines grouped = detail::groupLines(all.substr(base), base, plan, m_collation, m_progress);
    m_offsets = std::move(grouped.offsets);
    m_lengths = std::move(grouped.lengths);
    if (m_policy == Duplicates::Ignored)
        m_occurrences = std::move(grouped.occurrences);
}

void SortedLineList::keepOnly(const EntryTest& keeps)
{
    const std::uint64_t entries = count();
    // Bytes rather than `std::vector<bool>`, whose packed bits the workers could not set at once
    // without a data race.
    std::vector<std::uint8_t> kept(entries);
    const unsigned workers = detail::workersFor(m_loaded.size() + m_added.size(), m_workers);
    detail::inParallel(workers, [&](unsigned worker) {
        // Neighbouring ranges meet without gap or overlap: 10 entries for 4 workers split at 0, 2,
        // 5, 7 and 10. `keeps` runs on several threads and gets the worker's number.
        const std::uint64_t from = entries * worker / workers;
        const std::uint64_t to = entries * (worker + 1) / workers;
        for (std::uint64_t i = from; i < to; ++i)
            kept[i] = keeps(entryLine(i), occurrencesAt(i), worker) ? 1 : 0;
    });
    // Compacts in place and keeps the order; `next` never passes `i`, so no entry is overwritten
    // before it is read.
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (kept[i] == 0)
            continue;
        m_offsets[next] = m_offsets[i];
        m_lengths[next] = m_lengths[i];
        if (!m_occurrences.empty())
            m_occurrences[next] = m_occurrences[i];
        ++next;
    }
    m_offsets.resize(next);
    m_lengths.resize(next);
    if (!m_occurrences.empty())
        m_occurrences.resize(next);
}

// Does not check the index; callers must stay below `count()`. With 100 bytes loaded, offset 130
// means byte 30 of the added text.
std::string_view SortedLineList::entryLine(std::uint64_t index) const
{
    const std::uint64_t offset = m_offsets[index];
    const char* begin =
        offset < m_loaded.size() ? m_loaded.data() + offset : m_added.data() + (offset - m_loaded.size());
    return {begin, m_lengths[index]};
}

std::string_view SortedLineList::lineAt(std::uint64_t index) const
{
    if (index >= count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return entryLine(index);
}

std::uint64_t SortedLineList::occurrencesAt(std::uint64_t index) const
{
    if (index >= count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    // Under Accepted equal lines have entries of their own, so each stands for one.
    return m_policy == Duplicates::Ignored ? m_occurrences[index] : 1;
}

template <typename Tail>
void SortedLineList::save(const std::string& name, OutputErrors errors, Tail&& tail) const
{
    ProgressMeter meter(m_progress, Stage::Writing, count());
    ReplacingFile file(name, errors);
    const std::string_view head = m_byteOrderMark ? kUtf8Bom : std::string_view();
    const std::string_view lineBreak = m_lineEnds.written(lineBreakBytes(m_lineBreak));

    const auto writeEntries = [&](unsigned, std::uint64_t from, std::uint64_t to, detail::OutputBuffer& out) {
        // The lines are spread over the source: each is fetched a few
        // entries ahead of its turn (bench/HISTORY.md, step 10).
        constexpr std::uint64_t kAhead = 8;
        detail::CountTail room;
        for (std::uint64_t i = from; i < to; ++i) {
            // The bound keeps the look-ahead inside this range, as `entryLine` checks nothing.
            if (i + kAhead < to)
                __builtin_prefetch(entryLine(i + kAhead).data());
            out.put(entryLine(i));
            out.put(tail(i, room));
            out.put(lineBreak);
            // Told in steps, since the workers share the meter.
            if ((i - from) % ProgressMeter::kEntriesPerReport == ProgressMeter::kEntriesPerReport - 1)
                meter.add(ProgressMeter::kEntriesPerReport);
        }
        // Reports what the steps left over: if a step were 1000, 2500 entries would give 1000
        // twice and then 500.
        meter.add((to - from) % ProgressMeter::kEntriesPerReport);
        out.flush();
    };
    // Must add up the same pieces that `writeEntries` puts out for each entry, so a change to one
    // needs the same change in the other. The head is not counted here.
    const auto bytesOf = [&](unsigned, std::uint64_t from, std::uint64_t to) {
        std::uint64_t bytes = 0;
        detail::CountTail room;
        for (std::uint64_t i = from; i < to; ++i)
            bytes += m_lengths[i] + tail(i, room).size() + lineBreak.size();
        return bytes;
    };
    // A large output is written in parts at once.
    detail::writeInParts(
        file, head, detail::outputParts(file, count(), detail::workersFor(m_loaded.size() + m_added.size(), m_workers)),
        bytesOf, writeEntries);
    // The last chance to stop: after the commit the output is replaced.
    meter.finish();
    file.commit();
}

// The tail is empty, so under Ignored a line is written once however often it occurred.
void SortedLineList::saveToFile(const std::string& name) const
{
    save(name, OutputErrors::Stream, [](std::uint64_t, detail::CountTail&) { return std::string_view(); });
}

void SortedLineList::saveCountsToFile(const std::string& name) const
{
    save(name, OutputErrors::Coded,
         [this](std::uint64_t i, detail::CountTail& room) { return detail::countTail(occurrencesAt(i), room); });
}

} // namespace lineops
