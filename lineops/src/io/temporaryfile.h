// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lineops::detail {

// A file without a name in a folder, holding runs or other work in progress; its space is given back
// when it is closed, however the program ends. Created 0600.
// Throws EFCreateError naming the folder when none can be made there.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder);

    int get() const noexcept { return m_file.get(); }
    // Bytes written so far; appends go to the end.
    std::uint64_t size() const noexcept { return m_size; }
    // Appends all of `bytes`: a full folder is ETemporaryFileError "Disk
    // full", naming the folder and the system's reason.
    void append(std::string_view bytes);
    // Reads `size` bytes from `position` into `into`; bytes that are not
    // there (the file was damaged) are ETemporaryFileError "Read beyond end
    // of file".
    void readAt(std::uint64_t position, char* into, std::size_t size) const;

private:
    std::string m_folder;
    FileHandle m_file;
    std::uint64_t m_size = 0;
};

} // namespace lineops::detail
