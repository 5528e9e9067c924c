// SPDX-License-Identifier: GPL-3.0-or-later
// The collation's keys and comparisons: collation keys and their prefixes,
// the ASCII primaries they are made of fast, and the comparisons of folded
// forms and lines (its ICU objects, what it learns of the locale's order
// and its folding are in collation.cpp).
#include "lineops/collation.h"

#include "lineops/errors.h"
#include "text/unicodetext.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <vector>

namespace lineops {

namespace {

// Appends a form with each run of ASCII digits recast so that runs compare
// bytewise by their value: a '0', so that a run meets any other byte as a
// digit would; the count of its digits after its leading zeros, one byte
// below 255, else 255 and that count in eight bytes, most significant
// first; and those digits. What is appended is always the start of the
// whole result; it stops once `out` holds `enough` bytes.
void appendNaturalKey(std::string_view form, std::string& out, std::size_t enough)
{
    const auto put = [&](std::string_view bytes) { out.append(bytes.substr(0, enough - out.size())); };
    for (std::size_t at = 0; at < form.size() && out.size() < enough;) {
        std::size_t end = at;
        if (!unicodetext::isAsciiDigit(form[at])) {
            while (end < form.size() && !unicodetext::isAsciiDigit(form[end]))
                ++end;
            put(form.substr(at, end - at));
            at = end;
            continue;
        }
        while (end < form.size() && unicodetext::isAsciiDigit(form[end]))
            ++end;
        std::size_t first = at;
        while (first < end && form[first] == '0')
            ++first;
        const std::uint64_t digits = end - first;
        // The marker, the long form's lead and eight bytes of count.
        char count[10];
        std::size_t countBytes = 0;
        count[countBytes++] = '0';
        if (digits < 0xFF) {
            count[countBytes++] = static_cast<char>(digits);
        } else {
            count[countBytes++] = '\xFF';
            for (int shift = 56; shift >= 0; shift -= 8)
                count[countBytes++] = static_cast<char>((digits >> shift) & 0xFF);
        }
        put(std::string_view(count, countBytes));
        put(form.substr(first, end - first));
        at = end;
    }
}

// ICU counts in 32 bits; a line of more than 2 GiB is keyed by its start,
// and the tie-break on the folded code points orders the rest.
int32_t clampedLength(std::string_view text)
{
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

// Whether the folded form holds a byte that did not decode, kept there as the
// lone surrogate U+DC00 + byte: ED B0..B3 followed by one more byte.
bool holdsUndecodableByte(std::string_view folded)
{
    for (std::size_t at = folded.find('\xED'); at != std::string_view::npos; at = folded.find('\xED', at + 1)) {
        if (at + 1 < folded.size() && (static_cast<unsigned char>(folded[at + 1]) & 0xFC) == 0xB0)
            return true;
    }
    return false;
}

constexpr unsigned char kLevelSeparator = 0x01;

// The primary level of an ICU sort key: its bytes before the first level
// separator.
std::string primaryLevelOf(const UCollator* collator, std::u16string_view text)
{
    uint8_t key[64];
    const int32_t length = ucol_getSortKey(collator, text.data(), static_cast<int32_t>(text.size()), key, sizeof key);
    if (length <= 0 || length > static_cast<int32_t>(sizeof key))
        return {};
    const auto* end = std::find(key, key + length, kLevelSeparator);
    return std::string(reinterpret_cast<const char*>(key), static_cast<std::size_t>(end - key));
}

} // namespace

std::string_view LineCollation::keyText(std::string_view folded, std::string& scratch)
{
    if (!holdsUndecodableByte(folded))
        return folded;
    // Each byte that did not decode is keyed as one U+FFFD, the replacement
    // character, which is what it stands for in text. Read as UTF-8, the
    // three bytes of its lone surrogate would count as three of them.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    scratch.clear();
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (folded[i] == '\xED' && i + 2 < folded.size() &&
            (static_cast<unsigned char>(folded[i + 1]) & 0xFC) == 0xB0) {
            scratch.append(kReplacement);
            i += 2;
        } else {
            scratch.push_back(folded[i]);
        }
    }
    return scratch;
}

std::string_view LineCollation::codePointKey(std::string_view form, std::string& scratch, std::size_t enough) const
{
    if (!m_natural)
        return form;
    scratch.clear();
    appendNaturalKey(form, scratch, enough);
    return scratch;
}

// Keys are made straight from the folded UTF-8, and only as far as they are
// needed. A byte that did not decode is keyed as U+FFFD (see keyText); the
// tie-break on the folded code points still tells such lines apart.
void LineCollation::appendSortKey(std::string_view folded, std::string& out)
{
    if (ordersByCodePoints()) {
        out.append(codePointKey(folded, m_keyScratch[0], SIZE_MAX));
        return;
    }
    folded = keyText(folded, m_keyScratch[0]);
    UCharIterator text;
    uiter_setUTF8(&text, folded.data(), clampedLength(folded));
    uint32_t state[2] = {0, 0};
    constexpr int32_t kPart = 256;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + kPart);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written = ucol_nextSortKeyPart(m_collator.get(), &text, state,
                                                     reinterpret_cast<uint8_t*>(out.data() + start), kPart, &status);
        if (U_FAILURE(status))
            throw Error(std::string("Cannot make a collation key: ") + u_errorName(status));
        out.resize(start + static_cast<std::size_t>(written));
        if (written < kPart)
            return;
    }
}

