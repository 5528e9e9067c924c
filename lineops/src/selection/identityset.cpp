// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/identityset.h"

#include "lineops/errors.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lineops::detail {

namespace {

// Half the slots at most are taken, so that a probe of a line the set does
// not hold ends after a slot or two; a short list takes little.
constexpr std::uint64_t kFirstSlots = 16;

std::uint64_t tagOf(std::uint64_t hash)
{
    return hash & ~((std::uint64_t(1) << 40) - 1);
}

} // namespace

IdentitySet::IdentitySet() : m_slots(kFirstSlots, 0) {}

std::uint64_t IdentitySet::hashOf(std::string_view identity)
{
    return XXH3_64bits(identity.data(), identity.size());
}

std::string_view IdentitySet::identityAt(std::uint64_t offset) const
{
    std::uint64_t length = 0;
    int shift = 0;
    auto at = static_cast<std::size_t>(offset);
    for (;;) {
        const auto byte = static_cast<unsigned char>(m_identities[at++]);
        length |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            break;
        shift += 7;
    }
    return std::string_view(m_identities).substr(at, static_cast<std::size_t>(length));
}

std::uint64_t IdentitySet::placeIn(const BigVector<std::uint64_t>& slots, std::string_view identity,
                                   std::uint64_t hash) const
{
    const std::uint64_t mask = slots.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots[at];
        if (slot == 0 || ((slot & ~kOffsetMask) == tag && identityAt((slot & kOffsetMask) - 1) == identity))
            return at;
    }
}

bool IdentitySet::contains(std::string_view identity) const
{
    return m_slots[placeIn(m_slots, identity, hashOf(identity))] != 0;
}

void IdentitySet::add(std::string_view identity)
{
    const std::uint64_t hash = hashOf(identity);
    std::uint64_t& slot = m_slots[placeIn(m_slots, identity, hash)];
    if (slot != 0)
        return;
    const std::uint64_t offset = m_identities.size();
    if (offset + 1 >= kOffsetMask)
        throw EOutOfMemory();
    for (std::uint64_t length = identity.size();; length >>= 7) {
        const auto low = static_cast<char>(length & 0x7F);
        if (length < 0x80) {
            m_identities.push_back(low);
            break;
        }
        m_identities.push_back(static_cast<char>(low | 0x80));
    }
    m_identities.append(identity);
    slot = tagOf(hash) | (offset + 1);
    if (++m_size * 2 > m_slots.size())
        grow();
}

void IdentitySet::grow()
{
    BigVector<std::uint64_t> slots(m_slots.size() * 2, 0);
    for (const std::uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        const std::string_view identity = identityAt((slot & kOffsetMask) - 1);
        slots[placeIn(slots, identity, hashOf(identity))] = slot;
    }
    m_slots = std::move(slots);
}

} // namespace lineops::detail
