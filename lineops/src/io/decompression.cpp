// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/decompression.h"

#include "lineops/errors.h"

#include <algorithm>
#include <bzlib.h>
#include <lzma.h>
#include <memory>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace lineops::detail {

namespace {

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kZstdMagic = "\x28\xB5\x2F\xFD";
constexpr std::string_view kXzMagic{"\xFD\x37\x7A\x58\x5A\x00", 6};
// A bzip2 stream: "BZh", its block size in hundreds of kilobytes as a
// digit, then the magic of its first block (the digits of pi) or, for an
// empty stream, of its end (those of the square root of pi).
constexpr std::string_view kBzip2Magic = "BZh";
constexpr std::string_view kBzip2BlockMagic = "\x31\x41\x59\x26\x53\x59";
constexpr std::string_view kBzip2EndMagic = "\x17\x72\x45\x38\x50\x90";

// Whether `start` begins a bzip2 stream: where fewer first bytes than the
// magic's are known (the source is that short), those that are must match.
bool isBzip2(std::string_view start)
{
    if (start.size() < kBzip2Magic.size() + 2 || !start.starts_with(kBzip2Magic) || start[3] < '1' || start[3] > '9')
        return false;
    const std::string_view magic = start.substr(4, kBzip2BlockMagic.size());
    return kBzip2BlockMagic.starts_with(magic) || kBzip2EndMagic.starts_with(magic);
}

[[noreturn]] void failCorrupt(const std::string& name, const char* format, const std::string& why)
{
    throwOpenError(name, std::string("The ") + format + " data is " + why);
}

bool allZero(const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    return std::all_of(at, at + size, [](unsigned char byte) { return byte == 0; });
}

// Every gzip member one after another, as gzip -dc reads them, and the
// zero bytes that tapes and some archivers pad the last one with.
void inflateGzip(ByteReader& in, const TextSink& out, const std::string& name)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw EOutOfMemory();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&z, inflateEnd);
    std::string input(kFeedStep, '\0');
    std::string output(kFeedStep, '\0');
    bool inMember = true;
    bool padding = false;
    for (;;) {
        if (z.avail_in == 0) {
            const std::size_t got = in.read(input.data(), input.size());
            if (got == 0)
                break;
            z.next_in = reinterpret_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(got);
        }
        if (!inMember && (padding || z.next_in[0] == 0)) {
            // Zeros to the end, and nothing else.
            if (!allZero(z.next_in, z.avail_in))
                failCorrupt(name, "gzip", "followed by bytes that are no gzip data");
            padding = true;
            z.avail_in = 0;
            continue;
        }
        if (!inMember) {
            // Another member must follow, whole.
            if (z.next_in[0] != 0x1F)
                failCorrupt(name, "gzip", "followed by bytes that are no gzip data");
            inflateReset(&z);
            inMember = true;
        }
        z.next_out = reinterpret_cast<Bytef*>(output.data());
        z.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        out(std::string_view(output.data(), output.size() - z.avail_out));
        if (result == Z_STREAM_END)
            inMember = false;
        else if (result == Z_MEM_ERROR)
            throw EOutOfMemory();
        else if (result != Z_OK && result != Z_BUF_ERROR)
            failCorrupt(name, "gzip", std::string("corrupt (") + (z.msg != nullptr ? z.msg : "inflate failed") + ")");
    }
    if (inMember)
        failCorrupt(name, "gzip", "cut short");
}

// What a decompressor that would need more than `memory` says.
[[noreturn]] void failMemory(const std::string& name, const char* format, std::uint64_t memory)
{
    throwOpenError(name, std::string("The ") + format + " data needs more memory to decompress than the " +
                             std::to_string((memory + (1u << 19)) >> 20) + " MiB the budget gives it");
}

// Every zstd frame one after another, each within `memory` (the window a
// frame asks for is refused beyond it).
void decompressZstd(ByteReader& in, const TextSink& out, const std::string& name, std::uint64_t memory)
{
    const std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context)
        throw EOutOfMemory();
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    int windowLog = bounds.lowerBound;
    while (windowLog < bounds.upperBound && (std::uint64_t(1) << (windowLog + 1)) <= memory)
        ++windowLog;
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, windowLog);
    std::string input(kFeedStep, '\0');
    std::string output(kFeedStep, '\0');
    std::size_t pending = 0;
    while (const std::size_t got = in.read(input.data(), input.size())) {
        ZSTD_inBuffer from{input.data(), got, 0};
        // On until the input is taken and the output has room left: a
        // full output may hold back more of a frame.
        for (;;) {
            ZSTD_outBuffer to{output.data(), output.size(), 0};
            pending = ZSTD_decompressStream(context.get(), &to, &from);
            if (ZSTD_isError(pending) && ZSTD_getErrorCode(pending) == ZSTD_error_frameParameter_windowTooLarge)
                failMemory(name, "zstd", memory);
            if (ZSTD_isError(pending))
                failCorrupt(name, "zstd", std::string("corrupt (") + ZSTD_getErrorName(pending) + ")");
            out(std::string_view(output.data(), to.pos));
            if (from.pos == from.size && to.pos < to.size)
                break;
        }
    }
    if (pending != 0)
        failCorrupt(name, "zstd", "cut short");
}