// The primary weights of plain ASCII characters are one or two bytes whose
// lead byte ICU does not compress, so a key's primary level is their bytes
// one after another. Each character's bytes are read from ICU's key of it
// alone; the whole is then checked against ICU's key of every pair of
// characters, each doubled among them. Where any of that differs (a locale
// that compresses them), ICU makes every key.
void LineCollation::learnAsciiPrimaries()
{
    std::vector<char16_t> placed;
    for (char16_t c = 0; c < 128; ++c) {
        if (m_primaryRank[c] == 0)
            continue;
        placed.push_back(c);
        const std::string alone = primaryLevelOf(m_collator.get(), std::u16string(1, c));
        if (alone.size() != 1 && alone.size() != 2)
            return;
        m_asciiPrimary[c] = {static_cast<std::uint8_t>(alone.size()),
                             {static_cast<std::uint8_t>(alone[0]), static_cast<std::uint8_t>(alone.back())}};
    }
    unsigned char written[4];
    for (const char16_t first : placed) {
        for (const char16_t second : placed) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            const std::size_t length = writeAsciiPrimaries(text, written, sizeof written);
            if (std::string_view(reinterpret_cast<const char*>(written), length) !=
                primaryLevelOf(m_collator.get(), std::u16string{first, second}))
                return;
        }
    }
    m_asciiKeys = true;
}

std::size_t LineCollation::writeAsciiPrimaries(std::string_view text, unsigned char* dest, std::size_t size) const
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size() && written < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (placeOf(byte) == 0)
            return size + 1;
        const AsciiPrimary& primary = m_asciiPrimary[byte];
        for (std::uint8_t b = 0; b < primary.length && written < size; ++b)
            dest[written++] = primary.bytes[b];
    }
    return written;
}

void LineCollation::sortKeyPrefix(std::string_view folded, unsigned char* dest, int size)
{
    learnOrder();
    if (ordersByCodePoints()) {
        const std::string_view key = codePointKey(folded, m_keyScratch[0], static_cast<std::size_t>(size));
        const std::size_t taken = std::min(key.size(), static_cast<std::size_t>(size));
        std::memcpy(dest, key.data(), taken);
        std::memset(dest + taken, 0, static_cast<std::size_t>(size) - taken);
        return;
    }
    // Most addresses and paths fill the key start with primary weights of
    // plain ASCII characters alone.
    if (m_asciiKeys &&
        writeAsciiPrimaries(folded, dest, static_cast<std::size_t>(size)) == static_cast<std::size_t>(size))
        return;
    folded = keyText(folded, m_keyScratch[0]);
    UCharIterator text;
    uiter_setUTF8(&text, folded.data(), clampedLength(folded));
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucol_nextSortKeyPart(m_collator.get(), &text, state, dest, size, &status);
    if (U_FAILURE(status))
        throw Error(std::string("Cannot make a collation key: ") + u_errorName(status));
    std::memset(dest + written, 0, static_cast<std::size_t>(size - written));
}

