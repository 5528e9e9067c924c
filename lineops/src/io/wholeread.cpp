// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/wholeread.h"

#include "lineops/errors.h"

#include <cerrno>

namespace lineops::detail {

bool sameVersion(const struct stat& a, const struct stat& b)
{
    // Nanoseconds count too, so a same-size rewrite within one second is still noticed where the
    // file's timestamps differ that finely.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool changedSince(const struct stat& before, int file, const std::string& name)
{
    struct stat now {};
    if (::fstat(file, &now) != 0)
        throwOpenError(name, errno);
    return !sameVersion(before, now);
}

void throwChangedWhileRead(const std::string& name)
{
    throwOpenError(name, std::string("The file changed while it was read"));
}

void checkUnchangedSinceOpened(const OpenSource& source, const std::string& name)
{
    if (!source.stream && changedSince(source.opened, source.file.get(), name))
        throwChangedWhileRead(name);
}

const struct stat& WholeRead::begin()
{
    ++m_attempts;
    if (::fstat(m_file, &m_before) != 0)
        throwOpenError(m_name, errno);
    // Moved back only after the look above, so that a change during the move already counts; a
    // stream stays where it stands.
    if (m_start == Start::Rewound && S_ISREG(m_before.st_mode))
        rewind(m_file, m_name);
    return m_before;
}

bool WholeRead::changed()
{
    // `m_before` comes from the latest begin(), so each attempt is judged against its own start.
    if (!S_ISREG(m_before.st_mode) || !changedSince(m_before, m_file, m_name))
        return false;
    // With four attempts, changes during reads 1 to 3 return true; one during read 4 throws.
    if (m_attempts >= kReadAttempts)
        throwChangedWhileRead(m_name);
    return true;
}

} // namespace lineops::detail
