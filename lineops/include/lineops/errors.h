// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lineops {

// Every failure of the line operations is one of these; what() is the text the
// user sees, before the error display adds its full stop.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file "<full path>". <system text>"
class EFOpenError : public Error {
public:
    using Error::Error;
};

// "Cannot create file "<full path>". <system text>"
class EFCreateError : public Error {
public:
    using Error::Error;
};

// "Stream write error": the output took fewer bytes than it was given. The
// message goes on with what could not be written and the system's reason
// (see writeFailureMessage).
class EWriteError : public Error {
public:
    EWriteError() : Error("Stream write error") {}
    explicit EWriteError(const std::string& message) : Error(message) {}
};

// "Out of memory": the source, its lines or the output did not fit.
class EOutOfMemory : public Error {
public:
    EOutOfMemory() : Error("Out of memory") {}
};

// A limit that no amount of memory lifts, named in the message: how long a
// line may be where lengths are kept in 32 bits, or decoded through a
// library that counts in them. Never a reason to try the work another way.
class ELineTooLong : public Error {
public:
    using Error::Error;
};

// An I/O failure of the counting writer, with its numeric code; the message
// follows from the code (see inOutMessage) and names no file.
class EInOutError : public Error {
public:
    // The message from the table of known codes (see inOutMessage).
    explicit EInOutError(int code);
    EInOutError(int code, const std::string& message);
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The codes EInOutError carries besides plain errno values.
namespace iocode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int NoStandardOutput = 105;
inline constexpr int InvalidNumericInput = 106;
} // namespace iocode

// The text for an I/O code: "File not found", ..., or "I/O error <code>".
std::string inOutMessage(int code);

// The failure of a create, write or close with this errno: the errnos users
// know by a code get it (ENOENT -> 3, EACCES -> 5, ENOSPC -> 101, ...); any
// other shows as "I/O error <errno>", even where its number is also a code.
EInOutError inOutErrorFromErrno(int errnum);

// The same for a failed write of the file that `where` names (as
// cannotWriteFile or cannotWriteTemporary say it): the coded text, then
// where, then the system's reason, as writeFailureMessage joins them.
EInOutError inOutErrorFromErrno(int errnum, const std::string& where);

// "Cannot write file "<full path>"", or for an empty name "Cannot write to
// the standard output".
std::string cannotWriteFile(const std::string& name);
// "Cannot write a temporary file in "<full path of the folder>"".
std::string cannotWriteTemporary(const std::string& folder);

// "<first>. <where>. <system text>": a write error's own words first
// ("Stream write error", "Disk full"), then what could not be written and
// why; the system's text is left out where it is the first words already.
std::string writeFailureMessage(const std::string& first, const std::string& where, int errnum);

// The error display's rule: a message whose last byte is above '.' gets a
// full stop; an empty message stays empty.
std::string withFullStop(std::string message);

// The file name as the file messages show it: made absolute against the
// current folder, "." and ".." folded away; empty for an empty name.
std::string fullPathForMessage(const std::string& name);

// A name (of a file, a locale, an operand) as a message shows it: unchanged
// where every character shows itself; otherwise in the shell's quoting, as
// GNU tools show such names ('no'$'\033''[31m'), so that no byte of it can
// move the cursor, colour a terminal, begin a line of its own or reorder the
// text around it, and the name can be typed back. Escaped are the C0 and C1
// controls, DEL, bytes that are no UTF-8, the line and paragraph separators
// and the marks that change the direction of text.
std::string quotedForMessage(std::string_view name);

// How the messages of the file errors name a file: made absolute against the
// current folder (what the window shows), or as the caller gave it (what a
// shell user typed). One choice for the whole process, made before any work.
enum class NamesInMessages { FullPath, AsGiven };
void setNamesInMessages(NamesInMessages names) noexcept;

// The name as the file messages show it: as setNamesInMessages chose, then
// quoted as quotedForMessage quotes it.
std::string nameForMessage(const std::string& name);

// strerror(errnum) without trailing spaces, control characters and full stops.
std::string systemErrorText(int errnum);

[[noreturn]] void throwOpenError(const std::string& name, int errnum);
[[noreturn]] void throwCreateError(const std::string& name, int errnum);
// "Cannot create a temporary file in "<full path of the folder>". <system text>"
[[noreturn]] void throwTemporaryCreateError(const std::string& folder, int errnum);
// The create error, with sentences of its own after the system's text.
[[noreturn]] void throwCreateError(const std::string& name, int errnum, const std::string& more);

// For failures that are not an errno, such as a source that is no regular file.
[[noreturn]] void throwOpenError(const std::string& name, const std::string& reason);

} // namespace lineops
