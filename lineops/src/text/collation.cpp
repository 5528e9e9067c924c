// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/collation.h"

#include "lineops/errors.h"
#include "text/unicodetext.h"
#include "text/unsafeascii.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uiter.h>
#include <unicode/utf16.h>
#include <vector>

namespace lineops {

namespace {

// Turns every byte the charset cannot decode into the lone surrogate
// U+DC00 + byte, so that such bytes keep their identity.
void U_CALLCONV escapeUndecodableBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits,
                                       int32_t length, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
        const UChar escaped = static_cast<UChar>(0xDC00 + static_cast<unsigned char>(codeUnits[i]));
        ucnv_cbToUWriteUChars(args, &escaped, 1, 0, status);
    }
}

// The ICU converter that reads a charset as the C library does, where ICU's
// own choice for the name differs: its "Shift_JIS" reads 0x5C and 0x7E as
// ASCII, the C library's as YEN SIGN and OVERLINE, as this one does.
std::string converterNameFor(const std::string& charset)
{
    std::string name;
    for (const char c : charset) {
        if (c != '-' && c != '_')
            name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (name == "SHIFTJIS" || name == "SJIS")
        return "ibm-943_P130-1999";
    return charset;
}

UConverter* openConverter(const std::string& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterNameFor(charset).c_str(), &status);
    if (U_FAILURE(status))
        throw Error("Unknown character set \"" + charset + "\": " + u_errorName(status));
    ucnv_setToUCallBack(converter, escapeUndecodableBytes, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        throw Error(std::string("Cannot set up the character set: ") + u_errorName(status));
    }
    return converter;
}

UCollator* openCollator(const std::string& locale, bool naturalNumbers)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale == "root" ? "" : locale.c_str(), &status);
    if (U_FAILURE(status))
        throw Error("No collation for the locale \"" + locale + "\": " + u_errorName(status));
    ucol_setStrength(collator, UCOL_SECONDARY);
    if (naturalNumbers) {
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        if (U_FAILURE(status)) {
            ucol_close(collator);
            throw Error(std::string("Cannot order numbers by their value: ") + u_errorName(status));
        }
    }
    return collator;
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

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
        if (!isAsciiDigit(form[at])) {
            while (end < form.size() && !isAsciiDigit(form[end]))
                ++end;
            put(form.substr(at, end - at));
            at = end;
            continue;
        }
        while (end < form.size() && isAsciiDigit(form[end]))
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

// The place of each ASCII character in the locale's primary order (1 for the
// first, equal places for equal weights), or 0 where that place cannot
// decide a comparison alone: a character that is unsafe (digits too where
// numbers go by value), that is ignorable or that gives more than one
// collation element (an expansion, a long primary), and every character
// when the locale shifts punctuation or is asked with numbers by value. Two folded forms that part at two ranked
// characters of different places order as those places do: everything
// before is the same in both, and the primary level decides first.
std::array<std::uint8_t, 128> primaryRanksOf(const UCollator* collator, const std::array<bool, 128>& unsafe)
{
    std::array<std::uint8_t, 128> ranks{};
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF || U_FAILURE(status))
        return ranks;
    std::vector<UChar> ranked;
    for (UChar c = 0x20; c < 0x7F; ++c) {
        if (unsafe[c])
            continue;
        UCollationElements* elements = ucol_openElements(collator, &c, 1, &status);
        if (U_FAILURE(status))
            return ranks;
        const int32_t first = ucol_next(elements, &status);
        const int32_t second = ucol_next(elements, &status);
        ucol_closeElements(elements);
        if (U_SUCCESS(status) && first != UCOL_NULLORDER && ucol_primaryOrder(first) != 0 && second == UCOL_NULLORDER)
            ranked.push_back(c);
    }
    UCollator* primary = ucol_clone(collator, &status);
    if (U_FAILURE(status))
        return ranks;
    ucol_setStrength(primary, UCOL_PRIMARY);
    const auto order = [primary](UChar a, UChar b) { return ucol_strcoll(primary, &a, 1, &b, 1); };
    std::sort(ranked.begin(), ranked.end(), [&](UChar a, UChar b) { return order(a, b) == UCOL_LESS; });
    std::uint8_t place = 0;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (i == 0 || order(ranked[i - 1], ranked[i]) != UCOL_EQUAL)
            ++place;
        ranks[ranked[i]] = place;
    }
    ucol_close(primary);
    return ranks;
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

