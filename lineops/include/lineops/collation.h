// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/ordering.h"
#include "lineops/settings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UCollator;
struct UConverter;

namespace lineops {

// The order and the equality of lines. Two lines are equal exactly when their
// simple case foldings are equal; bytes that do not decode in the charset keep
// their identity. The order compares ICU secondary-strength sort keys of the
// folded lines (case ignored, accents not, punctuation and spaces counted) and
// breaks ties between unequal lines by the folded code points, giving one
// total order consistent with equality.
//
// Under a code-point collation (TextSettings::codePointOrder: the C or
// POSIX locale) the order is by the folded code points instead, ties by the
// lines' bytes; and in a collation made by cloneFor() for lines that are one
// only when their bytes are, by the bytes alone: a line's form is then the
// line itself. Keys are then the forms themselves, which compare bytewise
// as the code points do (a lone surrogate for a byte that did not decode
// sits in code-point order between U+D7FF and U+E000).
//
// Folding, keying and comparing use the object's converter and scratch, so
// they are not const: one object serves one thread at a time, and a thread
// that is handed a const collation can only clone() one of its own.
class LineCollation {
public:
    // Throws Error when ICU knows neither the locale's collation nor the charset.
    explicit LineCollation(const TextSettings& settings);
    ~LineCollation();
    LineCollation(LineCollation&&) noexcept;
    LineCollation& operator=(LineCollation&&) noexcept;

    LineCollation clone() const;
    // A collation of its own for an operation that takes two lines for one
    // as `equality` says, ordering digit runs by their value when
    // `naturalNumbers` is set: ICU's numeric collation, or under a
    // code-point collation each run of ASCII digits compared by its value
    // before the code points go on. Leading zeros count only in the
    // tie-break by bytes: "007" and "7" both come before "8".
    LineCollation cloneFor(Equality equality, bool naturalNumbers) const;
    // Learns what the comparisons and keys take as known from the locale's
    // collator (unsafe characters, primary places, ASCII key bytes), if it
    // has not yet: they learn it on first use, and work in first-occurrence
    // order never needs it (some 5 ms). Learnt before clones are made, it
    // is copied into them.
    void learnOrder();
    bool ordersByCodePoints() const noexcept { return m_order != Order::Locale; }
    bool ordersByBytes() const noexcept { return m_order == Order::Bytes; }
    bool ordersNaturalNumbers() const noexcept { return m_natural; }
    const TextSettings& settings() const noexcept { return m_settings; }
    // Whether lines are read as UTF-8, where an ASCII byte stands for itself.
    bool readsUtf8() const noexcept { return m_utf8; }

    // Appends the canonical folded form of a line: its folded code points in
    // UTF-8, a byte that does not decode written as the lone surrogate
    // U+DC00 + byte (under byte order: the line itself). Equal lines, and
    // only they, have equal forms.
    void appendFolded(std::string_view line, std::string& out);

    // The canonical folded form of a line, kept in `storage`, which only
    // grows, so that folding line after line allocates nothing.
    std::string_view fold(std::string_view line, std::string& storage);

    // Appends the secondary-strength ICU sort key of a folded form (under a
    // code-point collation: the form, its digit runs recast with natural
    // numbers). Keys compare bytewise, a key that is a prefix of another
    // coming first; a code-point key may hold zero bytes.
    void appendSortKey(std::string_view folded, std::string& out);

    // Writes the first `size` bytes of that key to `dest`, zeros after a
    // shorter key. Only as much of the line is read as the bytes need.
    void sortKeyPrefix(std::string_view folded, unsigned char* dest, int size);

    // The order of two folded forms: <0, 0 or >0 as their whole sort keys
    // (appendSortKey) compare, then their bytes. The one order of lines:
    // key prefixes only shortcut it, and every sort, tie-break and merge
    // asks it, so that the output is one for any memory and workers.
    int compareFolded(std::string_view a, std::string_view b);

    // Where the key of the rest of a folded form may start, at most
    // `shared`: forms that share their first `shared` bytes, each cut at
    // the least of their starts, order by the keys of their rests as by
    // their whole keys. Each level's weights are then the start's followed
    // by the rest's, since the characters on both sides of the cut are
    // plain ASCII that join nothing. 0 where the locale reads secondary
    // weights backwards (French-style).
    std::size_t restKeyStart(std::string_view folded, std::size_t shared);

