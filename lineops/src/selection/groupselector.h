// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/options.h"
#include "selection/identityset.h"
#include "selection/listparts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lineops::detail {

// How the lists of a selection are read, and what they may take.
struct ListLimits {
    // No line of a list is cut shorter; a longer one (an endless line)
    // fails as out of memory.
    std::uint64_t longestLine = 0;
    // What the decompressor of a compressed list may take.
    std::uint64_t decoderMemory = 0;
    // What the lists' identities may take in memory; beyond it they go to
    // parts on disk in `folder`, each of which should take about
    // `partMemory` once read back.
    std::uint64_t memory = 0;
    std::uint64_t partMemory = 0;
    std::string folder;
    // The workers that read the lists in memory.
    unsigned workers = 1;
};

// Which groups of equal lines an output keeps, as the options' selection
// says: by their count, and by whether the lists to subtract or to have in
// common hold their identity. The lists are read whole when it is made;
// afterwards it is const, and any number of workers may ask it at once.
//
// Lists whose identities outgrow their memory are parted on disk instead
// (listsOnDisk()): the groups are then asked only of their count, and the
// output is sorted out by the parts afterwards, a part at a time.
class GroupSelector {
public:
    GroupSelector() = default;
    // Opens every list once under the source's rules, then reads them.
    // Throws EFOpenError for a list that cannot be opened or read.
    GroupSelector(const OperationOptions& options, LineCollation& collation, const ListLimits& limits);

    // Whether every group is kept: nothing need be asked.
    bool keepsAll() const noexcept { return m_occurrences == Occurrences::Any && !asksIdentity(); }
    // Whether keeps() looks at the identity, which must then be made.
    bool asksIdentity() const noexcept { return m_subtracted.has_value() || m_common.has_value(); }
    // Whether a group of `count` lines of this identity is kept.
    bool keeps(std::string_view identity, std::uint64_t count) const;
    // The same for a group whose first line is `line`: its identity is made
    // in `storage` where asked.
    bool keepsLine(std::string_view line, std::uint64_t count, LineCollation& collation, std::string& storage) const
    {
        return keeps(asksIdentity() ? identityOf(line, collation, storage) : line, count);
    }
    // The same for a merged group of these folded and exact forms.
    bool keepsGroup(std::string_view folded, std::string_view exact, std::uint64_t count) const
    {
        return keeps(m_exact ? exact : folded, count);
    }
    // What a line is known by: its folded form, or its bytes where only
    // equal bytes make equal lines.
    std::string_view identityOf(std::string_view line, LineCollation& collation, std::string& storage) const;
    // Whether a line is known by its bytes (else by its folded form).
    bool byBytes() const noexcept { return m_exact; }
    // The memory the lists' identities take.
    std::uint64_t bytes() const noexcept;
    // The lists' identities parted on disk, where they outgrew their memory;
    // else nullptr.
    const ListParts* listsOnDisk() const noexcept { return m_parts ? &*m_parts : nullptr; }
    // The list whose reading moved them there.
    const std::string& listsOnDiskFrom() const noexcept { return m_partedFrom; }

private:
    class ListReader;

    Occurrences m_occurrences = Occurrences::Any;
    bool m_exact = false;
    std::optional<IdentitySet> m_subtracted;
    std::optional<IdentitySet> m_common;
    std::optional<ListParts> m_parts;
    std::string m_partedFrom;
};

} // namespace lineops::detail
