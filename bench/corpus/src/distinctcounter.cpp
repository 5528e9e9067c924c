// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/distinctcounter.h"

#include "corpus/random.h"

namespace bench {
namespace {

// Counts distinct strings by keeping only their 64-bit hashes in an open-addressing table, so two
// texts with equal hashes count as one. add() grows the table before it inserts, which keeps it at
// most half full and lets the probe loop in insert() rely on meeting an empty slot.
std::uint64_t hashOf(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    // Zero marks an empty slot; the final mix also spreads FNV's weak low bits.
    const std::uint64_t mixed = Random::mix(hash);
    return mixed == 0 ? 1 : mixed;
}

} // namespace

DistinctCounter::DistinctCounter() : m_slots(1 << 16, 0) {}

void DistinctCounter::add(std::string_view text)
{
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    insert(hashOf(text));
}

void DistinctCounter::insert(std::uint64_t hash)
{
    // The mask stands in for a modulo because the size starts at 65536 and only doubles, so it
    // stays a power of two.
    const std::uint64_t mask = m_slots.size() - 1;
    for (std::uint64_t slot = hash & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == hash)
            return;
        if (m_slots[slot] == 0) {
            m_slots[slot] = hash;
            ++m_count;
            return;
        }
    }
}

void DistinctCounter::grow()
{
    std::vector<std::uint64_t> old(m_slots.size() * 2, 0);
    old.swap(m_slots);
    // insert() counts each moved hash again.
    m_count = 0;
    for (std::uint64_t hash : old)
        if (hash != 0)
            insert(hash);
}

} // namespace bench
