// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The numbers of the records on disk and in memory (runs, first-occurrence
// buckets, the lists' parts and identity sets) as varints: 7 bits a byte,
// low bits first, the top bit set on every byte but the last, so that a
// number below 128 takes one byte and any 64-bit number at most ten.
namespace lineops::detail {

inline constexpr std::size_t kMostVarintBytes = 10;

// Writes `value` at `out`, which must have room for kMostVarintBytes, and
// returns how many bytes it took.
inline std::size_t putVarint(std::uint64_t value, char* out) noexcept
{
    std::size_t size = 0;
    while (value >= 0x80) {
        out[size++] = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out[size++] = static_cast<char>(value);
    return size;
}

inline void appendVarint(std::string& out, std::uint64_t value)
{
    char bytes[kMostVarintBytes];
    out.append(bytes, putVarint(value, bytes));
}

// Reads a varint from the bytes nextByte() hands out one at a time (each
// as 0 to 255, or -1 where there is none left) into `value`. False where the
// bytes end before the number does, or where kMostVarintBytes bytes all say
// that more follow: a record cut short or damaged.
template <typename NextByte>
inline bool takeVarint(NextByte&& nextByte, std::uint64_t& value)
{
    value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        const int byte = nextByte();
        if (byte < 0)
            return false;
        value |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// The varint at `at` of `bytes`, moving `at` past it; false where it is
// not whole there (as above).
inline bool takeVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value)
{
    return takeVarint([&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; }, value);
}

// The varint at `at` of bytes this program wrote in memory of its own,
// whole, so that their end need not be looked for; `at` moves past it.
inline std::uint64_t takeOwnVarint(std::string_view bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    takeVarint([&]() -> int { return static_cast<unsigned char>(bytes[at++]); }, value);
    return value;
}

} // namespace lineops::detail
