// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bench {

// A whole decimal number, nothing else.
std::optional<std::uint64_t> parseCount(std::string_view text);

// A byte size: a whole number with an optional K, M or G (powers of 1024).
std::optional<std::uint64_t> parseByteSize(std::string_view text);

} // namespace bench