// Every xz stream one after another, within `memory`.
void decompressXz(ByteReader& in, const TextSink& out, const std::string& name, std::uint64_t memory)
{
    lzma_stream x = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&x, std::max<std::uint64_t>(memory, 1), LZMA_CONCATENATED) != LZMA_OK)
        throw EOutOfMemory();
    const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> owner(&x, lzma_end);
    std::string input(kFeedStep, '\0');
    std::string output(kFeedStep, '\0');
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (x.avail_in == 0 && action == LZMA_RUN) {
            const std::size_t got = in.read(input.data(), input.size());
            x.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
            x.avail_in = got;
            if (got == 0)
                action = LZMA_FINISH;
        }
        x.next_out = reinterpret_cast<std::uint8_t*>(output.data());
        x.avail_out = output.size();
        const lzma_ret result = lzma_code(&x, action);
        out(std::string_view(output.data(), output.size() - x.avail_out));
        if (result == LZMA_STREAM_END)
            return;
        if (result == LZMA_MEM_ERROR)
            throw EOutOfMemory();
        if (result == LZMA_MEMLIMIT_ERROR)
            failMemory(name, "xz", memory);
        if (result == LZMA_BUF_ERROR && action == LZMA_FINISH)
            failCorrupt(name, "xz", "cut short");
        if (result != LZMA_OK && result != LZMA_BUF_ERROR)
            failCorrupt(name, "xz",
                        result == LZMA_DATA_ERROR || result == LZMA_FORMAT_ERROR ? "corrupt" : "unreadable");
    }
}

// What libbz2 takes to decompress a stream of the largest blocks (900 kB):
// 100 kB and four times the block size, or in its small mode two and a
// half times.
constexpr std::uint64_t kBzip2Bytes = 100'000 + 4 * 900'000;
constexpr std::uint64_t kBzip2SmallBytes = 100'000 + 9 * 900'000 / 4;

// Every bzip2 stream one after another, as bzip2 -dc reads them, and zero
// bytes padding the last one, each stream within `memory`.
void decompressBzip2(ByteReader& in, const TextSink& out, const std::string& name, std::uint64_t memory)
{
    if (memory < kBzip2SmallBytes)
        failMemory(name, "bzip2", memory);
    const int small = memory < kBzip2Bytes ? 1 : 0;
    struct Decoder {
        bz_stream stream{};
        bool open = false;
        ~Decoder()
        {
            if (open)
                BZ2_bzDecompressEnd(&stream);
        }
    } decoder;
    std::string input(kFeedStep, '\0');
    std::string output(kFeedStep, '\0');
    char* next = input.data();
    std::size_t pending = 0;
    bool padding = false;
    bool outputFull = false;
    for (;;) {
        // A decoder that filled the output may hold more of it back.
        if (pending == 0 && !(decoder.open && outputFull)) {
            pending = in.read(input.data(), input.size());
            next = input.data();
            if (pending == 0)
                break;
        }
        if (!decoder.open && (padding || *next == '\0')) {
            if (!allZero(next, pending))
                failCorrupt(name, "bzip2", "followed by bytes that are no bzip2 data");
            padding = true;
            pending = 0;
            continue;
        }
        if (!decoder.open) {
            decoder.stream = bz_stream{};
            const int begun = BZ2_bzDecompressInit(&decoder.stream, 0, small);
            if (begun == BZ_MEM_ERROR)
                throw EOutOfMemory();
            if (begun != BZ_OK)
                failCorrupt(name, "bzip2", "unreadable");
            decoder.open = true;
        }
        decoder.stream.next_in = next;
        decoder.stream.avail_in = static_cast<unsigned>(pending);
        decoder.stream.next_out = output.data();
        decoder.stream.avail_out = static_cast<unsigned>(output.size());
        const int result = BZ2_bzDecompress(&decoder.stream);
        next = decoder.stream.next_in;
        pending = decoder.stream.avail_in;
        outputFull = decoder.stream.avail_out == 0;
        out(std::string_view(output.data(), output.size() - decoder.stream.avail_out));
        if (result == BZ_STREAM_END) {
            BZ2_bzDecompressEnd(&decoder.stream);
            decoder.open = false;
        } else if (result == BZ_MEM_ERROR) {
            throw EOutOfMemory();
        } else if (result == BZ_DATA_ERROR_MAGIC) {
            failCorrupt(name, "bzip2", "followed by bytes that are no bzip2 data");
        } else if (result != BZ_OK) {
            failCorrupt(name, "bzip2", "corrupt");
        }
    }
    if (decoder.open)
        failCorrupt(name, "bzip2", "cut short");
}

} // namespace

bool isCompressed(std::string_view start)
{
    return start.starts_with(kGzipMagic) || start.starts_with(kZstdMagic) || start.starts_with(kXzMagic) ||
           isBzip2(start);
}

bool decompress(std::string_view start, ByteReader& in, const TextSink& out, const std::string& name,
                std::uint64_t memory)
{
    if (start.starts_with(kGzipMagic))
        inflateGzip(in, out, name);
    else if (start.starts_with(kZstdMagic))
        decompressZstd(in, out, name, memory);
    else if (start.starts_with(kXzMagic))
        decompressXz(in, out, name, memory);
    else if (isBzip2(start))
        decompressBzip2(in, out, name, memory);
    else
        return false;
    return true;
}

} // namespace lineops::detail
