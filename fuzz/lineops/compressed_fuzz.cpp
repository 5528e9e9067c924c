// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed sources against their plain text: the input's text is
// compressed as gzip or bzip2, in one to three members or streams, maybe
// followed by zero padding, maybe with one byte after its first ten
// changed; Sort Only of that
// source either writes what Sort Only of the plain text writes or fails
// naming the source (EFOpenError), never anything else. The first input
// byte picks the format, the parts, the padding and the change, the second
// where the change goes.
#include "fuzzcheck.h"

#include "lineops/errors.h"
#include "lineops/operations.h"

#include <bzlib.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <zlib.h>

namespace {

using lineopsfuzz::require;

std::string gzipOf(std::string_view text)
{
    z_stream z{};
    require(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK, "deflate starts");
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    require(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate ends");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string bzip2Of(std::string_view text)
{
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    require(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                     static_cast<unsigned>(text.size()), 1, 0, 0) == BZ_OK,
            "bzip2 compresses");
    out.resize(size);
    return out;
}

class Folder {
public:
    Folder()
    {
        const std::filesystem::path inMemory("/dev/shm");
        const std::filesystem::path parent =
            std::filesystem::is_directory(inMemory) ? inMemory : std::filesystem::temp_directory_path();
        std::string name = (parent / "brimsel-compressed-XXXXXX").string();
        require(mkdtemp(name.data()) != nullptr, "a temporary folder is made");
        m_path = name;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::string& name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 8192)
        return 0;
    const unsigned char selector = data[0];
    const std::size_t changeAt = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const bool bzip2 = (selector & 1) != 0;
    const std::size_t parts = 1 + (selector >> 1) % 3;
    const std::size_t padding = (selector & 0x08) != 0 ? 1 + changeAt * 7 : 0;
    const bool changed = (selector & 0x10) != 0;

    std::string compressed;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t from = text.size() * part / parts;
        const std::size_t to = text.size() * (part + 1) / parts;
        const std::string_view piece = text.substr(from, to - from);
        compressed += bzip2 ? bzip2Of(piece) : gzipOf(piece);
    }
    compressed.append(padding, '\0');
    // The change spares the first bytes, which tell the format: without
    // them the source is plain text, read as its bytes.
    constexpr std::size_t kMagic = 10;
    if (changed && compressed.size() > kMagic) {
        char& byte = compressed[kMagic + changeAt % (compressed.size() - kMagic)];
        byte = static_cast<char>(byte ^ (selector | 1));
    }
    static const Folder folder;
    const std::string plain = folder.file("plain");
    const std::string source = folder.file("source");
    const std::string expected = folder.file("expected");
    const std::string output = folder.file("output");
    writeFile(plain, text);
    writeFile(source, compressed);
    static const lineops::LineCollation collation({"root", "UTF-8", true});
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    options.workers = (selector & 0x20) != 0 ? 2 : 1;
    // The plain text must be read as its bytes, whatever it starts with.
    options.decompress = false;
    lineops::sortOnly(plain, expected, collation, options);
    options.decompress = true;
    writeFile(output, "former");
    try {
        lineops::sortOnly(source, output, collation, options);
    } catch (const lineops::EFOpenError& error) {
        require(changed, "a source compressed whole is read");
        require(std::string_view(error.what()).find(source) != std::string_view::npos, "the error names the source");
        require(readFile(output) == "former", "a failure writes nothing");
        return 0;
    }
    require(readFile(output) == readFile(expected), "the decompressed source is sorted as its plain text");
    return 0;
}
