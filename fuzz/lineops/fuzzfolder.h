// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fuzzcheck.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace lineopsfuzz {

// A folder of its own for a run's files, gone when the run ends; in memory
// where the machine has such a folder, since the runs on disk make many
// small files and wait for each to be synced.
class Folder {
public:
    explicit Folder(const char* prefix)
    {
        const std::filesystem::path inMemory = "/dev/shm";
        const std::filesystem::path parent =
            std::filesystem::is_directory(inMemory) ? inMemory : std::filesystem::temp_directory_path();
        std::string name = (parent / (std::string(prefix) + "-XXXXXX")).string();
        require(mkdtemp(name.data()) != nullptr, "a temporary folder is made");
        m_path = name;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& name, std::string_view bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace lineopsfuzz
