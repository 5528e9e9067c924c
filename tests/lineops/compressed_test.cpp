// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed sources: gzip, zstd, xz and bzip2 read decompressed, whole, as the
// plain file would be; cut short or corrupt, refused by name with nothing
// written; read as their bytes when asked.
#include "lineops/errors.h"
#include "lineops/operations.h"
#include "lineops/sortedlinelist.h"
#include "lineops/sourcetext.h"

#include "gzipped.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstdint>
#include <lzma.h>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

using brimseltest::gzipOf;

// With the checksum the zstd tool writes by default, which a corruption
// needs to be found.
std::string zstdOf(const std::string& text)
{
    const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size = ZSTD_compress2(context.get(), out.data(), out.size(), text.data(), text.size());
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string xzAt(const std::string& text, std::uint32_t preset)
{
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t size = 0;
    EXPECT_EQ(LZMA_OK, lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr,
                                               reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                               reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()));
    out.resize(size);
    return out;
}

std::string xzOf(const std::string& text)
{
    return xzAt(text, 6);
}

std::string bzip2Of(const std::string& text)
{
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                              static_cast<unsigned>(text.size()), 9, 0, 0));
    out.resize(size);
    return out;
}

struct Format {
    const char* name;
    std::string (*compress)(const std::string&);
};

void PrintTo(const Format& format, std::ostream* os)
{
    *os << format.name;
}

const Format kFormats[] = {{"gzip", gzipOf}, {"zstd", zstdOf}, {"xz", xzOf}, {"bzip2", bzip2Of}};

// Lines that repeat, in both cases, with every break, a mark in front: a
// few megabytes, so that the text takes many reads of the decompressor.
std::string generateText()
{
    std::mt19937 random(31337u);
    const char* const words[] = {"apple", "Apple", "pear", "PEAR", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "zebra"};
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    std::string text = "\xEF\xBB\xBF";
    while (text.size() < (std::size_t(1) << 20)) {
        text += words[random() % 7];
        text += std::to_string(random() % 20000);
        text += breaks[random() % 3];
    }
    return text;
}

class CompressedTest : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override
    {
        m_text = generateText();
        brimseltest::writeFile(m_plain, m_text);
    }

    // Each operation on `source` against the same on the plain file, in
    // memory and through runs, with one and several workers.
    void expectAsPlain(const std::string& source)
    {
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(4) << 20}) {
            for (const unsigned workers : {1u, 3u}) {
                SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
                lineops::OperationOptions options;
                options.memoryBudget = budget;
                options.workers = workers;
                options.temporaryFolder = m_folder.path();
                for (const lineops::LineOperation operation :
                     {lineops::LineOperation(lineops::deduplicate), lineops::LineOperation(lineops::sortOnly)}) {
                    operation(m_plain, m_expected, m_collation, options);
                    operation(source, m_output, m_collation, options);
                    EXPECT_TRUE(brimseltest::readFile(m_expected) == brimseltest::readFile(m_output));
                }
            }
        }
    }

    brimseltest::TempFolder m_folder;
    lineops::LineCollation m_collation{{"en_US", "UTF-8"}};
    std::string m_text;
    const std::string m_plain = m_folder.file("plain.txt");
    const std::string m_source = m_folder.file("source.bin");
    const std::string m_output = m_folder.file("output.txt");
    const std::string m_expected = m_folder.file("expected.txt");
};

TEST_P(CompressedTest, ReadsAsThePlainFile)
{
    brimseltest::writeFile(m_source, GetParam().compress(m_text));
    expectAsPlain(m_source);
}

