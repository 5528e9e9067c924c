// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf/rtfdocument.h"

#include "codepages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace rtf {
namespace {

// Reads RTF in one pass: run splits the input into braces, control words, control symbols and
// plain characters, and hands each to its own method. Text bytes collect in m_pendingBytes until
// flushBytes decodes them into the last run of m_current, which moves to the document at each
// paragraph break. m_state holds the formatting and destination now in force; openGroup saves a
// copy of it and closeGroup brings that copy back. Because bytes are decoded with the font in
// force at the flush, they must be flushed before the state changes.
enum class Destination { Text, Skip, FontTable, ColorTable };

// What a group inherits from its parent and restores at its end.
struct GroupState {
    Destination destination = Destination::Text;
    CharFormat format;
    Paragraph paragraph; // properties only; runs are never kept here
    int unicodeSkip = 1;
};

bool isLetter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose content is never shown.
bool isSkippedDestination(std::string_view word) noexcept
{
    static constexpr std::array<std::string_view, 24> kSkipped{
        "pict",
        "object",
        "info",
        "stylesheet",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "fldinst",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "xmlnstbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "generator",
    };
    return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

struct Symbol {
    std::string_view word;
    char16_t character;
};

// Control words that stand for one character. The end of a table cell reads as a tab and \row ends
// the paragraph, so a table row becomes one paragraph with a tab after each cell.
constexpr std::array<Symbol, 12> kSymbols{{
    {"emdash", u'\u2014'},
    {"endash", u'\u2013'},
    {"lquote", u'\u2018'},
    {"rquote", u'\u2019'},
    {"ldblquote", u'\u201C'},
    {"rdblquote", u'\u201D'},
    {"bullet", u'\u2022'},
    {"emspace", u'\u2003'},
    {"enspace", u'\u2002'},
    {"qmspace", u'\u2005'},
    {"tab", u'\t'},
    {"cell", u'\t'},
}};

class Reader {
public:
    explicit Reader(std::string_view input) : m_input(input) {}

    std::optional<Document> run();

private:
    void controlWord(std::string_view word, bool hasNumber, int number);
    void controlSymbol(char c);
    void text(char c);
    void hexByte(int value);
    void unicode(int value);
    void flushBytes();
    void appendText(std::u16string_view text);
    void endParagraph();
    void takeParagraphProperties();
    int codePage() const;
    bool openGroup();
    void closeGroup();
    void readFontTableText(char c);

    std::string_view m_input;
    std::size_t m_pos = 0;
    Document m_document;
    std::vector<GroupState> m_groups;
    GroupState m_state;
    Paragraph m_current;
    // Text not yet decoded. Bytes wait here so that a double-byte character whose halves come as
    // two \'hh escapes reaches the decoder whole.
    std::string m_pendingBytes;
    CodePageDecoder m_decoder;
    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    int m_skipChars = 0;
    bool m_ignorableNext = false;
    // True from an opening brace until the first text or control word. Only in that place do \*
    // and the skipped destinations' names take effect.
    bool m_groupStart = false;
    // The font table entry being read. These three fields belong to the reader and not to the
    // group, so an entry survives a nested group inside it.
    int m_fontId = 0;
    std::string m_fontName;
    int m_fontCharset = 0;
    Color m_color;
};

std::optional<Document> Reader::run()
{
    if (!m_input.starts_with("{\\rtf"))
        return std::nullopt;
    // The character after the five of "{\rtf" must be a digit: "{\rtf1" is accepted, "{\rtf}" is
    // not.
    if (m_input.size() < 6 || m_input[5] < '0' || m_input[5] > '9')
        return std::nullopt;

    while (m_pos < m_input.size()) {
        const char c = m_input[m_pos++];
        if (c == '{') {
            if (!openGroup())
                return std::nullopt;
        } else if (c == '}') {
            closeGroup();
            if (m_groups.empty())
                break; // the document's own group is closed; what follows is not part of it
        } else if (c == '\\') {
            if (m_pos >= m_input.size())
                break;
            const char next = m_input[m_pos];
            if (isLetter(next)) {
                const std::size_t start = m_pos;
                // A word ends after 32 letters at the latest.
                while (m_pos < m_input.size() && isLetter(m_input[m_pos]) && m_pos - start < 32)
                    ++m_pos;
                const std::string_view word = m_input.substr(start, m_pos - start);
                bool negative = false;
                if (m_pos < m_input.size() && m_input[m_pos] == '-') {
                    negative = true;
                    ++m_pos;
                }
                bool hasNumber = false;
                long long number = 0;
                while (m_pos < m_input.size() && m_input[m_pos] >= '0' && m_input[m_pos] <= '9') {
                    hasNumber = true;
                    // Capping at each digit keeps the product far inside long long, and both the
                    // result and its negative fit an int.
                    number = std::min<long long>(number * 10 + (m_input[m_pos] - '0'), INT_MAX);
                    ++m_pos;
                }
                // One space after a control word belongs to the word. In "\b  x" with two spaces,
                // the second one is text.
                if (m_pos < m_input.size() && m_input[m_pos] == ' ')
                    ++m_pos;
                controlWord(word, hasNumber, static_cast<int>(negative ? -number : number));
            } else {
                ++m_pos;
                controlSymbol(next);
            }
        } else if (c != '\r' && c != '\n') {
            // Bare line breaks in the source are left out above, so they are neither text nor
            // counted as fallback characters.
            text(c);
        }
    }
    // Groups left open close at the end.
    while (!m_groups.empty())
        closeGroup();
    flushBytes();
    // Added even when it is empty, so a document that was read has at least one paragraph.
    m_document.paragraphs.push_back(std::move(m_current));
    return std::move(m_document);
}

// The new group starts with a copy of its parent's state. With 200 groups open the next one is
// refused, and run then gives nothing.
bool Reader::openGroup()
{
    flushBytes();
    if (static_cast<int>(m_groups.size()) >= kMaxNesting)
        return false;
    m_groups.push_back(m_state);
    m_skipChars = 0;
    m_groupStart = true;
    m_ignorableNext = false;
    return true;
}

// The flush has to come before the state is restored: in "{\f1 abc}" the bytes of abc need font 1
// for their code page and format.
void Reader::closeGroup()
{
    flushBytes();
    if (m_groups.empty())
        return;
    // A font name that lacks its closing semicolon is still stored when its group ends. After a
    // semicolon the name is empty and nothing is stored twice.
    if (m_state.destination == Destination::FontTable && !m_fontName.empty()) {
        m_document.fonts[m_fontId] = Font{m_fontName, m_fontCharset};
        m_fontName.clear();
    }
    m_state = m_groups.back();
    m_groups.pop_back();
    m_skipChars = 0;
    m_groupStart = false;
    m_ignorableNext = false;
}

// The current font's charset decides. A font that is not in the table, or whose charset has no
// page of its own, falls back to the document's page, which is 1252 until \ansicpg changes it.
int Reader::codePage() const
{
    const auto font = m_document.fonts.find(m_state.format.font);
    if (font != m_document.fonts.end()) {
        const int page = codePageOfCharset(font->second.charset);
        if (page != 0)
            return page;
    }
    return m_documentCodePage;
}

// Call this before changing m_state and before adding text directly. Otherwise the waiting bytes
// would take the wrong font or land after text that follows them.
void Reader::flushBytes()
{
    if (m_pendingBytes.empty())
        return;
    std::u16string decoded;
    m_decoder.append(codePage(), m_pendingBytes, decoded);
    m_pendingBytes.clear();
    appendText(decoded);
}

void Reader::appendText(std::u16string_view text)
{
    if (text.empty())
        return;
    // The paragraph's last text decides its look when no break ends it.
    takeParagraphProperties();
    if (m_current.runs.empty() || !(m_current.runs.back().format == m_state.format))
        m_current.runs.push_back(Run{{}, m_state.format});
    m_current.runs.back().text.append(text);
}

void Reader::takeParagraphProperties()
{
    m_current.alignment = m_state.paragraph.alignment;
    m_current.leftIndent = m_state.paragraph.leftIndent;
    m_current.rightIndent = m_state.paragraph.rightIndent;
    m_current.firstIndent = m_state.paragraph.firstIndent;
}

// The properties in force at the break win over those in force when the text was added: "\qc
// a\ql\par" gives a left-aligned paragraph. They stay in m_state, so the next paragraph has them
// too until \pard.
void Reader::endParagraph()
{
    flushBytes();
    takeParagraphProperties();
    m_document.paragraphs.push_back(std::move(m_current));
    m_current = Paragraph{};
}

// Fallback characters are counted off before the destination is looked at, since unicode sets the
// count in every destination.
void Reader::text(char c)
{
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    m_groupStart = false;
    switch (m_state.destination) {
    case Destination::Text: m_pendingBytes.push_back(c); break;
    case Destination::FontTable: readFontTableText(c); break;
    case Destination::ColorTable:
        // A semicolon ends an entry, even one without components. "{\colortbl;\red255;}" gives the
        // automatic colour at index 0 and red at index 1.
        if (c == ';') {
            m_document.colors.push_back(m_color);
            m_color = Color{};
        }
        break;
    case Destination::Skip: break;
    }
}

void Reader::readFontTableText(char c)
{
    if (c == ';') {
        m_document.fonts[m_fontId] = Font{m_fontName, m_fontCharset};
        m_fontName.clear();
    } else if (m_fontName.size() < 256) {
        // Bytes of a name beyond the first 256 are dropped.
        m_fontName.push_back(c);
    }
}

// A whole \'hh escape counts as one fallback character, not as four.
void Reader::hexByte(int value)
{
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    text(static_cast<char>(value));
}

// Values from 32768 up are written as negative numbers: -3913 + 65536 is 61623, which is U+F0B7. A
// character outside the basic plane comes as two calls, one for each surrogate.
void Reader::unicode(int value)
{
    if (m_state.destination == Destination::Text) {
        flushBytes();
        const char16_t unit = static_cast<char16_t>(value < 0 ? value + 65536 : value);
        appendText(std::u16string_view(&unit, 1));
    }
    m_skipChars = m_state.unicodeSkip;
}

void Reader::controlSymbol(char c)
{
    switch (c) {
    // Escaped characters go through text, so each can also be dropped as a fallback character.
    case '\\':
    case '{':
    case '}': text(c); return;
    case '\'': {
        const int high = m_pos < m_input.size() ? hexValue(m_input[m_pos]) : -1;
        const int low = m_pos + 1 < m_input.size() ? hexValue(m_input[m_pos + 1]) : -1;
        // A broken escape is dropped with the digits it has.
        if (high < 0)
            return;
        // With one good digit only that digit is consumed: "\'4z" drops the 4, and z is then read
        // as text.
        m_pos += low < 0 ? 1 : 2;
        if (low < 0)
            return;
        hexByte(high * 16 + low);
        return;
    }
    case '*':
        m_ignorableNext = m_groupStart;
        // The whole group is skipped whatever word comes next; closeGroup brings back the parent's
        // destination.
        if (m_ignorableNext)
            m_state.destination = Destination::Skip;
        return;
    // A backslash before a line break acts as \par. Of a CR LF pair the CR ends the paragraph, and
    // run then passes over the LF.
    case '\r':
    case '\n':
        m_skipChars = 0;
        if (m_state.destination == Destination::Text)
            endParagraph();
        return;
    default: break;
    }
    m_skipChars = 0;
    if (m_state.destination != Destination::Text)
        return;
    flushBytes();
    if (c == '~')
        appendText(u"\u00A0");
    else if (c == '_')
        appendText(u"\u2011");
}

void Reader::controlWord(std::string_view word, bool hasNumber, int number)
{
    const bool starting = m_groupStart;
    m_groupStart = false;
    if (word == "bin") {
        // Raw data of the given length follows; it is never text.
        const auto length = static_cast<std::size_t>(std::max(number, 0));
        // The jump never passes the end of the input, and a missing or negative length moves
        // nothing.
        m_pos += std::min(length, m_input.size() - m_pos);
        return;
    }
    if (word == "u") {
        unicode(number);
        return;
    }
    if (word == "uc") {
        m_state.unicodeSkip = std::clamp(number, 0, 16);
        return;
    }
    m_skipChars = 0;
    if (m_state.destination == Destination::Skip)
        return;
    // The names count only as the first word of a group. Further on, the same word falls through
    // to the formatting words below and is ignored.
    if (starting && isSkippedDestination(word)) {
        flushBytes();
        m_state.destination = Destination::Skip;
        return;
    }
    // A word without a number counts as 1 and as switched on: \b starts bold and \b0 ends it.
    const int value = hasNumber ? number : 1;
    const bool on = !hasNumber || number != 0;

    if (word == "fonttbl") {
        flushBytes();
        m_state.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        flushBytes();
        m_state.destination = Destination::ColorTable;
        m_color = Color{};
    } else if (m_state.destination == Destination::FontTable) {
        // In the font table \f begins a new entry; in text the same word selects a font.
        if (word == "f") {
            m_fontId = value;
            m_fontName.clear();
            m_fontCharset = 0;
        } else if (word == "fcharset") {
            m_fontCharset = value;
        }
    } else if (m_state.destination == Destination::ColorTable) {
        // Clamped before narrowing, so 300 becomes 255 and does not wrap round to 44.
        const auto component = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        if (word == "red")
            m_color.red = component;
        else if (word == "green")
            m_color.green = component;
        else if (word == "blue")
            m_color.blue = component;
        m_color.automatic = false;
    } else {
        // In "a\b b" the a must reach its run before bold is switched on.
        flushBytes();
        CharFormat& format = m_state.format;
        Paragraph& paragraph = m_state.paragraph;
        if (word == "par" || word == "sect" || word == "page" || word == "row")
            endParagraph();
        else if (word == "line")
            appendText(u"\u2028");
        else if (word == "ansicpg")
            m_documentCodePage = value;
        else if (word == "deff")
            format.font = m_defaultFont = value;
        else if (word == "plain") {
            // A fresh CharFormat has no font, so the one that \deff named is put back.
            format = CharFormat{};
            format.font = m_defaultFont;
        } else if (word == "pard")
            paragraph = Paragraph{};
        else if (word == "b")
            format.bold = on;
        else if (word == "i")
            format.italic = on;
        else if (word == "ul")
            format.underline = on;
        else if (word == "ulnone")
            format.underline = false;
        else if (word == "strike")
            format.strike = on;
        else if (word == "f")
            format.font = value;
        else if (word == "fs")
            format.halfPoints = std::clamp(value, 2, 3276);
        else if (word == "cf")
            format.color = std::max(value, 0);
        else if (word == "cb" || word == "highlight")
            format.background = std::max(value, 0);
        else if (word == "ql")
            paragraph.alignment = Alignment::Left;
        else if (word == "qc")
            paragraph.alignment = Alignment::Center;
        else if (word == "qr")
            paragraph.alignment = Alignment::Right;
        else if (word == "qj")
            paragraph.alignment = Alignment::Justify;
        else if (word == "li")
            paragraph.leftIndent = std::clamp(value, -31680, 31680);
        else if (word == "ri")
            paragraph.rightIndent = std::clamp(value, -31680, 31680);
        else if (word == "fi")
            paragraph.firstIndent = std::clamp(value, -31680, 31680);
        else {
            // The words left over are looked up as symbols; one that is not found changes nothing.
            for (const Symbol& symbol : kSymbols) {
                if (symbol.word == word) {
                    appendText(std::u16string_view(&symbol.character, 1));
                    break;
                }
            }
        }
    }
}

} // namespace

// The result holds its own copies of all text, so the bytes need to last only for the call.
std::optional<Document> read(std::string_view bytes)
{
    return Reader(bytes).run();
}

} // namespace rtf
