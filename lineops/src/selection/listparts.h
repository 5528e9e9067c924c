// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "io/partedfile.h"
#include "selection/identityset.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lineops::detail {

// Identities parted by a hash into parts of one file on disk, each as
// its length and its bytes.
class PartFiles {
public:
    PartFiles(unsigned parts, const std::string& folder);

    void add(unsigned part, std::string_view identity);
    // Writes what waits in memory, once every identity is added.
    void flush() { m_file.flush(); }
    // Calls fn(identity) for every identity of `part`, in the order added.
    template <typename Fn>
    void forEach(unsigned part, Fn&& fn) const
    {
        m_file.forEachChunk(part, [&](std::string_view chunk) {
            while (!chunk.empty())
                fn(nextRecord(chunk));
        });
    }
    std::uint64_t bytes() const noexcept { return m_file.bytes(); }

private:
    // The record at the start of `chunk`, which is moved past it.
    static std::string_view nextRecord(std::string_view& chunk);

    PartedFile m_file;
};

// The identities of lists that outgrow their share of memory, parted by
// their hash into files on disk, so that the identities of one part fit
// in memory alone: an output is then sorted out part by part, each line
// asked of the part its identity's hash names.
class ListParts {
public:
    // The most parts: each line of the output is routed by one byte.
    static constexpr unsigned kMostParts = 256;

    ListParts(unsigned parts, const std::string& folder);

    unsigned parts() const noexcept { return m_parts; }
    // The part an identity belongs to.
    unsigned partOf(std::string_view identity) const noexcept;

    // An identity of a list to subtract.
    void subtract(std::string_view identity);
    // Begins the identities of one more list to have in common: a line is
    // kept only when every such list holds it.
    void beginCommon();
    void common(std::string_view identity);
    // Writes what waits in memory, once every identity is added.
    void flush();

    // The identities of one part, read back into memory.
    class Part {
    public:
        // Whether a line of this part, known by `identity`, is kept.
        bool keeps(std::string_view identity) const
        {
            return !(m_subtracted && m_subtracted->contains(identity)) && !(m_common && !m_common->contains(identity));
        }

    private:
        friend class ListParts;
        std::optional<IdentitySet> m_subtracted;
        std::optional<IdentitySet> m_common;
    };
    Part load(unsigned part) const;
    // The bytes on disk.
    std::uint64_t bytes() const noexcept;

private:
    unsigned m_parts;
    std::string m_folder;
    std::optional<PartFiles> m_subtracted;
    std::vector<PartFiles> m_common;
};

} // namespace lineops::detail
