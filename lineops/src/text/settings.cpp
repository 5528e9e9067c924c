// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/settings.h"

#include "lineops/errors.h"
#include "lineops/filehandle.h"

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unicode/uloc.h>
#include <unistd.h>
#include <utility>

namespace lineops {

namespace {

// The locale the environment names for a category, as the C library reads
// it: LC_ALL, else the category's own variable, else LANG.
std::string localeNamedFor(const char* category)
{
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

// "de_DE.UTF-8@euro" -> "de_DE.utf8@euro", as the C library also looks a
// locale up: the charset in lower case without punctuation.
std::string withNormalizedCharset(const std::string& name)
{
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return name;
    const auto at = name.find('@', dot);
    const std::string charset = name.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
    std::string normalized;
    bool digitsOnly = true;
    for (const char c : charset) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            digitsOnly = digitsOnly && std::isdigit(static_cast<unsigned char>(c)) != 0;
        }
    }
    if (digitsOnly)
        normalized = "iso" + normalized;
    return name.substr(0, dot + 1) + normalized + (at == std::string::npos ? "" : name.substr(at));
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the locale archive lists `name`: its string table holds the
// names, each ended by a NUL. Only that table is read, a few kilobytes,
// since mapping the whole archive is what may have failed.
bool archiveLists(const std::string& archive, const std::string& name)
{
    const FileHandle file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint32_t head[8] = {};
    if (file.get() < 0 || ::pread(file.get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return false;
    constexpr std::uint32_t kArchiveMagic = 0xde020109;
    const std::uint32_t stringOffset = head[5];
    const std::uint32_t stringUsed = head[6];
    if (head[0] != kArchiveMagic || stringUsed > (16u << 20))
        return false;
    std::string strings(stringUsed, '\0');
    if (::pread(file.get(), strings.data(), strings.size(), stringOffset) != static_cast<ssize_t>(strings.size()))
        return false;
    strings.insert(strings.begin(), '\0');
    return strings.find('\0' + name + '\0') != std::string::npos;
}

// Whether the locale `name` is installed where the C library looks for it:
// the folders of LOCPATH when it is set, else the system's folder of
// locales and its archive.
bool isInstalled(const std::string& name)
{
    if (name == "C" || name == "POSIX")
        return true;
    const std::string spellings[] = {name, withNormalizedCharset(name)};
    if (const char* path = std::getenv("LOCPATH"); path != nullptr && *path != '\0') {
        const std::string folders = path;
        for (std::size_t at = 0; at <= folders.size();) {
            const std::size_t colon = std::min(folders.find(':', at), folders.size());
            for (const std::string& spelling : spellings) {
                if (isFolder(folders.substr(at, colon - at) + "/" + spelling))
                    return true;
            }
            at = colon + 1;
        }
        return false;
    }
    for (const std::string& spelling : spellings) {
        if (isFolder("/usr/lib/locale/" + spelling) || archiveLists("/usr/lib/locale/locale-archive", spelling))
            return true;
    }
    return false;
}

} // namespace

std::string icuLocaleFromPosix(const std::string& posixLocale)
{
    std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "root";
    const auto at = posixLocale.find('@');
    if (at == std::string::npos)
        return name;
    std::string modifier;
    for (const char c : posixLocale.substr(at + 1))
        modifier += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "@euro" names the currency of the monetary category only.
    if (modifier.empty() || modifier == "euro")
        return name;
    // The C library's modifiers that choose a script: ICU has them as the
    // script subtag after the language ("sr_RS@latin" is "sr_Latn_RS"),
    // where its own canonical form of the name would keep them as a variant
    // that the collation ignores. Tatar's İñqilab alphabet is Latin.
    static constexpr std::pair<const char*, const char*> kScripts[] = {
        {"latin", "Latn"},
        {"cyrillic", "Cyrl"},
        {"devanagari", "Deva"},
        {"iqtelif", "Latn"},
    };
    for (const auto& [spelling, script] : kScripts) {
        if (modifier != spelling)
            continue;
        const auto underscore = name.find('_');
        const std::string language = name.substr(0, underscore);
        const std::string rest = underscore == std::string::npos ? "" : name.substr(underscore);
        return language + "_" + script + rest;
    }
    // Any other modifier is a variant of the locale ("ca_ES@valencia" is
    // "ca_ES_VALENCIA"), as ICU spells the POSIX form canonically.
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string posixForm = name + "@" + modifier;
    const int32_t length = uloc_canonicalize(posixForm.c_str(), canonical, sizeof canonical, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
        return name;
    return std::string(canonical, static_cast<std::size_t>(length));
}

bool isCodePointLocale(const std::string& posixLocale)
{
    const std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    return name.empty() || name == "C" || name == "POSIX";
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

TextSettings textSettingsFromEnvironment(std::string* warning)
{
    if (std::setlocale(LC_ALL, "") == nullptr) {
        // Some category's locale could not be had. The two that decide the
        // result are tried alone: one that is installed and still cannot
        // be loaded (the memory to map it ran out) would quietly give
        // another order, so it stops the program; one that is not
        // installed gives C, as the C library's convention is, and a word.
        for (const auto& [category, variable] :
             {std::pair{LC_CTYPE, "LC_CTYPE"}, std::pair{LC_COLLATE, "LC_COLLATE"}}) {
            if (std::setlocale(category, "") != nullptr)
                continue;
            const std::string name = localeNamedFor(variable);
            if (isInstalled(name))
                throw Error("Cannot load the locale \"" + quotedForMessage(name) + "\", although it is installed");
            if (warning != nullptr && warning->empty())
                *warning =
                    "the locale \"" + quotedForMessage(name) + "\" is not installed; the C locale is used instead";
        }
    }
    TextSettings settings;
    const char* collate = std::setlocale(LC_COLLATE, nullptr);
    settings.icuLocale = icuLocaleFromPosix(collate != nullptr ? collate : "");
    settings.codePointOrder = isCodePointLocale(collate != nullptr ? collate : "");
    const char* codeset = ::nl_langinfo(CODESET);
    settings.charset = codeset != nullptr && *codeset != '\0' ? codeset : "UTF-8";
    return settings;
}

} // namespace lineops