// Every order of folded forms is that of their whole sort keys, the very
// keys whose starts are the key prefixes: ICU's own comparison of two
// strings disagrees with their keys for some strings of tailored locales
// (numbers by value among digits of other scripts; Vietnamese, Thai), and
// one order asked two ways parts and doubles groups in merges. Two forms
// that part at plain ASCII characters with places of their own are told
// apart by those places, as their keys would tell them. Otherwise the keys
// of what follows a shared start are compared where the start ends between
// two plain ASCII characters that join nothing: each level's weights there
// are the start's followed by the rest's in both forms, so the rests'
// keys order the forms as their whole keys do (with secondary weights read
// backwards, French-style, they would not: the whole keys then).
int LineCollation::compareFolded(std::string_view a, std::string_view b)
{
    learnOrder();
    if (ordersByCodePoints()) {
        if (m_natural) {
            // What the forms share up to a byte that is no digit recasts
            // alike in both; their keys part after it.
            std::size_t start = unicodetext::commonStart(a, b);
            while (start > 0 && unicodetext::isAsciiDigit(a[start - 1]))
                --start;
            const int byKey = codePointKey(a.substr(start), m_keyScratch[0], SIZE_MAX)
                                  .compare(codePointKey(b.substr(start), m_keyScratch[1], SIZE_MAX));
            if (byKey != 0)
                return byKey;
        }
        return a.compare(b);
    }
    const std::size_t common = unicodetext::commonStart(a, b);
    if (common == a.size() && common == b.size())
        return 0;
    if (const int byPlaces = placesAtParting(a, b, common); byPlaces != 0)
        return byPlaces;
    const std::size_t start = std::min(restKeyStart(a, common), restKeyStart(b, common));
    std::string& keyA = m_wholeKeys[0];
    std::string& keyB = m_wholeKeys[1];
    keyA.clear();
    keyB.clear();
    appendSortKey(a.substr(start), keyA);
    appendSortKey(b.substr(start), keyB);
    const int byKey = keyA.compare(keyB);
    if (byKey != 0)
        return byKey;
    return a.substr(common).compare(b.substr(common));
}

std::size_t LineCollation::restKeyStart(std::string_view folded, std::size_t shared)
{
    learnOrder();
    if (!m_restKeys)
        return 0;
    const auto unsafeAt = [&](std::size_t at) {
        return at < folded.size() && mayJoin(static_cast<unsigned char>(folded[at]));
    };
    std::size_t start = std::min(shared, folded.size());
    while (start > 0 && (unsafeAt(start - 1) || unsafeAt(start)))
        --start;
    return start;
}

int LineCollation::orderByPlaces(std::string_view a, std::string_view b)
{
    learnOrder();
    if (ordersByCodePoints())
        return 0;
    return placesAtParting(a, b, unicodetext::commonStart(a, b));
}

// The characters before `common` are the same in both forms. Where the one
// before it cannot join what follows, and each form either ends there or
// goes on with a character of a place of its own, the primary weights part
// there: the form that ends first, or the lower place, comes first (a key's
// primary level goes on past a shorter form's end with a byte above the
// level separator that ends the shorter one's).
int LineCollation::placesAtParting(std::string_view a, std::string_view b, std::size_t common) const
{
    if (common > 0 && mayJoin(static_cast<unsigned char>(a[common - 1])))
        return 0;
    const std::uint8_t placeA = common < a.size() ? placeOf(static_cast<unsigned char>(a[common])) : 0;
    const std::uint8_t placeB = common < b.size() ? placeOf(static_cast<unsigned char>(b[common])) : 0;
    if (common == a.size())
        return placeB != 0 ? -1 : 0;
    if (common == b.size())
        return placeA != 0 ? 1 : 0;
    if (placeA != 0 && placeB != 0 && placeA != placeB)
        return placeA < placeB ? -1 : 1;
    return 0;
}

std::optional<std::uint64_t> LineCollation::primaryPlaces(std::string_view folded, std::size_t at)
{
    learnOrder();
    if (at > 0 && at <= folded.size() && mayJoin(static_cast<unsigned char>(folded[at - 1])))
        return std::nullopt;
    std::uint64_t places = 0;
    for (std::size_t i = at; i < at + 8; ++i) {
        std::uint8_t place = 0;
        if (i < folded.size()) {
            place = placeOf(static_cast<unsigned char>(folded[i]));
            if (place == 0)
                return std::nullopt;
        }
        places = (places << 8) | place;
    }
    return places;
}

int LineCollation::compare(std::string_view a, std::string_view b)
{
    std::string foldedA;
    std::string foldedB;
    appendFolded(a, foldedA);
    appendFolded(b, foldedB);
    if (foldedA == foldedB)
        return 0;
    std::string keyA;
    std::string keyB;
    appendSortKey(foldedA, keyA);
    appendSortKey(foldedB, keyB);
    const int byKey = keyA.compare(keyB);
    if (byKey != 0)
        return byKey;
    return foldedA.compare(foldedB);
}

int LineCollation::compareExact(std::string_view a, std::string_view b)
{
    if (m_utf8 || ordersByCodePoints())
        return a.compare(b);
    std::string decodedA;
    std::string decodedB;
    appendThroughConverter(a, decodedA, false);
    appendThroughConverter(b, decodedB, false);
    const int byCodePoints = decodedA.compare(decodedB);
    return byCodePoints != 0 ? byCodePoints : a.compare(b);
}

bool LineCollation::equal(std::string_view a, std::string_view b)
{
    std::string foldedA;
    std::string foldedB;
    appendFolded(a, foldedA);
    appendFolded(b, foldedB);
    return foldedA == foldedB;
}

} // namespace lineops
