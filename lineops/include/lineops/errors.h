// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lineops {

// Every error the line operations throw is one of these kinds; what() is the
// text the user sees, before the error display adds its full stop. The one
// exception from outside is std::bad_alloc (and std::length_error) of a
// standard container, which the operations (operations.h) report as
// EOutOfMemory; a caller of the smaller parts (a SortedLineList, the text a
// viewer shows) may meet it as it is. A cancel is an error too (ECancelled),
// kept apart by catching it first.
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

// An I/O failure of Count Dupes' output, with its numeric code; the message
// follows from the code (see inOutMessage), then where and why where a
// write failed (inOutErrorFromErrno).
class EInOutError : public Error {
public:
    // The message from the table of known codes (see inOutMessage).
    explicit EInOutError(int code);
    EInOutError(int code, const std::string& message);
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A temporary file of the work (runs, buckets, copies) that could not be
// written or read back, for every operation: the failure in the words of the
// I/O codes ("Disk full", "I/O error 5", "Read beyond end of file"), then,
// where a write failed, the folder and the system's reason.
class ETemporaryFileError : public Error {
public:
    using Error::Error;
};

// The operation stopped because it was asked to; nothing was written. Every
// catch that also takes Error catches this first, so that a cancel is told
// as one and never shown as a failure.
class ECancelled : public Error {
public:
    ECancelled() : Error("Cancelled") {}
};

// A check of the program's own reckoning failed (a part of the output took
// other bytes than were counted for it, a set was asked before it was
// filled): a fault of the program, never of the input or the system. The work stops before the output is replaced;
// the message says which check.
class EInternalError : public Error {
public:
    using Error::Error;
};

// Options the operation does not have: an order it lacks (first occurrences
// for Sort Only, counts to order by for any but Count Dupes, first
// occurrences reversed) or repeated or unique lines for Sort Only. The
// message names the option as the command line spells it, the one place
// where such options meet a command; the window offers each command only
// what it has.
class EOptionMisfit : public Error {
public:
    using Error::Error;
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

// The failure of a temporary file's write (where `where` is its
// cannotWriteTemporary) or read back (no `where`) with this errno, in the
// same words as inOutErrorFromErrno's.
ETemporaryFileError temporaryFileError(int errnum);
ETemporaryFileError temporaryFileError(int errnum, const std::string& where);
// A temporary file that does not read back as it was written (damaged on
// disk): "Read beyond end of file".
ETemporaryFileError damagedTemporaryFile();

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