// Members, frames or streams one after another are one text, as the
// decompressing tools read them.
// What the viewer shows and the window counts: the text the operations
// read, its lines counted across every read however the breaks fall.
TEST_P(CompressedTest, SourceTextIsTheDecompressedTextAndItsLinesAreCounted)
{
    brimseltest::writeFile(m_source, GetParam().compress(m_text));
    EXPECT_TRUE(lineops::readSourceText(m_source).view() == m_text);
    EXPECT_TRUE(lineops::readSourceText(m_plain).view() == m_text);
    const std::uint64_t lines = lineops::countLines(m_text);
    EXPECT_EQ(lines, lineops::countSourceLines({m_source}));
    EXPECT_EQ(lines, lineops::countSourceLines({m_plain}));
    EXPECT_EQ(2 * lines, lineops::countSourceLines({m_plain, m_source}));
}

TEST_P(CompressedTest, ConcatenatedPartsAreReadWhole)
{
    const std::size_t half = m_text.size() / 2 + 7;
    brimseltest::writeFile(m_source,
                           GetParam().compress(m_text.substr(0, half)) + GetParam().compress(m_text.substr(half)));
    expectAsPlain(m_source);
}

// Zero bytes after the last member or stream, as tapes and some archivers
// pad a file to their block, are no data, as gzip -dc and bzip2 -dc read
// them; bytes that are neither zeros nor data are refused.
TEST(CompressedPaddingTest, ZerosAfterTheLastMemberAreLeftOut)
{
    const brimseltest::TempFolder folder;
    const lineops::LineCollation collation({"en_US", "UTF-8"});
    const std::string source = folder.file("source.bin");
    const std::string output = folder.file("output.txt");
    const std::string zeros(10240 - 37, '\0');
    for (const Format format : {Format{"gzip", gzipOf}, Format{"bzip2", bzip2Of}}) {
        SCOPED_TRACE(format.name);
        const std::string twoParts = format.compress("b\nA") + format.compress("\na\n");
        const struct {
            const char* what;
            std::string bytes;
            bool read;
        } cases[] = {
            {"padded", twoParts + zeros, true},
            {"one zero", twoParts + std::string(1, '\0'), true},
            {"a megabyte and more of zeros", twoParts + std::string((1u << 20) + 3, '\0'), true},
            {"zeros, then a byte", twoParts + zeros + "x", false},
            {"zeros, then a member", twoParts + zeros + format.compress("c\n"), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            brimseltest::writeFile(source, c.bytes);
            brimseltest::writeFile(output, "former");
            lineops::OperationOptions options;
            options.lineBreak = lineops::LineBreak::Lf;
            try {
                lineops::sortOnly(source, output, collation, options);
                EXPECT_TRUE(c.read) << "no error";
                EXPECT_EQ("a\nA\nb\n", brimseltest::readFile(output));
            } catch (const lineops::EFOpenError& error) {
                EXPECT_FALSE(c.read) << error.what();
                EXPECT_NE(std::string(error.what()).find("followed by bytes that are no"), std::string::npos)
                    << error.what();
                EXPECT_EQ("former", brimseltest::readFile(output));
            }
        }
    }
}

// An empty bzip2 stream is told by its end's magic, and holds no lines; a
// text that merely starts as bzip2 does is read as text.
TEST(CompressedBzip2Test, AnEmptyStreamIsNoLinesAndALookAlikeIsText)
{
    const brimseltest::TempFolder folder;
    const lineops::LineCollation collation({"en_US", "UTF-8"});
    const std::string source = folder.file("source.bin");
    const std::string output = folder.file("output.txt");
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    brimseltest::writeFile(source, bzip2Of("") + bzip2Of("x\n"));
    lineops::sortOnly(source, output, collation, options);
    EXPECT_EQ("x\n", brimseltest::readFile(output));
    brimseltest::writeFile(source, "BZh9 is no stream\nBZh91\n");
    lineops::sortOnly(source, output, collation, options);
    EXPECT_EQ("BZh9 is no stream\nBZh91\n", brimseltest::readFile(output));
}

// A source cut short or corrupt fails naming it, and the output keeps its
// former content, whichever way the work takes.
TEST_P(CompressedTest, CutShortOrCorruptFailsNamingTheSource)
{
    const std::string compressed = GetParam().compress(m_text);
    std::string corrupt = compressed;
    for (std::size_t at = corrupt.size() / 2; at < corrupt.size() / 2 + 16; ++at)
        corrupt[at] = static_cast<char>(corrupt[at] ^ 0x5A);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in the middle", compressed.substr(0, compressed.size() / 2)},
        {"cut before its end", compressed.substr(0, compressed.size() - 3)},
        {"corrupt", corrupt},
        {"its start alone", compressed.substr(0, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        brimseltest::writeFile(m_source, c.bytes);
        for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(4) << 20}) {
            brimseltest::writeFile(m_output, "former");
            lineops::OperationOptions options;
            options.memoryBudget = budget;
            options.temporaryFolder = m_folder.path();
            try {
                lineops::deduplicate(m_source, m_output, m_collation, options);
                ADD_FAILURE() << "no error";
            } catch (const lineops::EFOpenError& error) {
                EXPECT_NE(std::string(error.what()).find(m_source), std::string::npos) << error.what();
                EXPECT_NE(std::string(error.what()).find(GetParam().name), std::string::npos) << error.what();
            }
            EXPECT_TRUE(brimseltest::readFile(m_output) == "former");
        }
    }
    EXPECT_EQ((std::set<std::string>{"plain.txt", "source.bin", "output.txt"}),
              brimseltest::entriesOf(m_folder.path()));
}

