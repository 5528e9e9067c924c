// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace lineops {

// What the machine decides about text: the ICU collation locale, the
// charset the bytes of a file are decoded from, and whether the collation
// locale is C or POSIX, whose order is by code points (by bytes where lines
// are one only when their bytes are), as scripts that compare sorted files
// expect. Tests build one directly; only the programs derive it from the
// environment.
struct TextSettings {
    std::string icuLocale = "root";
    std::string charset = "UTF-8";
    bool codePointOrder = false;
};

// Calls setlocale(LC_ALL, "") and reads LC_COLLATE and the codeset. A
// locale that the environment names for the characters or the collation
// and that is installed but cannot be loaded (no memory left to map it)
// throws Error; one that is not installed gives the C locale and, in
// `warning` when given, a sentence that says so.
TextSettings textSettingsFromEnvironment(std::string* warning = nullptr);

// "en_US.UTF-8@euro" -> "en_US"; "C", "POSIX" and "" -> "root". A modifier
// that names a script is ICU's script subtag ("sr_RS@latin" ->
// "sr_Latn_RS"), another one a variant ("ca_ES@valencia" ->
// "ca_ES_VALENCIA"); "@euro" is left out.
std::string icuLocaleFromPosix(const std::string& posixLocale);

// True for "C", "POSIX" and "" under any charset ("C.UTF-8"): the
// collation locales that order by code points.
bool isCodePointLocale(const std::string& posixLocale);

// True for UTF-8 under any of its spellings ("UTF-8", "utf8").
bool isUtf8Charset(const std::string& charset);

} // namespace lineops
