// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/errors.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace lineops {

// Turns error numbers into exceptions and message text for file failures. An errno becomes a coded
// EInOutError, or goes through systemErrorText into the message of an open or create exception,
// where the file's name appears as a full path. Error numbers arrive as parameters, so the getcwd
// call made while a path is built can change errno without altering the reported cause.
EInOutError::EInOutError(int code) : Error(inOutMessage(code)), m_code(code) {}

EInOutError::EInOutError(int code, const std::string& message) : Error(message), m_code(code) {}

std::string inOutMessage(int code)
{
    switch (code) {
    case iocode::FileNotFound: return "File not found";
    case iocode::InvalidFilename: return "Invalid filename";
    case iocode::TooManyOpenFiles: return "Too many open files";
    case iocode::AccessDenied: return "File access denied";
    case iocode::ReadBeyondEnd: return "Read beyond end of file";
    case iocode::DiskFull: return "Disk full";
    case iocode::InvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

// The resulting code is an iocode value for the listed cases but the errno itself for EFBIG and
// anything unlisted, so code() can hold either kind.
EInOutError inOutErrorFromErrno(int errnum)
{
    switch (errnum) {
    case ENOENT:
    case ENOTDIR: return EInOutError(iocode::InvalidFilename);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return EInOutError(iocode::AccessDenied);
    case EMFILE:
    case ENFILE: return EInOutError(iocode::TooManyOpenFiles);
    case ENOSPC:
    case EDQUOT: return EInOutError(iocode::DiskFull);
    // A file that outgrows the process's limit (ulimit -f) on a disk
    // that has room.
    case EFBIG: return EInOutError(errnum, systemErrorText(EFBIG));
    default: return EInOutError(errnum, "I/O error " + std::to_string(errnum));
    }
}

EInOutError inOutErrorFromErrno(int errnum, const std::string& where)
{
    // The short form picks both the code and the first sentence; only the text is then extended.
    const EInOutError coded = inOutErrorFromErrno(errnum);
    return EInOutError(coded.code(), writeFailureMessage(coded.what(), where, errnum));
}

std::string cannotWriteFile(const std::string& name)
{
    if (name.empty())
        return "Cannot write to the standard output";
    return "Cannot write file \"" + fullPathForMessage(name) + "\"";
}

std::string cannotWriteTemporary(const std::string& folder)
{
    return "Cannot write a temporary file in \"" + fullPathForMessage(folder) + "\"";
}

std::string writeFailureMessage(const std::string& first, const std::string& where, int errnum)
{
    const std::string reason = systemErrorText(errnum);
    // The reason is left out when it would repeat the first sentence. EFBIG is such a case, as its
    // first sentence is already the system's text.
    return first + ". " + where + (reason == first ? "" : ". " + reason);
}

std::string withFullStop(std::string message)
{
    // Characters up to '.' in ASCII, such as a closing quote, ')' or '!', end a message as they
    // are; letters and digits get a full stop. The unsigned cast makes the bytes of non-ASCII
    // letters count as large too.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

namespace {

std::string currentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means the buffer was too small; any other failure gives an empty string.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

// Works on the text alone, so the file need not exist and links are not resolved. In /srv/data,
// "../b/./c" becomes "/srv/b/c".
std::string fullPathForMessage(const std::string& name)
{
    if (name.empty())
        return {};
    std::string path = name;
    if (path.front() != '/') {
        const std::string folder = currentFolder();
        if (folder.empty())
            return {};
        path = folder + "/" + path;
    }

    // These views point into `path`, which must stay unchanged until the result is built.
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Without the npos test, slash + 1 would wrap to 0 and the last part would be read
        // forever.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // At the root, ".." has nothing to remove and is dropped.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    std::string result;
    for (const auto part : parts) {
        result += '/';
        result += part;
    }
    // The root itself leaves no parts and becomes "/"; a trailing slash in the name is kept.
    if (result.empty() || path.back() == '/')
        result += '/';
    return result;
}

std::string systemErrorText(int errnum)
{
    std::string text = std::strerror(errnum);
    // Trailing spaces, stops and control characters go, so that callers can add their own ". "
    // after the text.
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        if (last != ' ' && last != '.' && last >= 0x20 && last != 0x7F)
            break;
        text.pop_back();
    }
    return text;
}

void throwOpenError(const std::string& name, const std::string& reason)
{
    throw EFOpenError("Cannot open file \"" + fullPathForMessage(name) + "\". " + reason);
}

void throwOpenError(const std::string& name, int errnum)
{
    throwOpenError(name, systemErrorText(errnum));
}

void throwCreateError(const std::string& name, int errnum)
{
    throw EFCreateError("Cannot create file \"" + fullPathForMessage(name) + "\". " + systemErrorText(errnum));
}

void throwTemporaryCreateError(const std::string& folder, int errnum)
{
    throw EFCreateError("Cannot create a temporary file in \"" + fullPathForMessage(folder) + "\". " +
                        systemErrorText(errnum));
}

void throwCreateError(const std::string& name, int errnum, const std::string& more)
{
    throw EFCreateError("Cannot create file \"" + fullPathForMessage(name) + "\". " + systemErrorText(errnum) + ". " +
                        more);
}

} // namespace lineops
