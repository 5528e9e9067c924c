// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/settings.h"

#include <cctype>
#include <clocale>
#include <langinfo.h>

namespace lineops {

std::string icuLocaleFromPosix(const std::string& posixLocale)
{
    // Cut before the comparison, so "C.UTF-8" also becomes "root", and "de_DE.UTF-8@euro" becomes
    // "de_DE".
    std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "root";
    return name;
}

bool isUtf8Charset(const std::string& charset)
{
    std::string folded;
    for (const char c : charset) {
        if (c != '-' && c != '_')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded == "utf8";
}

TextSettings textSettingsFromEnvironment()
{
    // Must come before the queries below, as a program starts in the "C" locale. It changes the
    // locale of the whole process.
    std::setlocale(LC_ALL, "");
    TextSettings settings;
    const char* collate = std::setlocale(LC_COLLATE, nullptr);
    settings.icuLocale = icuLocaleFromPosix(collate != nullptr ? collate : "");
    const char* codeset = ::nl_langinfo(CODESET);
    settings.charset = codeset != nullptr && *codeset != '\0' ? codeset : "UTF-8";
    return settings;
}

} // namespace lineops
