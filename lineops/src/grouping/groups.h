// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"
#include "lineops/collation.h"
#include "lineops/errors.h"
#include "lineops/lines.h"
#include "lineops/ordering.h"
#include "text/unicodetext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
// Hashes of short lines cost a few instructions once inlined.
#define XXH_INLINE_ALL
#include <xxhash.h>

// Groups of equal lines and the table that finds them, shared by the
// grouping of a text in memory and the grouping of a source read in blocks.
namespace lineops::detail {

// The folded start a group keeps inline, so that most probes compare
// without reading the group's first line (bench/HISTORY.md, step 2); with
// the count and offset it fills a 32-byte record, so that none spans two
// cache lines (step 22).
constexpr std::size_t kInlineFolded = 16;

// Offsets within the text being grouped take 40 bits: a text of a terabyte
// or more is reported as memory that ran out.
constexpr std::uint64_t kMostTextBytes = std::uint64_t(1) << 40;

// The length of an identity as a group keeps it: exact below 255, 255 for
// that and every longer one (whose whole line is compared anyway).
constexpr std::uint64_t lengthCode(std::size_t length)
{
    return std::min<std::size_t>(length, 255);
}

// Offsets are relative to the text being grouped. The start of the line's
// identity is kept with the group, so that most lines are matched without
// reading the group's first line again. Thirty-two bytes, so that a record
// never spans two cache lines; the count takes 48 bits, more than the
// lines of any text with 40-bit offsets.
struct Group {
    std::uint64_t offset : 40;
    std::uint64_t identityCode : 8;
    std::uint64_t countHigh : 16;
    std::uint32_t length;
    std::uint32_t countLow;
    char identity[kInlineFolded];

    std::uint64_t count() const { return (std::uint64_t(countHigh) << 32) | countLow; }
    void setCount(std::uint64_t count)
    {
        countLow = static_cast<std::uint32_t>(count);
        countHigh = (count >> 32) & 0xFFFF;
    }
    void addOne()
    {
        if (++countLow == 0)
            ++countHigh;
    }
};
static_assert(sizeof(Group) == 32);

inline Group makeGroup(std::uint64_t offset, std::size_t length, std::string_view identity)
{
    Group group{};
    group.offset = offset & (kMostTextBytes - 1);
    group.identityCode = lengthCode(identity.size()) & 0xFF;
    group.length = checkedLength(length);
    std::memcpy(group.identity, identity.data(), std::min(identity.size(), kInlineFolded));
    return group;
}

constexpr std::uint64_t kMaxGroups = std::numeric_limits<std::uint32_t>::max() - 1;

// Open addressing, at most 70 % full. A slot holds the group number plus one
// in its low half and the top half of the group's hash in its high half,
// so that a probe rarely has to look at a group that is not the one sought.
// The top half also says where a group's probing starts, which lets the
// table grow from its slots alone.
class GroupTable {
public:
    explicit GroupTable(std::uint64_t expectedGroups)
    {
        std::uint64_t capacity = 1024;
        while (capacity * 7 < expectedGroups * 10 && capacity < kMostSlots)
            capacity *= 2;
        m_slots.assign(capacity, 0);
    }

    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[home(hash >> 32)]); }

    // The group a slot names, if any; for prefetching only.
    std::uint32_t peek(std::uint64_t hash) const
    {
        return static_cast<std::uint32_t>(m_slots[home(hash >> 32)] & 0xFFFFFFFFULL);
    }

    // The group with `hash` that `equal` accepts, or a new group made by
    // `add`. Returns the group number. A table that the last group filled
    // past its load grows first, whoever forgot to call growIfNeeded(): a
    // full table would probe forever.
    template <typename Equal, typename Add>
    std::uint32_t findOrAdd(std::uint64_t hash, std::uint64_t groupCount, Equal&& equal, Add&& add)
    {
        if (m_growPending) [[unlikely]]
            growIfNeeded();
        const Probe probe = probeFor(hash, equal);
        if (probe.group)
            return *probe.group;
        if (groupCount >= kMaxGroups)
            throw EOutOfMemory();
        const auto group = static_cast<std::uint32_t>(groupCount);
        m_slots[probe.at] = (hash & kTagBits) | (group + 1);
        add();
        if ((groupCount + 1) * 10 > m_slots.size() * 7)
            m_growPending = true;
        return group;
    }

    // The group with `hash` that `equal` accepts, if any. Only reads the
    // table, so that several threads may look up at once.
    template <typename Equal>
    std::optional<std::uint32_t> find(std::uint64_t hash, Equal&& equal) const
    {
        return probeFor(hash, equal).group;
    }

    // Sets tops[g] to the top half of the hash group g was added with, for
    // every group in the slots [from, to). That half is all a table probes
    // by: hashWithTop() of it finds the group in another table as its whole
    // hash would. Slots name distinct groups, so that workers may fill
    // `tops` from ranges of their own at once.
    void topHalves(std::uint64_t from, std::uint64_t to, BigVector<std::uint32_t>& tops) const
    {
        for (std::uint64_t i = from; i < to; ++i) {
            if (const std::uint64_t slot = m_slots[i]; slot != 0)
                tops[(slot & 0xFFFFFFFFULL) - 1] = static_cast<std::uint32_t>(slot >> 32);
        }
    }
    static std::uint64_t hashWithTop(std::uint32_t top) { return std::uint64_t(top) << 32; }
    std::uint64_t slotCount() const { return m_slots.size(); }

    void growIfNeeded()
    {
        if (!m_growPending)
            return;
        m_growPending = false;
        if (m_slots.size() >= kMostSlots)
            throw EOutOfMemory();
        BigVector<std::uint64_t> slots(m_slots.size() * 2, 0);
        const std::uint64_t mask = slots.size() - 1;
        for (const std::uint64_t slot : m_slots) {
            if (slot == 0)
                continue;
            std::uint64_t i = (slot >> 32) & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
        m_slots.swap(slots);
    }

private:
    // Probing starts where the top half of the hash says; the table never
    // has more slots than that half can name.
    static constexpr std::uint64_t kMostSlots = std::uint64_t(1) << 32;

    std::uint64_t home(std::uint64_t top) const { return top & (m_slots.size() - 1); }

    static constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000ULL;

    // Where probing for `hash` ends: at the group `equal` accepts, or else
    // at the first empty slot.
    struct Probe {
        std::optional<std::uint32_t> group;
        std::uint64_t at = 0;
    };

    template <typename Equal>
    Probe probeFor(std::uint64_t hash, Equal& equal) const
    {
        const std::uint64_t mask = m_slots.size() - 1;
        const std::uint64_t tag = hash & kTagBits;
        for (std::uint64_t i = home(hash >> 32);; i = (i + 1) & mask) {
            const std::uint64_t slot = m_slots[i];
            if (slot == 0)
                return {std::nullopt, i};
            if ((slot & kTagBits) == tag) {
                const auto group = static_cast<std::uint32_t>((slot & 0xFFFFFFFFULL) - 1);
                if (equal(group))
                    return {group, i};
            }
        }
    }

    BigVector<std::uint64_t> m_slots;
    bool m_growPending = false;
};

