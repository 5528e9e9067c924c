// SPDX-License-Identifier: GPL-3.0-or-later
#include "corpus/letters.h"

#include <array>
#include <cstddef>

namespace bench {
namespace {

// Changes and folds the case of UTF-8 text through ASCII arithmetic and a fixed table of accented
// letters, without consulting the C library's locale. One walker splits text into whole UTF-8
// sequences; the casing functions append each letter raised or as it is, and foldCase maps each
// one to lower case. A multi-byte letter that is not in the table passes through both ways
// unchanged.
struct LetterPair {
    std::string_view lower;
    std::string_view upper;
};

// Every non-ASCII letter the generators write, with its upper-case form.
constexpr auto kLetterPairs = std::to_array<LetterPair>({
    {"á", "Á"}, {"à", "À"}, {"ä", "Ä"}, {"å", "Å"}, {"æ", "Æ"}, {"ç", "Ç"}, {"é", "É"}, {"è", "È"},
    {"í", "Í"}, {"ñ", "Ñ"}, {"ó", "Ó"}, {"ö", "Ö"}, {"ø", "Ø"}, {"ú", "Ú"}, {"ü", "Ü"}, {"č", "Č"},
    {"ł", "Ł"}, {"ő", "Ő"}, {"š", "Š"}, {"ž", "Ž"}, {"ß", "ß"}, {"ę", "Ę"},
});

// The length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t sequenceLength(unsigned char lead)
{
    // Tested from the highest lead byte down. For é, bytes C3 A9, the lead C3 gives 2; a lone A9
    // falls through to 1.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view upperOf(std::string_view letter)
{
    for (const auto& pair : kLetterPairs)
        if (pair.lower == letter)
            return pair.upper;
    return letter;
}

std::string_view lowerOf(std::string_view letter)
{
    for (const auto& pair : kLetterPairs)
        if (pair.upper == letter)
            return pair.lower;
    return letter;
}

// Calls visit(letter) for each ASCII byte or whole UTF-8 sequence of the text.
template <typename Visit>
void forEachLetter(std::string_view text, Visit visit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
        // A sequence cut off by the end of the text is visited byte by byte, so no letter reaches
        // past the end.
        if (at + length > text.size())
            length = 1;
        visit(text.substr(at, length));
        at += length;
    }
}

// Only ever raises case: with upper false the letter is copied as it stands, so lower-case output
// needs lower-case input.
void appendLetter(std::string& out, std::string_view letter, bool upper)
{
    if (letter.size() == 1)
        out.push_back(upper ? asciiUpper(letter[0]) : letter[0]);
    else
        out.append(upper ? upperOf(letter) : letter);
}

} // namespace

CaseStyle swapped(CaseStyle style)
{
    switch (style) {
    case CaseStyle::Lower: return CaseStyle::Upper;
    case CaseStyle::Upper: return CaseStyle::Lower;
    case CaseStyle::Capital: return CaseStyle::InverseCapital;
    case CaseStyle::InverseCapital: return CaseStyle::Capital;
    }
    return style;
}

// "first" spans one whole letter, not one byte: "élan" becomes "Élan" as Capital and "éLAN" as
// InverseCapital.
void appendCased(std::string& out, std::string_view lowerWord, CaseStyle style)
{
    bool first = true;
    forEachLetter(lowerWord, [&](std::string_view letter) {
        bool upper = false;
        switch (style) {
        case CaseStyle::Lower: break;
        case CaseStyle::Upper: upper = true; break;
        case CaseStyle::Capital: upper = first; break;
        case CaseStyle::InverseCapital: upper = !first; break;
        }
        appendLetter(out, letter, upper);
        first = false;
    });
}

void appendUpper(std::string& out, std::string_view text)
{
    forEachLetter(text, [&](std::string_view letter) { appendLetter(out, letter, true); });
}

// Replaces what folded held, so one string can serve many calls. The text must not be a view into
// folded, which is cleared before the text is read.
void foldCase(std::string_view text, std::string& folded)
{
    folded.clear();
    forEachLetter(text, [&](std::string_view letter) {
        if (letter.size() == 1)
            folded.push_back(asciiLower(letter[0]));
        else
            folded.append(lowerOf(letter));
    });
}

} // namespace bench
