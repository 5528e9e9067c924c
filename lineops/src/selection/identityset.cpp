// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/identityset.h"

#include "io/varint.h"
#include "lineops/errors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lineops::detail {

namespace {

// Half the slots at most are taken, so that a probe of a line the set does
// not hold ends after a slot or two; a short list takes little.
constexpr std::uint64_t kFirstSlots = 16;

// A shard's waiting identities go in once they are this many bytes, or a
// quarter of what the shard holds: enough of them to touch most of its
// table while it is in the caches, for some 25 % more memory than the
// identities take (measured on the lists named in the header: buffers of
// 16 KiB alone gave 2.5 s and 6.2 s, a quarter 2.0 s and 5.2 s).
constexpr std::size_t kWaitingBytes = std::size_t(16) << 10;

// Keeps the top 24 bits of the hash and clears the 40 where a slot stores its offset. For
// 0xABCDEF1234567890 the tag is 0xABCDEF0000000000, the shard is 0x12, and probing in a table of
// 16 slots starts at 0x0.
std::uint64_t tagOf(std::uint64_t hash)
{
    return hash & ~((std::uint64_t(1) << 40) - 1);
}

} // namespace

IdentitySet::IdentitySet(unsigned producers) : m_producers(std::max(producers, 1u))
{
    // placeIn() masks with the table's size less one and stops at an empty slot, so a table must
    // be a power of two in size and never full, even in an empty set.
    for (Shard& shard : m_shards)
        shard.slots.assign(kFirstSlots, 0);
    m_bytes = kShards * kFirstSlots * sizeof(std::uint64_t);
}

std::uint64_t IdentitySet::hashOf(std::string_view identity)
{
    return XXH3_64bits(identity.data(), identity.size());
}

// The view points into `identities`, so it holds only until the next append there. `offset` must
// be the start of a record, at its length.
std::string_view IdentitySet::Shard::identityAt(std::uint64_t offset) const
{
    auto at = static_cast<std::size_t>(offset);
    const std::uint64_t length = takeOwnVarint(identities, at);
    return std::string_view(identities).substr(at, static_cast<std::size_t>(length));
}

std::uint64_t IdentitySet::Shard::placeIn(const BigVector<std::uint64_t>& table, std::string_view identity,
                                          std::uint64_t hash) const
{
    const std::uint64_t mask = table.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = table[at];
        // The identity's bytes are read only where the 24 tag bits agree; comparing them then
        // keeps two identities with equal tags apart.
        if (slot == 0 || ((slot & ~kOffsetMask) == tag && identityAt((slot & kOffsetMask) - 1) == identity))
            return at;
    }
}

std::uint64_t IdentitySet::Shard::insert(std::string_view identity, std::uint64_t hash)
{
    std::uint64_t& slot = slots[placeIn(slots, identity, hash)];
    if (slot != 0)
        return 0;
    const std::uint64_t offset = identities.size();
    // Checked before anything is appended, so a full shard is left as it was.
    if (offset + 1 >= kOffsetMask)
        throw EOutOfMemory();
    appendVarint(identities, identity.size());
    identities.append(identity);
    // The offset is stored plus one, so that the identity at offset 0 with a zero tag still
    // differs from an empty slot.
    slot = tagOf(hash) | (offset + 1);
    const std::uint64_t added = identities.size() - offset;
    // With 16 slots the ninth identity doubles the table (18 > 16). `slot` refers into the old
    // table and must not be used after grow().
    return ++size * 2 > slots.size() ? added + grow() : added;
}

std::uint64_t IdentitySet::Shard::grow()
{
    BigVector<std::uint64_t> table(slots.size() * 2, 0);
    for (const std::uint64_t slot : slots) {
        if (slot == 0)
            continue;
        const std::string_view identity = identityAt((slot & kOffsetMask) - 1);
        // The hash is worked out again because a slot keeps only its top bits, not the low ones
        // that choose the place. The slot's value itself does not depend on the table's size and
        // moves unchanged.
        table[placeIn(table, identity, hashOf(identity))] = slot;
    }
    const std::uint64_t added = (table.size() - slots.size()) * sizeof(std::uint64_t);
    slots = std::move(table);
    return added;
}

void IdentitySet::addFrom(unsigned producer, std::string_view identity)
{
    wait(producer, identity);
}

