// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/outputname.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lineops {

namespace {

// Finds where the folder, name and extension of a file name part, and builds from them the name
// proposed for an output. leadBytesOf() turns a charset name into the set of bytes that start a
// two-byte character; the cutting functions take that set, so that a trail byte equal to a
// delimiter does not split a character. They all rest on lastDelimiter(), whose result counts from
// 1, with 0 for no delimiter.
std::string normalisedCharset(const std::string& charset)
{
    std::string result;
    for (const char c : charset) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

LeadBytes range(unsigned first, unsigned last)
{
    LeadBytes bytes;
    for (unsigned b = first; b <= last; ++b)
        bytes.set(b);
    return bytes;
}

constexpr std::string_view kFolderDelimiters = "/\\:";
constexpr std::string_view kExtensionDelimiters = "./\\:";

} // namespace

LeadBytes leadBytesOf(const std::string& charset)
{
    const std::string name = normalisedCharset(charset);
    static constexpr std::array shiftJis{"shiftjis", "sjis", "cp932", "ms932", "windows31j", "mskanji", "csshiftjis"};
    static constexpr std::array wideRange{"gbk",   "cp936", "ms936", "windows936", "gb2312",
                                          "euccn", "big5",  "cp950", "ms950",      "big5hkscs",
                                          "uhc",   "cp949", "ms949", "windows949", "euckr"};
    // 0xA0 to 0xDF stay out of the set: Shift-JIS has single-byte katakana there, which must not
    // swallow the byte after them.
    if (std::find(shiftJis.begin(), shiftJis.end(), name) != shiftJis.end())
        return range(0x81, 0x9F) | range(0xE0, 0xFC);
    if (std::find(wideRange.begin(), wideRange.end(), name) != wideRange.end())
        return range(0x81, 0xFE);
    // With an empty set every byte stands alone, which also suits UTF-8: no byte of its longer
    // sequences equals an ASCII delimiter.
    return {};
}

// `position` counts from 1. Lead bytes in a row pair up, so an odd run before the byte leaves one
// lead unpaired: 0x83 0x5C is one Shift-JIS character, but in 0x83 0x83 0x5C the backslash stands
// alone.
bool isTrailByte(std::string_view name, std::size_t position, const LeadBytes& leadBytes)
{
    if (position <= 1 || leadBytes.none())
        return false;
    std::size_t leads = 0;
    for (std::size_t p = position - 1; p >= 1 && leadBytes.test(static_cast<unsigned char>(name[p - 1])); --p)
        ++leads;
    return leads % 2 == 1;
}

std::size_t lastDelimiter(std::string_view name, std::string_view delimiters, const LeadBytes& leadBytes)
{
    std::size_t p = name.size();
    while (p > 0) {
        const char byte = name[p - 1];
        if (byte != '\0' && delimiters.find(byte) != std::string_view::npos) {
            if (leadBytes.any() && isTrailByte(name, p, leadBytes)) {
                // Steps over the trail byte and its lead together.
                p = p >= 2 ? p - 2 : 0;
                continue;
            }
            return p;
        }
        --p;
    }
    return 0;
}

std::string fileExtension(std::string_view name, const LeadBytes& leadBytes)
{
    const std::size_t p = lastDelimiter(name, kExtensionDelimiters, leadBytes);
    // A folder delimiter after the last dot means no extension: "a.d/b" has none.
    if (p == 0 || name[p - 1] != '.')
        return {};
    return std::string(name.substr(p - 1));
}

std::string withoutExtension(std::string_view name, const LeadBytes& leadBytes)
{
    const std::size_t p = lastDelimiter(name, kExtensionDelimiters, leadBytes);
    if (p == 0 || name[p - 1] != '.')
        return std::string(name);
    return std::string(name.substr(0, p - 1));
}

std::string folderPart(std::string_view name, const LeadBytes& leadBytes)
{
    return std::string(name.substr(0, lastDelimiter(name, kFolderDelimiters, leadBytes)));
}

std::string namePart(std::string_view name, const LeadBytes& leadBytes)
{
    return std::string(name.substr(lastDelimiter(name, kFolderDelimiters, leadBytes)));
}

std::string ProposeOutputName(std::string_view name, const LeadBytes& leadBytes)
{
    const std::string extension = fileExtension(name, leadBytes);
    const std::string base = withoutExtension(name, leadBytes);
    return folderPart(base, leadBytes) + namePart(base, leadBytes) + "_new" + extension;
}

// A compression suffix is dropped whatever its case: "log.txt.GZ" gives "log_new.txt", while ".gz"
// alone gives "_new.gz".
std::string ProposeTextOutputName(std::string_view name, const LeadBytes& leadBytes)
{
    std::string extension = fileExtension(name, leadBytes);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool compressed = extension == ".gz" || extension == ".zst" || extension == ".xz";
    // A name that is nothing but the suffix keeps it: there is no name to give.
    if (compressed && !namePart(withoutExtension(name, leadBytes), leadBytes).empty())
        return ProposeOutputName(withoutExtension(name, leadBytes), leadBytes);
    return ProposeOutputName(name, leadBytes);
}

} // namespace lineops
