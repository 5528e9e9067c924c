// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"

#include <string>
#include <sys/stat.h>

// Whether a file is still what it was: a regular file that changed while it
// was read gave parts of two contents.
namespace lineops::detail {

// Whether two looks at a file saw the same content: same size, same time
// of the last change.
bool sameVersion(const struct stat& a, const struct stat& b);

// How many times a regular file that changes while it is read is read
// from its start, by a way that can, before it fails.
inline constexpr int kReadAttempts = 4;

// Whether the regular file `file`, seen as `before`, is no longer the same
// (sameVersion); throws EFOpenError naming `name` when it cannot be looked at.
bool changedSince(const struct stat& before, int file, const std::string& name);

// Throws EFOpenError: the source or list `name` changed while it was read,
// so that what was read may be of two contents.
[[noreturn]] void throwChangedWhileRead(const std::string& name);

// Throws that error where the regular file of `source` changed since it was
// opened; a stream is read once as it comes.
void checkUnchangedSinceOpened(const OpenSource& source, const std::string& name);

// A source read whole by a way that can read it again: a regular file that
// changed while it was read is read again from its start, kReadAttempts
// times in all at most, then refused as throwChangedWhileRead says. Anything
// else (a stream) is read once, from where it stands. Each read goes so:
//
//     for (WholeRead read(file, name, WholeRead::Start::Rewound);;) {
//         const struct stat& before = read.begin();
//         ... read the file through ...
//         if (read.changed())
//             continue;
//         return what was read;
//     }
class WholeRead {
public:
    // How a read finds the file's start: the file is moved back there
    // (its reads go on from where it stands), or its reads are by position.
    enum class Start { Rewound, ByPosition };

    WholeRead(int file, const std::string& name, Start start) noexcept : m_file(file), m_name(name), m_start(start) {}

    // Begins the next read: looks at the file, as it is before the read,
    // and moves a regular file read from where it stands back to its start.
    // Throws EFOpenError.
    const struct stat& begin();
    // Whether what was read since begin() is to be read again, since the
    // regular file changed meanwhile; throws EFOpenError ("The file changed
    // while it was read") where that read was its last attempt.
    bool changed();

private:
    int m_file;
    const std::string& m_name;
    Start m_start;
    int m_attempts = 0;
    struct stat m_before {};
};

} // namespace lineops::detail
