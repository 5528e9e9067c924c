// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace lineops {

// Bytes that start a double-byte character in the locale's charset; empty
// for single-byte sets and UTF-8, which turns the trail-byte test off.
using LeadBytes = std::bitset<256>;

// The lead bytes of the legacy double-byte sets (Shift-JIS, GBK, Big5, UHC
// and their aliases); empty for every other charset.
LeadBytes leadBytesOf(const std::string& charset);

// File-name pieces. Positions are 1-based byte positions, 0 meaning none.
// "/", "\" and ":" end a folder part; the last "." after them starts the extension.
std::size_t lastDelimiter(std::string_view name, std::string_view delimiters, const LeadBytes& leadBytes);
bool isTrailByte(std::string_view name, std::size_t position, const LeadBytes& leadBytes);
std::string fileExtension(std::string_view name, const LeadBytes& leadBytes = {});
std::string withoutExtension(std::string_view name, const LeadBytes& leadBytes = {});
std::string folderPart(std::string_view name, const LeadBytes& leadBytes = {});
std::string namePart(std::string_view name, const LeadBytes& leadBytes = {});

// The source name with "_new" put directly before its extension. Never fails.
std::string ProposeOutputName(std::string_view name, const LeadBytes& leadBytes = {});

// The same for a source whose output is plain text: a compression suffix
// of the file's name (".gz", ".zst", ".xz", in any letter case) goes first,
// so that "words.txt.gz" gives "words_new.txt". Never fails.
std::string ProposeTextOutputName(std::string_view name, const LeadBytes& leadBytes = {});

} // namespace lineops
