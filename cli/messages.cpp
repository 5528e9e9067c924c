// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include "lineops/errors.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace brimselcli {

namespace {

constexpr const char* kDomain = "brimsel-cli";

// The library's fixed texts, whole messages or the reasons inside one.
constexpr const char* kFixedTexts[] = {
    N_("Out of memory"),
    N_("Stream write error"),
    N_("Disk full"),
    N_("File not found"),
    N_("Invalid filename"),
    N_("Too many open files"),
    N_("File access denied"),
    N_("Read beyond end of file"),
    N_("Invalid numeric input"),
    N_("Cannot write to the standard output"),
    N_("Choose an output in a folder you may write to"),
    N_("Not a regular file"),
    N_("A UTF-16 source can only be worked alone"),
    N_("The gzip data is cut short"),
    N_("The zstd data is cut short"),
    N_("The xz data is cut short"),
    // Options an operation does not have, which the program tells as wrong
    // usage.
    N_("--keep-order applies to dedupe and count"),
    N_("--keep-order cannot be reversed"),
    N_("--by-count applies to count"),
    N_("--repeated applies to dedupe and count"),
    N_("--unique applies to dedupe and count"),
};

// The library's messages that carry a name and then a reason: the text
// before the name, and the format that gives the message again.
struct Shape {
    std::string_view before;
    std::string_view after;
    const char* format;
};
constexpr Shape kShapes[] = {
    {"Cannot open file \"", "\". ", N_("Cannot open file \"%s\". %s")},
    {"Cannot create file \"", "\". ", N_("Cannot create file \"%s\". %s")},
    {"Cannot create a temporary file in \"", "\". ", N_("Cannot create a temporary file in \"%s\". %s")},
};

// The library's messages, or sentences of one, that carry a name alone, the
// same way.
constexpr Shape kNamedShapes[] = {
    {"Cannot write file \"", "\"", N_("Cannot write file \"%s\"")},
    {"Cannot write a temporary file in \"", "\"", N_("Cannot write a temporary file in \"%s\"")},
    {"The folder \"",
     "\" does not allow new files, and the output is written to a new file there first, which then takes its name",
     N_("The folder \"%s\" does not allow new files, and the output is written to a new file there first, which "
        "then takes its name")},
    {"Cannot load the locale \"", "\", although it is installed",
     N_("Cannot load the locale \"%s\", although it is installed")},
    {"the locale \"", "\" is not installed; the C locale is used instead",
     N_("the locale \"%s\" is not installed; the C locale is used instead")},
};

std::string namedText(const std::string& text)
{
    for (const Shape& shape : kNamedShapes) {
        if (text.starts_with(shape.before) && text.ends_with(shape.after) &&
            text.size() >= shape.before.size() + shape.after.size()) {
            const std::string name =
                text.substr(shape.before.size(), text.size() - shape.before.size() - shape.after.size());
            return printed(_(shape.format), name.c_str());
        }
    }
    return text;
}

// A fixed text, or a sentence with a name, in the user's language; any other
// text as it is.
std::string fixedText(const std::string& text)
{
    if (const std::string named = namedText(text); named != text)
        return named;
    for (const char* fixed : kFixedTexts) {
        if (text == fixed)
            return _(fixed);
    }
    constexpr std::string_view kIoError = "I/O error ";
    if (text.starts_with(kIoError) && text.size() > kIoError.size() &&
        text.find_first_not_of("0123456789", kIoError.size()) == std::string::npos)
        return printed(_("I/O error %s"), text.substr(kIoError.size()).c_str());
    return text;
}

// The folder the program runs from, empty where it cannot be told.
std::string programFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

std::string sentences(const std::string& text)
{
    // The library joins its sentences with ". " ("Disk full. Cannot write
    // file "x". No space left on device"): each is translated alone. A text
    // that is not known stays as it is, so that a name cut at a ". " of its
    // own comes out whole again.
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const auto end = text.find(". ", from);
        out += fixedText(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return out;
        out += ". ";
        from = end + 2;
    }
}

} // namespace

void openCatalogue()
{
    const std::string folder = programFolder();
    ::bindtextdomain(kDomain,
                     folder.empty() ? BRIMSEL_LOCALE_FOLDER : (folder + "/" BRIMSEL_LOCALE_FROM_PROGRAM).c_str());
    ::textdomain(kDomain);
}

std::string printed(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string quoted(std::string_view name)
{
    return lineops::quotedForMessage(name);
}

std::string translated(const std::string& message)
{
    for (const Shape& shape : kShapes) {
        const auto after = message.rfind(shape.after);
        if (message.starts_with(shape.before) && after != std::string::npos && after >= shape.before.size()) {
            const std::string name = message.substr(shape.before.size(), after - shape.before.size());
            const std::string reason = sentences(message.substr(after + shape.after.size()));
            return printed(_(shape.format), name.c_str(), reason.c_str());
        }
    }
    return sentences(message);
}

} // namespace brimselcli
