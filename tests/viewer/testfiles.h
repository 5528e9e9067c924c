// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>

#include <string>
#include <string_view>

// A temporary folder that test files are written into.
class TestFiles {
public:
    // Writes `bytes` to a file called `name` in the folder and gives its path.
    std::string write(const std::string& name, std::string_view bytes);
    std::string pathOf(const std::string& name) const;

private:
    QTemporaryDir m_dir;
};