std::size_t IdentitySet::wait(unsigned producer, std::string_view identity)
{
    const std::uint64_t hash = hashOf(identity);
    const std::size_t index = shardOf(hash);
    Producer& from = m_producers[producer];
    std::string& waiting = from.waiting[index];
    const std::size_t before = waiting.size();
    char hashBytes[sizeof hash];
    // Records follow one another unaligned, so the hash goes in and out by memcpy.
    std::memcpy(hashBytes, &hash, sizeof hash);
    waiting.append(hashBytes, sizeof hash);
    appendVarint(waiting, identity.size());
    waiting.append(identity);
    from.bytes += waiting.size() - before;
    return index;
}

void IdentitySet::add(std::string_view identity)
{
    const std::size_t index = wait(0, identity);
    Producer& only = m_producers[0];
    const std::size_t waiting = only.waiting[index].size();
    // The 16 KiB floor rules until the shard holds 64 KiB; a shard of 1 MiB lets 256 KiB wait.
    if (waiting >= std::max<std::size_t>(kWaitingBytes, m_shards[index].identities.size() / 4)) {
        m_bytes += settleShard(index);
        // settleShard() empties the buffers but leaves the producers' counts to its caller, so the
        // size was taken beforehand.
        only.bytes -= waiting;
    }
}

// Touches only shard `index` and the buffers for it, never m_bytes or a producer's count, which
// lets settleOn() run it for different shards at once. Duplicates are dropped here, by insert().
std::uint64_t IdentitySet::settleShard(std::size_t index)
{
    Shard& shard = m_shards[index];
    std::uint64_t added = 0;
    for (Producer& producer : m_producers) {
        std::string& waiting = producer.waiting[index];
        for (std::size_t at = 0; at < waiting.size();) {
            std::uint64_t hash = 0;
            std::memcpy(&hash, waiting.data() + at, sizeof hash);
            at += sizeof hash;
            const auto length = static_cast<std::size_t>(takeOwnVarint(waiting, at));
            added += shard.insert(std::string_view(waiting).substr(at, length), hash);
            at += length;
        }
        // Keeps the buffer's capacity for the next round; settle() asks to give it back.
        waiting.clear();
    }
    return added;
}

void IdentitySet::settle()
{
    for (std::size_t index = 0; index < kShards; ++index)
        m_bytes += settleShard(index);
    for (Producer& producer : m_producers) {
        producer.bytes = 0;
        for (std::string& waiting : producer.waiting)
            waiting.shrink_to_fit();
    }
}

bool IdentitySet::waitingFull() const noexcept
{
    // The floor is 256 × 16 KiB = 4 MiB; a quarter of the set passes it once m_bytes exceeds 16
    // MiB.
    return waitingBytes() >= std::max<std::uint64_t>(kShards * kWaitingBytes, m_bytes / 4);
}

void IdentitySet::settleOn(Team& team)
{
    // Each worker puts in shards of its own, and counts what they take more.
    const unsigned workers = team.workers();
    std::vector<std::uint64_t> added(workers, 0);
    team.run([&](unsigned worker) {
        // Of four workers, worker 1 takes shards 1, 5, 9 and so on up to 253, so no shard has two
        // workers.
        for (std::size_t index = worker; index < kShards; index += workers)
            added[worker] += settleShard(index);
    });
    for (const std::uint64_t bytes : added)
        m_bytes += bytes;
    for (Producer& producer : m_producers)
        producer.bytes = 0;
}

std::uint64_t IdentitySet::waitingBytes() const noexcept
{
    std::uint64_t total = 0;
    for (const Producer& producer : m_producers)
        total += producer.bytes;
    return total;
}

void IdentitySet::checkSettled() const
{
    // Even an empty identity leaves its hash and length waiting, so zero bytes means nothing
    // waits.
    if (waitingBytes() != 0)
        throw EInternalError("An identity set is asked before what was added to it is settled.");
}

bool IdentitySet::contains(std::string_view identity) const
{
    checkSettled();
    const std::uint64_t hash = hashOf(identity);
    const Shard& shard = m_shards[shardOf(hash)];
    return shard.slots[shard.placeIn(shard.slots, identity, hash)] != 0;
}

// Counts only what is in the tables: identities still waiting are left out, and no check is made
// for them.
std::uint64_t IdentitySet::size() const noexcept
{
    std::uint64_t total = 0;
    for (const Shard& shard : m_shards)
        total += shard.size;
    return total;
}

} // namespace lineops::detail
