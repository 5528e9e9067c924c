// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtf {

enum class Alignment { Left, Center, Right, Justify };

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool automatic = true; // the table's empty entry: the default colour
};

struct Font {
    std::string name;
    int charset = 0;
};

// Character formatting; colours index the colour table, 0 meaning the default.
struct CharFormat {
    int font = -1;
    int halfPoints = 24;
    int color = 0;
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    bool operator==(const CharFormat&) const = default;
};

struct Run {
    std::u16string text; // U+2028 is a line break inside the paragraph
    CharFormat format;
};

// Indents in twips (1/1440 inch).
struct Paragraph {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    std::vector<Run> runs;
};

// A rich-text document read from RTF: the paragraphs in order (the last one
// holds what follows the final paragraph break, often nothing) with the
// font and colour tables their formats refer to.
struct Document {
    std::map<int, Font> fonts;
    std::vector<Color> colors;
    std::vector<Paragraph> paragraphs;
};

// Reads RTF. Gives nothing when the bytes are not an RTF document (they do
// not begin with "{\rtf" and a version) or nest groups deeper than the reader
// takes. Anything else is read as well as it goes: unknown control words are
// ignored, groups left open close at the end, destinations that hold no
// visible text (pictures, objects, document information, style sheets, "\*"
// destinations, "\bin" data) are skipped.
std::optional<Document> read(std::string_view bytes);

// The deepest group nesting read accepts.
inline constexpr int kMaxNesting = 200;

} // namespace rtf
