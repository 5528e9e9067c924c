// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace bench {

// How the letters of a word are cased when it is written out.
enum class CaseStyle { Lower, Capital, Upper, InverseCapital };

// The style a case-swapped copy takes: every letter's case turned over.
CaseStyle swapped(CaseStyle style);

// Appends a lower-case word in the given style. Besides ASCII this knows the
// accented letters the corpora use (é, ü, ø, ñ, š, ł and the like); ß keeps
// its one form, as it does under simple case mapping.
void appendCased(std::string& out, std::string_view lowerWord, CaseStyle style);

// Appends the text with every letter it knows in upper case.
void appendUpper(std::string& out, std::string_view text);

// Replaces the content of folded with the text in lower case, for counting
// distinct lines the way a case-insensitive comparison roughly sees them.
void foldCase(std::string_view text, std::string& folded);

} // namespace bench
