// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/numbers.h"

#include <charconv>

namespace bench {

// Parses counts and byte sizes strictly: the whole text must be decimal digits, apart from one K,
// M or G in either case at the end of a size. Empty text, a sign, spaces, a unit alone or a value
// beyond 64 bits gives nullopt.
std::optional<std::uint64_t> parseCount(std::string_view text)
{
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseByteSize(std::string_view text)
{
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K':
        case 'k': unit = 1ULL << 10; break;
        case 'M':
        case 'm': unit = 1ULL << 20; break;
        case 'G':
        case 'g': unit = 1ULL << 30; break;
        default: break;
        }
        if (unit != 1)
            text.remove_suffix(1);
    }
    const auto value = parseCount(text);
    // Tested by division because the product itself could wrap. With G the largest count accepted
    // is 17179869183.
    if (!value || *value > UINT64_MAX / unit)
        return std::nullopt;
    return *value * unit;
}

} // namespace bench
