/*
 * Groups equal lines with a hash table and sorts the groups by collation key, giving the lines'
 * offsets in list order. A first pass folds and hashes each line, finds or makes its group and
 * counts it. One key per group is then built and the groups are sorted, with the folded text
 * deciding between equal keys. Under Ignored the result is each group's first line and count;
 * under Accepted a second pass places every line, using the group numbers noted in the first.
 */
#include "linegrouping.h"

#include "lineops/errors.h"
#include "lineops/lines.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <xxhash.h>

namespace lineops::detail {

namespace {

// The offset and length are those of the group's first line, counted in the text without base. The
// hash is that of its folded form.
struct Group {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t hash;
    std::uint64_t count;
};

// Open addressing over group numbers (slot value = group index + 1), kept
// at most half full. Each group's hash is kept with the group, so growing
// needs no folding again.
class GroupTable {
public:
    explicit GroupTable(std::uint64_t expected)
    {
        // The capacity stays a power of two, since find masks the hash instead of dividing. For
        // 100000 expected groups it is 262144, and the table doubles on reaching 131072.
        std::uint64_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, 0);
    }

    // Returns the slot of the equal group, or the empty slot where a new one belongs, which the
    // caller fills. The search ends because the table always has empty slots. Hashes are compared
    // first, as equal() has to fold the group's line again.
    template <typename Equal>
    std::uint32_t* find(std::uint64_t hash, const std::vector<Group>& groups, Equal&& equal)
    {
        const std::uint64_t mask = m_slots.size() - 1;
        for (std::uint64_t i = hash & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = m_slots[i];
            if (slot == 0)
                return &slot;
            const Group& group = groups[slot - 1];
            if (group.hash == hash && equal(group))
                return &slot;
        }
    }

    // Moves the slots, so a pointer from find is invalid afterwards. The groups are known to
    // differ, so refilling needs no comparison.
    void grownIfNeeded(const std::vector<Group>& groups)
    {
        if (groups.size() * 2 < m_slots.size())
            return;
        std::vector<std::uint32_t> slots(m_slots.size() * 2, 0);
        const std::uint64_t mask = slots.size() - 1;
        for (std::uint32_t g = 0; g < groups.size(); ++g) {
            std::uint64_t i = groups[g].hash & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = g + 1;
        }
        m_slots.swap(slots);
    }

private:
    std::vector<std::uint32_t> m_slots;
};

struct SortItem {
    std::uint64_t prefix;
    std::uint32_t group;
};

// Keys shorter than eight bytes are filled up with zeros: "ab" gives 0x6162000000000000. Unequal
// prefixes order as the keys do; equal ones leave the full keys to decide.
std::uint64_t bigEndianPrefix(std::string_view key)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min<std::size_t>(8, key.size()));
    std::uint64_t value = 0;
    for (const unsigned char b : bytes)
        value = (value << 8) | b;
    return value;
}

} // namespace

GroupedLines groupLines(std::string_view text, std::uint64_t base, Duplicates policy, const LineCollation& collation)
{
    std::vector<Group> groups;
    std::vector<std::uint32_t> lineGroups;
    GroupTable table(std::max<std::uint64_t>(text.size() / 64, 16));
    std::string folded;
    std::string other;

    forEachLine(text, [&](std::string_view line, std::uint64_t offset) {
        folded.clear();
        collation.appendFolded(line, folded);
        const std::uint64_t hash = XXH3_64bits(folded.data(), folded.size());
        // The comparison folds into other, because folded still holds the current line.
        std::uint32_t* slot = table.find(hash, groups, [&](const Group& group) {
            other.clear();
            collation.appendFolded(text.substr(group.offset, group.length), other);
            return other == folded;
        });
        if (*slot == 0) {
            // Group numbers have 32 bits and slots hold the number plus one, with 0 for empty.
            if (groups.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
                throw EOutOfMemory();
            groups.push_back({offset, line.size(), hash, 0});
            *slot = static_cast<std::uint32_t>(groups.size());
        }
        const std::uint32_t g = *slot - 1;
        ++groups[g].count;
        if (policy == Duplicates::Accepted)
            lineGroups.push_back(g);
        table.grownIfNeeded(groups);
    });

    // One collation key per group; the first eight bytes sit beside the group
    // number so that most comparisons never leave the sorted array.
    std::string keys;
    std::vector<std::uint64_t> keyStarts;
    keyStarts.reserve(groups.size() + 1);
    std::vector<SortItem> items;
    items.reserve(groups.size());
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        folded.clear();
        collation.appendFolded(text.substr(groups[g].offset, groups[g].length), folded);
        keyStarts.push_back(keys.size());
        collation.appendSortKey(folded, keys);
        items.push_back({bigEndianPrefix(std::string_view(keys).substr(keyStarts.back())), g});
    }
    // The closing entry gives the last key an end, so keyOf needs no special case.
    keyStarts.push_back(keys.size());

    const auto keyOf = [&](std::uint32_t g) {
        return std::string_view(keys).substr(keyStarts[g], keyStarts[g + 1] - keyStarts[g]);
    };
    // Different groups have different folded text, so no two tie and the order is fully
    // determined. The comparison writes to the shared buffers folded and other, so the sort has to
    // stay on one thread.
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int byKey = keyOf(a.group).compare(keyOf(b.group));
        if (byKey != 0)
            return byKey < 0;
        // Equal keys, unequal lines: the folded code points decide.
        folded.clear();
        other.clear();
        collation.appendFolded(text.substr(groups[a.group].offset, groups[a.group].length), folded);
        collation.appendFolded(text.substr(groups[b.group].offset, groups[b.group].length), other);
        return folded < other;
    });
    // Swapping with an empty object gives the memory back before the result is allocated; clear()
    // would keep it.
    std::string().swap(keys);
    std::vector<std::uint64_t>().swap(keyStarts);

    GroupedLines result;
    if (policy == Duplicates::Ignored) {
        result.offsets.reserve(items.size());
        result.occurrences.reserve(items.size());
        for (const SortItem& item : items) {
            result.offsets.push_back(base + groups[item.group].offset);
            result.occurrences.push_back(groups[item.group].count);
        }
        return result;
    }

    // Each group's lines fill its range from the back, so they come out in
    // the reverse of their source order.
    std::vector<std::uint64_t> ends(groups.size());
    std::uint64_t end = 0;
    for (const SortItem& item : items) {
        end += groups[item.group].count;
        // With groups of 2 and 3 lines in sorted order, the ends are 2 and 5. The second group's
        // first line in the text then goes to index 4 and its last to index 2.
        ends[item.group] = end;
    }
    std::vector<SortItem>().swap(items);
    std::vector<Group>().swap(groups);
    result.offsets.resize(end);
    std::uint64_t lineNumber = 0;
    // Has to meet the lines exactly as the first pass did, since lineGroups is read by line
    // number.
    forEachLine(text, [&](std::string_view, std::uint64_t offset) {
        result.offsets[--ends[lineGroups[lineNumber++]]] = base + offset;
    });
    return result;
}

} // namespace lineops::detail
