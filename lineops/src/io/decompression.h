// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lineops::detail {

// The most first bytes that tell a compressed source from a plain one
// (bzip2's: "BZh", a digit, and its first block's magic).
inline constexpr std::size_t kMagicBytes = 10;

// What a feed reads from a source, and decompresses, at a time.
inline constexpr std::size_t kFeedStep = std::size_t(1) << 20;

// Whether the first bytes of a source are those of gzip, zstd, xz or bzip2
// data.
bool isCompressed(std::string_view start);

// Where a decompressor reads a source's bytes: up to `size` of them into
// `into`, 0 at the source's end.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual std::size_t read(char* into, std::size_t size) = 0;
};

// Where a decompressor puts the text, a step at a time.
using TextSink = std::function<void(std::string_view)>;

// Decompresses the source `name` read from `in`, whose first bytes (which
// `in` gives again) are `start`, into `out`: gzip, zstd, xz or bzip2 data,
// every member, frame or stream in turn as the tools read them (and the
// zeros that pad the last gzip or bzip2 one), each decompressor within
// `memory`. False, with nothing read, where `start` is none of them. Throws
// EFOpenError naming the source where its data is corrupt, cut short, or
// needs more memory than `memory`, and EOutOfMemory where a decompressor
// cannot have what it needs.
bool decompress(std::string_view start, ByteReader& in, const TextSink& out, const std::string& name,
                std::uint64_t memory);

} // namespace lineops::detail
