// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grouping/groups.h"
#include "grouping/linegrouping.h"
#include "lineops/bigmemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The lines of a block folded and hashed by every worker, a stretch each,
// and handed over by share of their hashes, so that each worker then groups
// its own share of the block's lines in a table of its own: nothing is
// merged afterwards. Used by first occurrences and by the grouping of a
// text in memory.
namespace lineops::detail {

// A line of the current block, folded and hashed, waiting for the worker of
// its share. Its identity lies in its reader's identities.
struct alignas(16) BlockLine {
    std::uint64_t hash;
    std::uint64_t offset;
    std::uint64_t identityAt;
    std::uint32_t length;
    std::uint32_t identityLength;
};
static_assert(sizeof(BlockLine) == 32);

// What one worker made of its part of a block: its lines by share, and
// their identities, each in slots of sixteen bytes, the last one padded
// with zeros as a group keeps a short identity. The vectors' sizes are
// their room; the counts say how much is used. Each on cache lines of its
// own, since its worker changes it with every line.
struct alignas(64) FoldedPart {
    explicit FoldedPart(unsigned shares) : lines(shares), lineCounts(shares, 0) {}

    std::vector<BigVector<BlockLine>> lines;
    std::vector<std::size_t> lineCounts;
    BigVector<char> identities;
    std::size_t identityBytes = 0;
    // Where each line's share is kept (KeepShares::Yes): the share of each
    // line of the part, in its order.
    BigVector<std::uint8_t> lineShares;
};

// Grows `items` to hold at least `needed`, out of line, so that roomFor
// stays a compare in the loop over lines (inline, its growth stopped being
// inlined there once the loop for NUL-ended lines came beside it:
// callgrind, bench/HISTORY.md, sitting 11). From a few items up,
// doubling: a part keeps a vector for every share, workers x shares in
// all, so that room of its own for each (4,096 lines once) grew with the
// square of the workers (575 MB at 64); grown from the lines it gets, all
// of them together hold about a block's lines.
template <typename T>
[[gnu::noinline]] void growTo(BigVector<T>& items, std::size_t needed)
{
    constexpr std::size_t kLeastItems = 4;
    items.resize(std::max(2 * items.size(), needed + kLeastItems));
}

// Room for `more` items after the `used` ones.
template <typename T>
T* roomFor(BigVector<T>& items, std::size_t used, std::size_t more)
{
    if (used + more > items.size())
        growTo(items, used + more);
    return items.data() + used;
}

// What one worker writes for the other to read next goes past its own
// caches to memory: taking cache lines over from the other core costs
// more than the folding itself. Such a store needs `to` on a 16-byte
// boundary: the vectors written are BigVectors, which start on one, and
// their items are lines of 32 bytes and identities in slots of 16.
static_assert(kBigAlignment % 16 == 0 && sizeof(BlockLine) % 16 == 0);

inline void streamSixteen(char* to, const char* from)
{
#if defined(__SSE2__)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
    std::memcpy(to, from, 16);
#endif
}

inline void streamLine(BlockLine* to, const BlockLine& line)
{
    streamSixteen(reinterpret_cast<char*>(to), reinterpret_cast<const char*>(&line));
    streamSixteen(reinterpret_cast<char*>(to) + 16, reinterpret_cast<const char*>(&line) + 16);
}

// Makes the streamed writes visible before the other worker starts.
inline void endStreaming()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The bytes of a block that `workers` fold and place: a megabyte, and 128 KB
// a worker beyond eight up to 2 MB (16 workers), so that each worker's
// stretch of a block stays large enough to outweigh waking it for the step
// (some tens of microseconds where its core slept), and the block small
// beside any budget (with 4 MB, --memory 64M --keep-order of 33 MB peaked
// at 85 MB on 64 workers, with 2 MB at 79 MB).
inline std::uint64_t blockBytesFor(unsigned workers)
{
    constexpr std::uint64_t kLeast = std::uint64_t(1) << 20;
    constexpr std::uint64_t kMost = std::uint64_t(2) << 20;
    constexpr std::uint64_t kPerWorker = std::uint64_t(128) << 10;
    return std::clamp<std::uint64_t>(kPerWorker * workers, kLeast, kMost);
}

// Which share a hash belongs to. The table uses the hash's top half, so
// the shares take the other.
inline unsigned shareOf(std::uint64_t hash, unsigned shares)
{
    return static_cast<unsigned>((hash & 0xFFFFFFFFULL) % shares);
}

// Whether a part keeps each line's share beside the lines by share, so
// that the lines' order can be told again (shares then fit a byte).
enum class KeepShares { No, Yes };

// Made once for each kind of line ends (`Lines`), so that the loop over the
// lines stays as tight for each as if it were the only one.
template <typename Lines, KeepShares kKeep = KeepShares::No>
void foldPart(std::string_view block, std::uint64_t from, std::uint64_t to, Lines lines, unsigned shares,
              CaseFolding& folding, FoldedPart& half)
{
    std::size_t kept = 0;
    std::fill(half.lineCounts.begin(), half.lineCounts.end(), 0);
    half.identityBytes = 0;
    const bool asciiAtOnce = folding.foldsAsciiAtOnce();
    const char* const end = block.data() + block.size();
    lines.forEach(block.substr(from, to - from), [&](std::string_view line, std::uint64_t offset) {
        // Most lines of a word list are short and ASCII: their identities
        // are made in one step where sixteen bytes can be read.
        alignas(16) char shortForm[16];
        const bool atOnce = asciiAtOnce && line.size() <= 16 && end - line.data() >= 16 &&
                            unicodetext::foldShortAsciiLine(line, shortForm);
        const std::string_view identity = atOnce ? std::string_view(shortForm, line.size()) : folding.identity(line);
        const std::uint64_t hash = hashOf(identity);
        const std::size_t at = half.identityBytes;
        const std::size_t slots = std::max<std::size_t>((identity.size() + 15) / 16, 1);
        char* const into = roomFor(half.identities, at, 16 * slots);
        if (atOnce) {
            streamSixteen(into, shortForm);
        } else {
            const std::size_t whole = identity.size() / 16;
            for (std::size_t slot = 0; slot < whole; ++slot)
                streamSixteen(into + 16 * slot, identity.data() + 16 * slot);
            if (whole < slots) {
                alignas(16) char last[16] = {};
                std::memcpy(last, identity.data() + 16 * whole, identity.size() - 16 * whole);
                streamSixteen(into + 16 * whole, last);
            }
        }
        half.identityBytes += 16 * slots;
        const unsigned share = shareOf(hash, shares);
        if constexpr (kKeep == KeepShares::Yes) {
            *roomFor(half.lineShares, kept, 1) = static_cast<std::uint8_t>(share);
            ++kept;
        }
        streamLine(roomFor(half.lines[share], half.lineCounts[share]++, 1),
                   {hash, from + offset, at, checkedLength(line.size()), checkedLength(identity.size())});
    });
    endStreaming();
}

// Counts the lines of one share of a block, all parts in source order, in
// `groups` and their `table`; a line unlike any before starts a group,
// which `addGroup(line, identity)` appends to `groups`. `groupText()` gives
// the text the groups' offsets lie in, as it is at the time. Every hash is
// known ahead: slots are fetched well before their line's turn, the groups
// they name a little later, then the first lines of groups too long to
// match by the start they keep. The distances were measured on the words
// corpus (bench/HISTORY.md, step 29). `countedIn(g)` hears each line's
// group.
struct NoneCounted {
    void operator()(std::uint32_t) const {}
};

template <typename GroupText, typename AddGroup, typename CountedIn = NoneCounted>
void placeShareLines(const std::vector<FoldedPart>& parts, unsigned share, CaseFolding& folding, GroupTable& table,
                     BigVector<Group>& groups, GroupText&& groupText, AddGroup&& addGroup,
                     CountedIn&& countedIn = NoneCounted{})
{
    constexpr std::size_t kSlotsAhead = 48;
    constexpr std::size_t kGroupsAhead = 24;
    constexpr std::size_t kLinesAhead = 12;
    for (const FoldedPart& part : parts) {
        const BlockLine* const lines = part.lines[share].data();
        const std::size_t count = part.lineCounts[share];
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kSlotsAhead < count)
                table.prefetch(lines[i + kSlotsAhead].hash);
            if (i + kGroupsAhead < count) {
                if (const std::uint32_t candidate = table.peek(lines[i + kGroupsAhead].hash); candidate != 0)
                    __builtin_prefetch(&groups[candidate - 1]);
            }
            if (i + kLinesAhead < count && lines[i + kLinesAhead].identityLength > kInlineFolded) {
                if (const std::uint32_t candidate = table.peek(lines[i + kLinesAhead].hash); candidate != 0)
                    __builtin_prefetch(groupText().data() + groups[candidate - 1].offset);
            }
            const BlockLine& line = lines[i];
            const std::string_view identity(part.identities.data() + line.identityAt, line.identityLength);
            const std::string_view text = groupText();
            const std::uint32_t g = table.findOrAdd(
                line.hash, groups.size(),
                [&](std::uint32_t candidate) { return folding.matchesPadded(text, groups[candidate], identity); },
                [&] { addGroup(line, identity); });
            groups[g].addOne();
            countedIn(g);
            table.growIfNeeded();
        }
    }
}

} // namespace lineops::detail