// Asked not to decompress, the source is read as its bytes: the lines a
// sorted line list makes of them.
TEST_P(CompressedTest, WithoutDecompressingTheBytesAreRead)
{
    const std::string compressed = GetParam().compress(m_text);
    brimseltest::writeFile(m_source, compressed);
    lineops::SortedLineList list(lineops::Duplicates::Accepted, m_collation);
    list.loadFromText(brimseltest::blockOf(compressed));
    list.saveToFile(m_expected);
    lineops::OperationOptions options;
    options.decompress = false;
    lineops::sortOnly(m_source, m_output, m_collation, options);
    EXPECT_TRUE(brimseltest::readFile(m_expected) == brimseltest::readFile(m_output));
}

// Compressed and plain sources together, a compressed one without a final
// break before a plain one.
TEST_P(CompressedTest, MixedWithPlainSourcesEachKeepsItsLines)
{
    const std::string first = m_folder.file("first.bin");
    const std::string last = m_folder.file("last.txt");
    brimseltest::writeFile(first, GetParam().compress("b\nA"));
    brimseltest::writeFile(last, "a\n");
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    lineops::sortOnlySources({first, last}, m_output, m_collation, options);
    EXPECT_EQ("a\nA\nb\n", brimseltest::readFile(m_output));
}

// A compressed list to subtract is read as a compressed source is: whole
// as the plain list, and refused by name, nothing written, when cut short.
TEST_P(CompressedTest, ListsAreReadDecompressed)
{
    const std::string source = m_folder.file("new.txt");
    const std::string list = m_folder.file("list.bin");
    brimseltest::writeFile(source, "pear\nFig\nkiwi\nfig\nplum\n");
    const std::string listed = "PEAR\r\nfig\nnone";
    lineops::OperationOptions options;
    options.lineBreak = lineops::LineBreak::Lf;
    options.selection.subtract = {list};
    brimseltest::writeFile(list, GetParam().compress(listed));
    lineops::deduplicate(source, m_output, m_collation, options);
    EXPECT_EQ("kiwi\nplum\n", brimseltest::readFile(m_output));
    // In UTF-16 too, as a compressed UTF-16 source is read.
    using namespace std::string_literals;
    brimseltest::writeFile(list, GetParam().compress("\xFF\xFEP\0E\0A\0R\0\r\0\n\0f\0i\0g\0\n\0"s));
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(1)}) {
        options.memoryBudget = budget;
        lineops::deduplicate(source, m_output, m_collation, options);
        EXPECT_EQ("kiwi\nplum\n", brimseltest::readFile(m_output));
    }
    options.memoryBudget = 0;

    const std::string compressed = GetParam().compress(listed);
    brimseltest::writeFile(list, compressed.substr(0, compressed.size() - 3));
    try {
        lineops::deduplicate(source, m_output, m_collation, options);
        ADD_FAILURE() << "no error";
    } catch (const lineops::EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find(list), std::string::npos) << error.what();
    }
    EXPECT_EQ("kiwi\nplum\n", brimseltest::readFile(m_output));
}