// Folding scratch of one thread. Lines are grouped by their identity: the
// folded form, or under Equality::ExactBytes the line itself (a group then
// keeps the start of its line where it keeps the start of a folded form).
class CaseFolding {
public:
    explicit CaseFolding(LineCollation& collation, Equality equality = Equality::IgnoringCase)
        : m_collation(collation), m_exact(equality == Equality::ExactBytes)
    {
    }

    std::string_view fold(std::string_view line) { return m_collation.fold(line, m_storage); }
    // Whether identities of short ASCII lines may be made sixteen bytes at
    // once: they are the folded forms, and the charset reads ASCII as ASCII.
    bool foldsAsciiAtOnce() const { return !m_exact && m_collation.readsUtf8(); }
    // A line longer than a line may have is refused before it is folded,
    // which would take several times its size.
    std::string_view identity(std::string_view line)
    {
        checkedLength(line.size());
        return m_exact ? line : fold(line);
    }

    // Whether the group's line has the identity `folded`, looking at its
    // first line only when the kept start of its identity cannot tell.
    bool matches(std::string_view text, const Group& group, std::string_view folded)
    {
        if (group.identityCode != lengthCode(folded.size()) ||
            std::memcmp(group.identity, folded.data(), std::min(folded.size(), kInlineFolded)) != 0)
            return false;
        return beyondInlineMatches(text, group, folded);
    }

    // As matches(), for an identity followed by at least kInlineFolded zero
    // bytes: its start is compared as two words, without a call.
    bool matchesPadded(std::string_view text, const Group& group, std::string_view folded)
    {
        if (group.identityCode != lengthCode(folded.size()) || word(group.identity) != word(folded.data()) ||
            word(group.identity + 8) != word(folded.data() + 8))
            return false;
        return beyondInlineMatches(text, group, folded);
    }

    // Whether two groups of `text` have one identity: their kept starts
    // decide, and only where the identities go on beyond them and the lines
    // differ is `other`'s line folded.
    bool sameIdentity(std::string_view text, const Group& kept, const Group& other)
    {
        if (kept.identityCode != other.identityCode || std::memcmp(kept.identity, other.identity, kInlineFolded) != 0)
            return false;
        if (other.identityCode <= kInlineFolded)
            return true;
        // Lines alike byte for byte have one identity: most duplicates
        // are, and need no folding.
        const std::string_view line = text.substr(other.offset, other.length);
        if (kept.length == other.length && text.substr(kept.offset, kept.length) == line)
            return true;
        return beyondInlineMatches(text, kept, identity(line));
    }

    // Whether the group's identity goes on as `folded` does after the start
    // it keeps, the starts being equal.
    bool beyondInlineMatches(std::string_view text, const Group& group, std::string_view folded)
    {
        if (folded.size() <= kInlineFolded)
            return true;
        const std::string_view line = text.substr(group.offset, group.length);
        return m_exact ? line == folded : foldsTo(line, folded);
    }

    // Whether `line` folds to `folded`, without folding it where it is ASCII
    // read as UTF-8. Other charsets may give ASCII bytes other meanings (one
    // reads 0x1A as U+001C), so their lines are always folded.
    bool foldsTo(std::string_view line, std::string_view folded)
    {
        if (m_collation.readsUtf8()) {
            if (unicodetext::asciiLineFoldsTo(line, folded))
                return true;
            if (unicodetext::isAscii(line))
                return false;
        }
        return m_collation.fold(line, m_other) == folded;
    }

    LineCollation& collation() const { return m_collation; }

private:
    static std::uint64_t word(const char* bytes)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    LineCollation& m_collation;
    bool m_exact;
    std::string m_storage;
    std::string m_other;
};

inline std::uint64_t hashOf(std::string_view folded)
{
    return XXH3_64bits(folded.data(), folded.size());
}

} // namespace lineops::detail