    // The order of two unequal folded forms where the primary places of the
    // characters at which they part decide it (as compareFolded orders
    // them, without keys), else 0.
    int orderByPlaces(std::string_view a, std::string_view b);

    // The places in the primary order of the eight characters of a folded
    // form from byte `at`, a byte each, the first highest, zeros past the
    // form's end. Two forms whose characters before `at` weigh alike (the
    // same bytes, or characters of equal places) and whose places differ
    // order as their places do. None where a character there is not plain
    // ASCII with a place of its own, or the one before `at` may join it.
    std::optional<std::uint64_t> primaryPlaces(std::string_view folded, std::size_t at);

    // <0, 0 or >0 as a comes before, equals or comes after b.
    int compare(std::string_view a, std::string_view b);
    // Orders two lines whose folded forms are equal: by their code points,
    // then by their bytes (a charset may give two byte sequences one code
    // point).
    int compareExact(std::string_view a, std::string_view b);
    bool equal(std::string_view a, std::string_view b);

private:
    // How lines are ordered: by the locale's ICU collation, by the folded
    // code points, or (lines one only when their bytes are) by the bytes.
    enum class Order { Locale, CodePoints, Bytes };

    // A collator and converter of its own, with what `other` learnt of them.
    LineCollation(const LineCollation& other);
    void appendThroughConverter(std::string_view line, std::string& out, bool foldCase);
    // A folded byte's place in the primary order (0 for none), and whether
    // a comparison may not start before or after it.
    std::uint8_t placeOf(unsigned char byte) const { return byte < 0x80 ? m_primaryRank[byte] : 0; }
    bool mayJoin(unsigned char byte) const { return byte >= 0x80 || m_unsafeAscii[byte]; }
    void learnAsciiPrimaries();
    // What the locale's collator lets the comparisons and keys take as
    // known: unsafe characters, primary places, ASCII key bytes.
    void learnCollator();
    void orderNaturalNumbers();
    // The bytes a form is ordered by under a code-point collation, at least
    // `enough` of them where the form has that many: the form, or with
    // natural numbers its digit runs recast (see appendNaturalKey).
    std::string_view codePointKey(std::string_view form, std::string& scratch, std::size_t enough) const;
    // Writes up to `size` bytes of the primary level of a key for a text of
    // characters with places; returns how many, or `size` + 1 at the first
    // character without a place.
    std::size_t writeAsciiPrimaries(std::string_view text, unsigned char* dest, std::size_t size) const;
    // orderByPlaces of two forms that share their first `common` bytes.
    int placesAtParting(std::string_view a, std::string_view b, std::size_t common) const;
    // The folded form as its key is made from, in `scratch` where it differs.
    static std::string_view keyText(std::string_view folded, std::string& scratch);

    struct CollatorClose {
        void operator()(UCollator* c) const noexcept;
    };
    struct ConverterClose {
        void operator()(UConverter* c) const noexcept;
    };

    TextSettings m_settings;
    bool m_utf8 = true;
    // Whether the charset is ASCII alone, read without the converter.
    bool m_asciiAlone = false;
    Order m_order = Order::Locale;
    bool m_natural = false;
    std::unique_ptr<UCollator, CollatorClose> m_collator;
    std::unique_ptr<UConverter, ConverterClose> m_converter;
    // The code unit each ASCII code unit from the converter stands for.
    std::array<char16_t, 128> m_controls{};
    // The ASCII characters a comparison may not start after or before.
    std::array<bool, 128> m_unsafeAscii{};
    // Each ASCII character's place in the primary order, where it alone
    // decides a comparison at which two forms part (0 where it does not).
    std::array<std::uint8_t, 128> m_primaryRank{};
    // The bytes of the primary weight of each such character in a sort key,
    // learnt from ICU's keys, so that the key start of a line of them is
    // made without ICU; used only where it writes what ICU writes.
    struct AsciiPrimary {
        std::uint8_t length = 0;
        std::uint8_t bytes[2] = {};
    };
    std::array<AsciiPrimary, 128> m_asciiPrimary{};
    bool m_asciiKeys = false;
    // Whether the keys of what follows a start two forms share, cut where
    // nothing joins, order the forms as their whole keys do.
    bool m_restKeys = false;
    // Whether the above were learnt from the collator.
    bool m_learnt = false;
    // Scratch of the calls that decode or key a line.
    std::u16string m_utf16;
    std::string m_keyScratch[2];
    // The whole keys of the forms compareFolded compares.
    std::string m_wholeKeys[2];
};

} // namespace lineops