// A decompressor is given a quarter of the budget, 64 MiB at least: a
// zstd frame that asks for a window of 128 MiB, or an xz stream with a
// dictionary of 64 MiB, is refused by name at a budget of 32 MiB, nothing
// written, and read whole when the budget is what the process may use.
TEST(CompressedMemoryTest, ADecompressorNeedingMoreThanItsShareOfTheBudgetFailsNamingTheSource)
{
    const std::string text = "b\nA\na\nc\n";
    const std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, 27);
    std::string wide(ZSTD_compressBound(text.size()) + 64, '\0');
    ZSTD_outBuffer to{wide.data(), wide.size(), 0};
    // Handed over in two steps, so that the size is not known ahead and the
    // frame keeps the window it was given.
    ZSTD_inBuffer from{text.data(), text.size(), 0};
    ZSTD_compressStream2(context.get(), &to, &from, ZSTD_e_continue);
    ZSTD_inBuffer none{nullptr, 0, 0};
    ASSERT_EQ(0u, ZSTD_compressStream2(context.get(), &to, &none, ZSTD_e_end));
    wide.resize(to.pos);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"zstd", wide}, {"xz", xzAt(text, 9)}};
    brimseltest::TempFolder folder;
    lineops::LineCollation collation({"en_US", "UTF-8"});
    const std::string source = folder.file("source.bin");
    const std::string output = folder.file("output.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brimseltest::writeFile(source, c.bytes);
        brimseltest::writeFile(output, "former");
        lineops::OperationOptions options;
        options.lineBreak = lineops::LineBreak::Lf;
        options.memoryBudget = std::uint64_t(32) << 20;
        try {
            lineops::deduplicate(source, output, collation, options);
            ADD_FAILURE() << "no error";
        } catch (const lineops::EFOpenError& error) {
            EXPECT_NE(std::string(error.what()).find(source), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("needs more memory"), std::string::npos) << error.what();
        }
        EXPECT_EQ("former", brimseltest::readFile(output));
        options.memoryBudget = 0;
        lineops::deduplicate(source, output, collation, options);
        EXPECT_EQ("A\nb\nc\n", brimseltest::readFile(output));
    }
}

std::string nameOf(const ::testing::TestParamInfo<Format>& format)
{
    return format.param.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedTest, ::testing::ValuesIn(kFormats), nameOf);

} // namespace

TEST(SourceLinesTest, CountedAsTheOperationsCutThem)
{
    brimseltest::TempFolder folder;
    const std::string a = folder.file("a.txt");
    const std::string b = folder.file("b.txt");
    const struct {
        std::string first;
        std::string second;
        std::uint64_t lines;
    } cases[] = {
        {"", "", 0},        {"x", "", 1},        {"x\r\n", "\ny", 3}, // the second source's LF is a line of its own
        {"x", "y", 2},                                                // a source without a last break keeps its line
        {"x\r", "\r\n", 2}, {"\n\n", "a\rb", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.second);
        brimseltest::writeFile(a, c.first);
        brimseltest::writeFile(b, c.second);
        EXPECT_EQ(c.lines, lineops::countSourceLines({a, b}));
    }
    brimseltest::writeFile(a, std::string("x\0y\0z", 5));
    EXPECT_EQ(3u, lineops::countSourceLines({a}, lineops::LineEnd::Nul));
    EXPECT_THROW(lineops::countSourceLines({folder.file("missing")}), lineops::EFOpenError);
}
