// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lineops::detail {

// A length written before the bytes it counts, 7 bits a byte, low bits
// first: most identities take one byte for their length.
inline void putLength(std::string& out, std::uint64_t length)
{
    for (;; length >>= 7) {
        const auto low = static_cast<char>(length & 0x7F);
        if (length < 0x80) {
            out.push_back(low);
            return;
        }
        out.push_back(static_cast<char>(low | 0x80));
    }
}

// The length at `at` in `bytes`, written by putLength in memory of this
// program's own; `at` is moved past it.
inline std::uint64_t takeLength(std::string_view bytes, std::size_t& at)
{
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        length |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return length;
    }
}

} // namespace lineops::detail
