// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace lineops {

// What the machine decides about text: the ICU collation locale and the
// charset the bytes of a file are decoded from. Tests build one directly;
// only the programs derive it from the environment.
struct TextSettings {
    std::string icuLocale = "root";
    std::string charset = "UTF-8";
};

// Calls setlocale(LC_ALL, "") and reads LC_COLLATE and the codeset.
TextSettings textSettingsFromEnvironment();

// "en_US.UTF-8@euro" -> "en_US"; "C", "POSIX" and "" -> "root".
std::string icuLocaleFromPosix(const std::string& posixLocale);

// True for UTF-8 under any of its spellings ("UTF-8", "utf8").
bool isUtf8Charset(const std::string& charset);

} // namespace lineops
