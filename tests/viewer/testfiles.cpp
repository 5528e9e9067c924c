// SPDX-License-Identifier: GPL-3.0-or-later
#include "testfiles.h"

#include <QFile>

#include <stdexcept>

// Puts test files into the temporary folder byte for byte: write gets its path from pathOf,
// replaces earlier content under the same name, and throws std::runtime_error if opening or
// writing fails.
std::string TestFiles::pathOf(const std::string& name) const
{
    return QFile::encodeName(m_dir.path()).toStdString() + "/" + name;
}

std::string TestFiles::write(const std::string& name, std::string_view bytes)
{
    const std::string path = pathOf(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write test file " + path);
    return path;
}
