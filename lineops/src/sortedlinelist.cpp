/*
 * Keeps lines in collation order without moving their text: a sorted table of byte offsets points
 * into the loaded block and, past its end, into a buffer of lines added later. Loading replaces
 * everything and has the lines grouped in one go, while adding finds its place by binary search
 * and inserts one offset. Where duplicates are ignored, a parallel table counts how often each
 * entry occurred. Saving walks the offsets in order and sends the lines through one buffer to a
 * file that is replaced only at the commit.
 */
#include "lineops/sortedlinelist.h"

#include "lineops/errors.h"
#include "lineops/lines.h"
#include "linegrouping.h"

#include <charconv>
#include <cstring>

namespace lineops {

SortedLineList::SortedLineList(Duplicates policy, const LineCollation& collation)
    : m_policy(policy), m_collation(collation)
{
}

LookupResult SortedLineList::lookUp(std::string_view line) const
{
    std::int64_t lo = 0;
    // Signed, so that an empty list gives -1 and skips the loop, leaving index 0 as the place to
    // insert.
    std::int64_t hi = static_cast<std::int64_t>(count()) - 1;
    bool found = false;
    while (lo <= hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        const int order = m_collation.compare(lineAt(static_cast<std::uint64_t>(mid)), line);
        if (order < 0) {
            lo = mid + 1;
        } else {
            // An equal line does not end the search where duplicates are kept: looking up b in a,
            // b, b, b, c probes 2, 0, 1 and returns 1, the first of them.
            hi = mid - 1;
            if (order == 0) {
                found = true;
                // Equal lines share one entry here, so the first hit is the answer; lo = mid
                // passes hi and ends the loop.
                if (m_policy == Duplicates::Ignored)
                    lo = mid;
            }
        }
    }
    return {found, static_cast<std::uint64_t>(lo)};
}

void SortedLineList::add(std::string_view line)
{
    const LookupResult place = lookUp(line);
    if (place.found && m_policy == Duplicates::Ignored) {
        ++m_occurrences[place.index];
        return;
    }
    // Taken before the append, when the combined size is still where the new line will start.
    const std::uint64_t offset = m_loaded.size() + m_added.size();
    m_added.append(line);
    // The reader finds a line's end by its break, so without this one two added lines would read
    // as one.
    m_added += '\n';
    const auto at = static_cast<std::ptrdiff_t>(place.index);
    m_offsets.insert(m_offsets.begin() + at, offset);
    // Both tables must shift together, or counts would belong to the wrong lines.
    if (m_policy == Duplicates::Ignored)
        m_occurrences.insert(m_occurrences.begin() + at, 1);
}

void SortedLineList::loadFromFile(const std::string& name)
{
    loadFromText(readSourceFile(name, m_progress));
}

void SortedLineList::loadFromText(ByteBlock text)
{
    m_offsets.clear();
    m_occurrences.clear();
    // Offsets into the added text count from the loaded block's size, so none may outlive a change
    // of block.
    m_added.clear();
    m_loaded = std::move(text);
    const std::string_view all = m_loaded.view();
    m_byteOrderMark = all.starts_with(kUtf8Bom);
    // The mark is kept out of the first line, yet offsets still count from the block's first byte.
    const std::uint64_t base = m_byteOrderMark ? kUtf8Bom.size() : 0;
    detail::GroupedLines grouped = detail::groupLines(all.substr(base), base, m_policy, m_collation, m_progress);
    m_offsets = std::move(grouped.offsets);
    if (m_policy == Duplicates::Ignored)
        m_occurrences = std::move(grouped.occurrences);
}

std::string_view SortedLineList::lineAtOffset(std::uint64_t offset) const
{
    const char* begin;
    const char* end;
    if (offset < m_loaded.size()) {
        begin = m_loaded.data() + offset;
        end = m_loaded.data() + m_loaded.size();
    } else {
        // With 100 bytes loaded, offset 105 is byte 5 of the added text.
        begin = m_added.data() + (offset - m_loaded.size());
        end = m_added.data() + m_added.size();
    }
    return {begin, static_cast<std::size_t>(findLineEnd(begin, end) - begin)};
}

// The view points into the list's own text, so a later add or load may invalidate it.
std::string_view SortedLineList::lineAt(std::uint64_t index) const
{
    if (index >= count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return lineAtOffset(m_offsets[index]);
}

std::uint64_t SortedLineList::occurrencesAt(std::uint64_t index) const
{
    if (index >= count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return m_policy == Duplicates::Ignored ? m_occurrences[index] : 1;
}

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kCountSeparator = ": ";

} // namespace

template <typename Tail>
void SortedLineList::save(const std::string& name, OutputErrors errors, Tail&& tail) const
{
    ProgressMeter meter(m_progress, Stage::Writing, count());
    ReplacingFile file(name, errors);

    // The text goes out through one buffer of a few megabytes, filled and
    // written again and again: the same memory stays in the cache, and the
    // output never needs a second copy of the source's size.
    constexpr std::size_t kBufferSize = std::size_t(4) << 20;
    ByteBlock buffer(kBufferSize);
    std::size_t used = 0;
    const auto put = [&](std::string_view bytes) {
        if (bytes.size() > kBufferSize - used) {
            file.write(std::string_view(buffer.data(), used));
            used = 0;
            if (bytes.size() > kBufferSize) {
                file.write(bytes);
                return;
            }
        }
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy(buffer.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
    };

    char digits[24];
    if (m_byteOrderMark)
        put(kUtf8Bom);
    for (std::uint64_t i = 0; i < count(); ++i) {
        put(lineAtOffset(m_offsets[i]));
        put(tail(i, digits));
        put(kLineBreak);
        meter.add(1);
    }
    file.write(std::string_view(buffer.data(), used));
    // The last chance to stop: after the commit the output is replaced.
    meter.finish();
    file.commit();
}

void SortedLineList::saveToFile(const std::string& name) const
{
    save(name, OutputErrors::Stream, [](std::uint64_t, char*) { return std::string_view(); });
}

void SortedLineList::saveCountsToFile(const std::string& name) const
{
    save(name, OutputErrors::Coded, [this](std::uint64_t i, char* digits) {
        std::memcpy(digits, kCountSeparator.data(), kCountSeparator.size());
        // Two bytes of separator and at most 20 digits fit the 24; a count of 3 gives ": 3".
        char* end = std::to_chars(digits + 2, digits + 24, occurrencesAt(i)).ptr;
        return std::string_view(digits, static_cast<std::size_t>(end - digits));
    });
}

} // namespace lineops
