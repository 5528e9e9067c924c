// SPDX-License-Identifier: GPL-3.0-or-later
#include "lineops/errors.h"

#include <unicode/utf8.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace lineops {

// Turns errno values and I/O codes into exceptions and builds the message texts that go with them.
// A code first becomes a short text; the overloads that take a place add where the failure
// happened and the system's reason. File and folder names pass through nameForMessage, which makes
// them full paths unless set otherwise and then escapes characters that would not show. That
// setting is the only state the functions share, and it is atomic, so it can change while other
// threads build messages.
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

// ENOENT becomes InvalidFilename here, not FileNotFound. An errno without an iocode keeps its own
// number, so code() can hold either an iocode value or a raw errno.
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
    // The plain mapping supplies both the code and the first sentence; only the text grows. ENOSPC
    // gives "Disk full", then `where`, then the system's reason.
    const EInOutError coded = inOutErrorFromErrno(errnum);
    return EInOutError(coded.code(), writeFailureMessage(coded.what(), where, errnum));
}

ETemporaryFileError temporaryFileError(int errnum)
{
    return ETemporaryFileError(inOutErrorFromErrno(errnum).what());
}

ETemporaryFileError temporaryFileError(int errnum, const std::string& where)
{
    return ETemporaryFileError(inOutErrorFromErrno(errnum, where).what());
}

ETemporaryFileError damagedTemporaryFile()
{
    return ETemporaryFileError(inOutMessage(iocode::ReadBeyondEnd));
}

std::string cannotWriteFile(const std::string& name)
{
    // An empty name stands for the standard output, which has no path to show.
    if (name.empty())
        return "Cannot write to the standard output";
    return "Cannot write file \"" + nameForMessage(name) + "\"";
}

std::string cannotWriteTemporary(const std::string& folder)
{
    return "Cannot write a temporary file in \"" + nameForMessage(folder) + "\"";
}

std::string writeFailureMessage(const std::string& first, const std::string& where, int errnum)
{
    const std::string reason = systemErrorText(errnum);
    // The reason is dropped when it would only repeat `first`, as for EFBIG, whose first sentence
    // already is the system's text.
    return first + ". " + where + (reason == first ? "" : ". " + reason);
}

std::string withFullStop(std::string message)
{
    // Bytes up to '.' in value, among them '!', ')' and a closing double quote, get no full stop
    // after them. The cast keeps the bytes of non-ASCII UTF-8 letters above '.' where char is
    // signed.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

namespace {

std::string currentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE means that the buffer is too small, so it grows from 4096 to 8192 bytes and
        // on; any other failure gives an empty string.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

// Works on the text alone: symbolic links are not followed and the file need not exist, so
// "/a/./b/../c" gives "/a/c". The result is empty when the name is empty or the current folder
// cannot be told.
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

    // These are views into `path`, which must stay unchanged until the result is built.
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped: "/../a" gives "/a".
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
    // One test for both cases keeps the root a single slash, while a longer name that ended in a
    // slash keeps it.
    if (result.empty() || path.back() == '/')
        result += '/';
    return result;
}

namespace {

// Relaxed access is enough, since the value guards no other data.
std::atomic<NamesInMessages> g_namesInMessages{NamesInMessages::FullPath};

// Characters that do not show themselves: controls, separators that begin a
// line, and the marks that reorder the text around them.
bool hidden(UChar32 c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// One byte inside $'...', as GNU's shell quoting writes it.
void appendEscaped(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
    }
    // Always three octal digits, so that a digit after the escape cannot be read as part of it:
    // 0x1B gives \033.
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

// Switches between '...' for visible stretches and $'...' for hidden ones, so a newline between a
// and b gives 'a'$'\n''b'.
std::string quotedForMessage(std::string_view name)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    // The stretches of the name, each shown as it is or escaped.
    std::string out;
    bool anyHidden = false;
    bool inEscapes = false;
    bool inQuotes = false;
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // Moves `at` past the character and makes `c` negative for malformed UTF-8, whose bytes
        // are then escaped too.
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || hidden(c)) {
            anyHidden = true;
            if (inQuotes)
                out += '\'';
            if (!inEscapes)
                out += "$'";
            inQuotes = false;
            inEscapes = true;
            // A hidden character can take several bytes, each escaped by itself: U+200E becomes
            // \342\200\216.
            for (std::int32_t i = start; i < at; ++i)
                appendEscaped(out, bytes[i]);
            continue;
        }
        if (inEscapes)
            out += '\'';
        if (!inQuotes)
            out += '\'';
        inEscapes = false;
        inQuotes = true;
        // Closes the quotes, adds an escaped quote and opens them again, so inQuotes stays true.
        if (c == '\'')
            out += "'\\''";
        else
            out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    // Without hidden characters the name goes out untouched, even if it holds spaces or quotes.
    if (!anyHidden)
        return std::string(name);
    // Something was hidden, so exactly one stretch is still open, and the same quote closes either
    // kind.
    out += '\'';
    return out;
}

void setNamesInMessages(NamesInMessages names) noexcept
{
    g_namesInMessages.store(names, std::memory_order_relaxed);
}

std::string nameForMessage(const std::string& name)
{
    if (g_namesInMessages.load(std::memory_order_relaxed) == NamesInMessages::AsGiven)
        return quotedForMessage(name);
    return quotedForMessage(fullPathForMessage(name));
}

std::string systemErrorText(int errnum)
{
    std::string text = std::strerror(errnum);
    // Callers put their own ". " after this text, so closing spaces, full stops and control bytes
    // go. Bytes from 0x80 up stay, which leaves translated UTF-8 text whole.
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
    throw EFOpenError("Cannot open file \"" + nameForMessage(name) + "\". " + reason);
}

void throwOpenError(const std::string& name, int errnum)
{
    throwOpenError(name, systemErrorText(errnum));
}

void throwCreateError(const std::string& name, int errnum)
{
    throw EFCreateError("Cannot create file \"" + nameForMessage(name) + "\". " + systemErrorText(errnum));
}

void throwTemporaryCreateError(const std::string& folder, int errnum)
{
    throw EFCreateError("Cannot create a temporary file in \"" + nameForMessage(folder) + "\". " +
                        systemErrorText(errnum));
}

void throwCreateError(const std::string& name, int errnum, const std::string& more)
{
    throw EFCreateError("Cannot create file \"" + nameForMessage(name) + "\". " + systemErrorText(errnum) + ". " +
                        more);
}

} // namespace lineops
