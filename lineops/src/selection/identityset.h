// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/bigmemory.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lineops::detail {

// A set of identities (folded forms, or lines' own bytes), each held once
// in one block of bytes, found through an open-addressing table of slots
// that carry a part of the hash, so that most probes of a line the set
// does not hold read nothing but their slot.
class IdentitySet {
public:
    IdentitySet();

    // Adds `identity` where the set does not hold it yet.
    void add(std::string_view identity);
    bool contains(std::string_view identity) const;
    // Calls fn(identity) for every identity, in the order they were added.
    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        for (std::uint64_t at = 0; at < m_identities.size();) {
            const std::string_view identity = identityAt(at);
            fn(identity);
            at = static_cast<std::uint64_t>(identity.data() + identity.size() - m_identities.data());
        }
    }
    std::uint64_t size() const noexcept { return m_size; }
    // The memory the set takes: room reserved past its identities is
    // address space, never touched.
    std::uint64_t bytes() const noexcept { return m_identities.size() + m_slots.size() * sizeof(std::uint64_t); }

private:
    // Where a slot's identity starts in m_identities (plus one; zero for an
    // empty slot), and the hash bits above those that chose the slot.
    static constexpr int kOffsetBits = 40;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;

    static std::uint64_t hashOf(std::string_view identity);
    std::string_view identityAt(std::uint64_t offset) const;
    // Where in `slots` the slot that holds `identity` is, or the empty one
    // where it would go.
    std::uint64_t placeIn(const BigVector<std::uint64_t>& slots, std::string_view identity, std::uint64_t hash) const;
    void grow();

    // Each identity as its length in 7 bits a byte and its bytes.
    std::string m_identities;
    BigVector<std::uint64_t> m_slots;
    std::uint64_t m_size = 0;
};

} // namespace lineops::detail
