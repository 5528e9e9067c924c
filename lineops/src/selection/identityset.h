// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/bigmemory.h"
#include "parallel/executor.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lineops::detail {

// A set of identities (folded forms, or lines' own bytes), each held once,
// found through open-addressing tables of slots that carry a part of the
// hash, so that most probes of a line the set does not hold read nothing
// but their slot.
//
// The set is cut by the hash into shards, each with its own block of
// identities and table, and what is added waits in a buffer of its shard
// until the buffer holds a quarter of the shard's bytes: then the buffer's
// identities go into the shard's table together, which stays in the
// caches while they do. Added one by one, a large list's identities each
// cost a miss of the caches in a table of its whole size. Reading a list
// of 4.9 million log lines (2.5 million distinct): 3.6 s one by one, 2.0 s
// in shards; 34 million words (8.3 million distinct folded): 9.5 s, 5.2 s
// (bench/HISTORY.md, sitting 20).
//
// Several workers may gather identities at once (addFrom), each into
// buffers of its own; the shards are then shared out among the workers to
// put them in (settleOn).
class IdentitySet {
public:
    // Up to `producers` workers may add at once.
    explicit IdentitySet(unsigned producers = 1);

    // Adds `identity` where the set does not hold it yet. It is held once
    // settle() is called; until then it takes its bytes and a few more.
    void add(std::string_view identity);
    // Puts whatever waits into the tables; contains() and forEach() ask
    // only a settled set.
    void settle();

    // add() for worker `producer`, at the same time as other workers for
    // their own: nothing is put in until settleOn(). Not mixed with add().
    void addFrom(unsigned producer, std::string_view identity);
    // Whether what the workers gathered should go in now: a quarter of
    // what the set holds, at least a few megabytes.
    bool waitingFull() const noexcept;
    // settle(), the shards shared out among the team's workers.
    void settleOn(Team& team);

    bool contains(std::string_view identity) const;
    std::uint64_t size() const noexcept;
    // Calls fn(identity) for every identity, shard by shard.
    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        checkSettled();
        for (const Shard& shard : m_shards) {
            for (std::uint64_t at = 0; at < shard.identities.size();) {
                const std::string_view identity = shard.identityAt(at);
                fn(identity);
                at = static_cast<std::uint64_t>(identity.data() + identity.size() - shard.identities.data());
            }
        }
    }
    // The memory the set takes.
    std::uint64_t bytes() const noexcept { return m_bytes + waitingBytes(); }

private:
    // Where a slot's identity starts in its shard's identities (plus one;
    // zero for an empty slot), and the hash bits above those that chose the
    // slot. The shard is told by the hash bits just below the slot's.
    static constexpr int kOffsetBits = 40;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;
    static constexpr int kShardBits = 8;
    static constexpr std::size_t kShards = std::size_t(1) << kShardBits;

    struct Shard {
        // Each identity as its length in 7 bits a byte and its bytes.
        std::string identities;
        BigVector<std::uint64_t> slots;
        std::uint64_t size = 0;

        std::string_view identityAt(std::uint64_t offset) const;
        // Where in `table` the slot that holds `identity` is, or the empty
        // one where it would go.
        std::uint64_t placeIn(const BigVector<std::uint64_t>& table, std::string_view identity,
                              std::uint64_t hash) const;
        // Adds an identity whose hash is known; the bytes it takes more.
        std::uint64_t insert(std::string_view identity, std::uint64_t hash);
        // Twice the slots; the bytes it takes more.
        std::uint64_t grow();
    };

    // What waits to go in from one worker, a buffer a shard: each
    // identity's hash, length and bytes. Apart from the others' in memory.
    struct alignas(64) Producer {
        std::array<std::string, kShards> waiting;
        std::uint64_t bytes = 0;
    };

    static std::uint64_t hashOf(std::string_view identity);
    static std::size_t shardOf(std::uint64_t hash) noexcept
    {
        return static_cast<std::size_t>((hash >> (kOffsetBits - kShardBits)) & (kShards - 1));
    }
    // Puts `identity` in the buffer of worker `producer` for its shard, and
    // says which shard that is.
    std::size_t wait(unsigned producer, std::string_view identity);
    // Puts what waits for shard `index` in, from every worker in their
    // order; the bytes it takes more.
    std::uint64_t settleShard(std::size_t index);
    std::uint64_t waitingBytes() const noexcept;
    void checkSettled() const;

    std::array<Shard, kShards> m_shards;
    std::vector<Producer> m_producers;
    std::uint64_t m_bytes = 0;
};

} // namespace lineops::detail
