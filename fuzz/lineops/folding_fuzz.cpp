// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-tuned UTF-8 folding (eight ASCII bytes at a time, a table for the
// first 2048 code points, ICU for the rest) against the folding ICU alone
// gives (foldmodel.h), byte for byte. The input after its first byte is
// folded as one line, then cut into lines at every occurrence of that first
// byte and folded line after line into storage that held the line before.
// Each line is also folded from a copy of exactly its size into a buffer of
// exactly the size the folding promises, so that the sanitizer sees any byte
// read or written past either. Once a run, every character alone is held
// against the model, and the model's rule against ICU's full folding.
#include "foldmodel.h"
#include "fuzzcheck.h"
#include "text/unicodetext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace {

using lineopsfuzz::require;
namespace text = lineops::unicodetext;

lineops::LineCollation& utf8Collation()
{
    static lineops::LineCollation collation(lineops::TextSettings{"root", "UTF-8"});
    return collation;
}

bool allAscii(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string foldedExactly(std::string_view line)
{
    const auto copy = std::make_unique<char[]>(line.size());
    std::copy(line.begin(), line.end(), copy.get());
    const auto out = std::make_unique<char[]>(line.size() * text::kMaxFoldGrowth);
    const std::size_t length = text::foldUtf8({copy.get(), line.size()}, out.get());
    require(length <= line.size() * text::kMaxFoldGrowth, "the folded form stays within its promised size");
    return {out.get(), length};
}

// The line folded every way the library folds UTF-8, `before` being the
// folded form of another line; returns the line's folded form.
std::string checkLine(std::string_view line, std::string_view before, std::string& storage)
{
    const std::string expected = lineopsfuzz::foldedByIcu(line);
    require(foldedExactly(line) == expected, "foldUtf8 folds as ICU does");
    require(utf8Collation().fold(line, storage) == expected, "fold folds as ICU does");
    const std::string start(line.size() % 16, '\xC3');
    std::string appended = start;
    utf8Collation().appendFolded(line, appended);
    require(appended == start + expected, "appendFolded appends what ICU folds");

    const bool ascii = allAscii(line);
    require(text::isAscii(line) == ascii, "isAscii tells ASCII lines");
    require(text::asciiLineFoldsTo(line, expected) == ascii, "an ASCII line is known by its folded form");
    require(!text::asciiLineFoldsTo(line, before) || before == expected, "and by no other");
    if (line.size() <= 16) {
        // Sixteen bytes are read; those past the line must not count.
        alignas(16) char padded[16];
        alignas(16) char out[16];
        std::memset(padded, 0xC1, sizeof padded);
        std::copy(line.begin(), line.end(), padded);
        if (text::foldShortAsciiLine({padded, line.size()}, out)) {
            require(ascii, "only an ASCII line folds sixteen bytes at once");
            const std::string zeros(16 - line.size(), '\0');
            require(std::string_view(out, 16) == expected + zeros, "sixteen at once, then zeros");
        } else {
#if defined(__SSE2__)
            require(!ascii, "every short ASCII line folds sixteen bytes at once");
#endif
        }
    }
    return expected;
}

std::u16string utf16Of(UChar32 c)
{
    std::u16string units;
    if (U_IS_BMP(c)) {
        units += static_cast<char16_t>(c);
    } else {
        units += static_cast<char16_t>(U16_LEAD(c));
        units += static_cast<char16_t>(U16_TRAIL(c));
    }
    return units;
}

std::u16string fullFolding(const std::u16string& text)
{
    char16_t out[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(out, 64, text.data(), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    require(U_SUCCESS(status), "ICU folds one character");
    return {out, static_cast<std::size_t>(length)};
}

// Every character alone, the table's and ICU's alike. Simple folding may
// keep apart what full folding joins ("ß" and "ss"), never the other way
// round: the full folding of a character's simple folding is its own.
bool checkEveryCharacter()
{
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c))
            continue;
        const std::string line = lineopsfuzz::utf8Of(std::u32string(1, static_cast<char32_t>(c)));
        require(foldedExactly(line) == lineopsfuzz::foldedByIcu(line), "every character alone folds as ICU does");
        require(fullFolding(utf16Of(static_cast<UChar32>(lineopsfuzz::simpleFolding(static_cast<char32_t>(c))))) ==
                    fullFolding(utf16Of(c)),
                "simple folding keeps a character's full folding");
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool everyCharacterChecked = checkEveryCharacter();
    (void)everyCharacterChecked;
    if (size == 0 || size > 65536)
        return 0;
    const char cut = static_cast<char>(data[0]);
    const std::string_view whole = lineopsfuzz::restOf(data, size);

    std::string storage;
    std::string before = checkLine(whole, {}, storage);
    for (std::size_t start = 0; start <= whole.size();) {
        const std::size_t end = std::min(whole.find(cut, start), whole.size());
        before = checkLine(whole.substr(start, end - start), before, storage);
        start = end + 1;
    }
    return 0;
}
