// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

// Counts distinct strings by their 64-bit hashes in an open-addressing table:
// eight bytes a distinct string, so a gigabyte corpus stays cheap to count.
// Two strings sharing a hash count once; at these sizes that is negligible.
class DistinctCounter {
public:
    DistinctCounter();

    void add(std::string_view text);
    std::uint64_t count() const { return m_count; }

private:
    void insert(std::uint64_t hash);
    void grow();

    std::vector<std::uint64_t> m_slots;
    std::uint64_t m_count = 0;
};

} // namespace bench
