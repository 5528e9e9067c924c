// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection/listparts.h"

#include "io/varint.h"
#include "lineops/errors.h"

#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lineops::detail {

namespace {

// Each part fills a buffer of this size before it is written: with the
// most parts, a list's buffers take 4 MiB.
constexpr std::size_t kWaitingBytes = std::size_t(16) << 10;

// Parts are told by a hash of their own seed, so that the identity set's
// slots, chosen by the plain hash, stay spread within each part.
constexpr std::uint64_t kPartSeed = 0x6c697374;

} // namespace

PartFiles::PartFiles(unsigned parts, const std::string& folder) : m_file(parts, folder, kWaitingBytes) {}

void PartFiles::add(unsigned part, std::string_view identity)
{
    m_file.add(part, [&](std::string& waiting) {
        appendVarint(waiting, identity.size());
        waiting.append(identity);
    });
}

std::string_view PartFiles::nextRecord(std::string_view& chunk)
{
    std::uint64_t length = 0;
    std::size_t at = 0;
    // A chunk holds whole records: one cut short was damaged on disk.
    if (!takeVarint(chunk, at, length) || length > chunk.size() - at)
        throw damagedTemporaryFile();
    const std::string_view record = chunk.substr(at, static_cast<std::size_t>(length));
    chunk.remove_prefix(at + static_cast<std::size_t>(length));
    return record;
}

ListParts::ListParts(unsigned parts, const std::string& folder) : m_parts(parts), m_folder(folder)
{
    if (parts == 0 || parts > kMostParts)
        throw Error("The lists cannot be parted so.");
}

unsigned ListParts::partOf(std::string_view identity) const noexcept
{
    return static_cast<unsigned>(XXH3_64bits_withSeed(identity.data(), identity.size(), kPartSeed) % m_parts);
}

void ListParts::subtract(std::string_view identity)
{
    if (!m_subtracted)
        m_subtracted.emplace(m_parts, m_folder);
    m_subtracted->add(partOf(identity), identity);
}

void ListParts::beginCommon()
{
    m_common.emplace_back(m_parts, m_folder);
}

void ListParts::common(std::string_view identity)
{
    m_common.back().add(partOf(identity), identity);
}

void ListParts::flush()
{
    if (m_subtracted)
        m_subtracted->flush();
    for (PartFiles& list : m_common)
        list.flush();
}

ListParts::Part ListParts::load(unsigned part) const
{
    Part loaded;
    if (m_subtracted) {
        loaded.m_subtracted.emplace();
        m_subtracted->forEach(part, [&](std::string_view identity) { loaded.m_subtracted->add(identity); });
        loaded.m_subtracted->settle();
    }
    // The identities of the first list, then of each next those the ones
    // before have.
    for (const PartFiles& list : m_common) {
        IdentitySet common;
        list.forEach(part, [&](std::string_view identity) {
            if (!loaded.m_common || loaded.m_common->contains(identity))
                common.add(identity);
        });
        common.settle();
        loaded.m_common = std::move(common);
    }
    return loaded;
}

std::uint64_t ListParts::bytes() const noexcept
{
    std::uint64_t total = m_subtracted ? m_subtracted->bytes() : 0;
    for (const PartFiles& list : m_common)
        total += list.bytes();
    return total;
}

} // namespace lineops::detail