bool isControl(UChar c)
{
    return c < 0x20 || c == 0x7F;
}

// How the converter reads each control byte (0x00-0x1F, 0x7F) on its own,
// turned round: the control byte behind each control code point it gives.
// Some of ICU's converters swap controls (one reads 0x1A as U+001C, 0x1C as
// U+007F and 0x7F as U+001A), where the C library reads every control byte
// as itself; the table undoes the swap. Identity where the converter reads
// the controls as anything other than a reordering of themselves.
std::array<UChar, 128> controlsAsThemselves(UConverter* converter)
{
    std::array<UChar, 128> table{};
    for (UChar c = 0; c < table.size(); ++c)
        table[c] = c;
    std::array<UChar, 128> swapped = table;
    for (int byte = 0; byte < 128; ++byte) {
        if (!isControl(static_cast<UChar>(byte)))
            continue;
        const char in = static_cast<char>(byte);
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
        if (U_FAILURE(status) || length != 1 || !isControl(out[0]) || swapped[out[0]] != out[0])
            return table;
        swapped[out[0]] = static_cast<UChar>(byte);
    }
    ucnv_resetToUnicode(converter);
    return swapped;
}

// Whether the converter reads one byte a character, each byte below 0x80 as
// itself and none above (the C locale's ASCII): its lines are then folded
// byte by byte without it, with what it would give.
bool readsAsciiAlone(UConverter* converter)
{
    if (ucnv_getMaxCharSize(converter) != 1)
        return false;
    bool asciiAlone = true;
    for (int byte = 0; byte < 256 && asciiAlone; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[4];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
        const auto expected = static_cast<UChar>(byte < 0x80 ? byte : 0xDC00 + byte);
        asciiAlone = U_SUCCESS(status) && length == 1 && out[0] == expected;
    }
    ucnv_resetToUnicode(converter);
    return asciiAlone;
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

void LineCollation::CollatorClose::operator()(UCollator* c) const noexcept
{
    ucol_close(c);
}

void LineCollation::ConverterClose::operator()(UConverter* c) const noexcept
{
    ucnv_close(c);
}

LineCollation::LineCollation(const TextSettings& settings)
    : m_settings(settings),
      m_utf8(isUtf8Charset(settings.charset)),
      m_order(settings.codePointOrder ? Order::CodePoints : Order::Locale),
      m_collator(openCollator(settings.icuLocale, false))
{
    if (!m_utf8) {
        m_converter.reset(openConverter(settings.charset));
        m_controls = controlsAsThemselves(m_converter.get());
        m_asciiAlone = readsAsciiAlone(m_converter.get());
    }
}

void LineCollation::learnOrder()
{
    if (m_learnt)
        return;
    learnCollator();
    m_learnt = true;
}

void LineCollation::learnCollator()
{
    m_asciiPrimary = {};
    m_asciiKeys = false;
    m_restKeys = false;
    // With numbers by value a digit run weighs by its value, which no place
    // says: digits have none, and a comparison never starts after one.
    if (m_order != Order::Locale) {
        // Forms compare by their bytes, each ASCII byte a place of its own.
        for (std::size_t c = 0; c < m_primaryRank.size(); ++c) {
            const bool digit = m_natural && isAsciiDigit(static_cast<char>(c));
            m_unsafeAscii[c] = digit;
            m_primaryRank[c] = digit ? 0 : static_cast<std::uint8_t>(c + 1);
        }
        return;
    }
    m_unsafeAscii = detail::unsafeAsciiOf(m_collator.get());
    if (m_natural) {
        for (char c = '0'; c <= '9'; ++c)
            m_unsafeAscii[static_cast<std::size_t>(c)] = true;
    }
    // Every other character weighs as it does with numbers digit by digit.
    const std::unique_ptr<UCollator, CollatorClose> digitByDigit(m_natural ? openCollator(m_settings.icuLocale, false)
                                                                           : nullptr);
    m_primaryRank = primaryRanksOf(m_natural ? digitByDigit.get() : m_collator.get(), m_unsafeAscii);
    learnAsciiPrimaries();
    UErrorCode status = U_ZERO_ERROR;
    m_restKeys = ucol_getAttribute(m_collator.get(), UCOL_FRENCH_COLLATION, &status) == UCOL_OFF && U_SUCCESS(status);
}

LineCollation::~LineCollation() = default;
LineCollation::LineCollation(LineCollation&&) noexcept = default;
LineCollation& LineCollation::operator=(LineCollation&&) noexcept = default;

LineCollation::LineCollation(const LineCollation& other)
    : m_settings(other.m_settings),
      m_utf8(other.m_utf8),
      m_asciiAlone(other.m_asciiAlone),
      m_order(other.m_order),
      m_natural(other.m_natural),
      m_collator(openCollator(other.m_settings.icuLocale, other.m_natural)),
      m_controls(other.m_controls),
      m_unsafeAscii(other.m_unsafeAscii),
      m_primaryRank(other.m_primaryRank),
      m_asciiPrimary(other.m_asciiPrimary),
      m_asciiKeys(other.m_asciiKeys),
      m_restKeys(other.m_restKeys),
      m_learnt(other.m_learnt)
{
    if (!m_utf8)
        m_converter.reset(openConverter(m_settings.charset));
}

LineCollation LineCollation::clone() const
{
    return LineCollation(*this);
}

LineCollation LineCollation::cloneFor(Equality equality, bool naturalNumbers) const
{
    LineCollation copy(*this);
    if (m_order != Order::Locale)
        copy.m_order = equality == Equality::ExactBytes ? Order::Bytes : Order::CodePoints;
    if (naturalNumbers != m_natural) {
        copy.m_natural = naturalNumbers;
        copy.m_collator.reset(openCollator(m_settings.icuLocale, naturalNumbers));
        copy.m_learnt = false;
    }
    return copy;
}

std::string_view LineCollation::codePointKey(std::string_view form, std::string& scratch, std::size_t enough) const
{
    if (!m_natural)
        return form;
    scratch.clear();
    appendNaturalKey(form, scratch, enough);
    return scratch;
}

void LineCollation::appendFolded(std::string_view line, std::string& out)
{
    if (m_order == Order::Bytes)
        out.append(line);
    else if (m_utf8)
        unicodetext::appendFoldedUtf8(line, out);
    else
        appendThroughConverter(line, out, true);
}

std::string_view LineCollation::fold(std::string_view line, std::string& storage)
{
    if (m_order == Order::Bytes)
        return line;
    if (!m_utf8) {
        storage.clear();
        appendThroughConverter(line, storage, true);
        return storage;
    }
    const std::size_t needed = line.size() * unicodetext::kMaxFoldGrowth;
    if (storage.size() < needed)
        storage.resize(needed);
    return {storage.data(), unicodetext::foldUtf8(line, storage.data())};
}

void LineCollation::appendThroughConverter(std::string_view line, std::string& out, bool foldCase)
{
    if (m_asciiAlone) {
        out.reserve(out.size() + line.size());
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            // Of ASCII, case folding maps A to Z alone.
            if (byte < 0x80)
                out.push_back(static_cast<char>(foldCase && byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
            else
                unicodetext::appendCodePoint(0xDC00 + byte, out);
        }
        return;
    }
    // The converter counts its UTF-16 in 32 bits.
    constexpr std::size_t kMostDecoded = (INT32_MAX - 16) / 2;
    if (line.size() > kMostDecoded)
        throw ELineTooLong("A line of " + std::to_string(line.size()) +
                           " bytes is longer than the 1 GiB that can be decoded from " + settings().charset);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(m_converter.get());
    m_utf16.resize(line.size() * 2 + 16);
    const int32_t length = ucnv_toUChars(m_converter.get(), m_utf16.data(), static_cast<int32_t>(m_utf16.size()),
                                         line.data(), static_cast<int32_t>(line.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        m_utf16.resize(static_cast<std::size_t>(length) + 1);
        ucnv_resetToUnicode(m_converter.get());
        ucnv_toUChars(m_converter.get(), m_utf16.data(), static_cast<int32_t>(m_utf16.size()), line.data(),
                      static_cast<int32_t>(line.size()), &status);
    }
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw Error(std::string("Cannot decode a line: ") + u_errorName(status));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(m_utf16.data(), i, length, c);
        if (c < 0x80)
            c = m_controls[static_cast<std::size_t>(c)];
        unicodetext::appendCodePoint(foldCase ? unicodetext::foldCodePoint(c) : c, out);
    }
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
            while (start > 0 && isAsciiDigit(a[start - 1]))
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
