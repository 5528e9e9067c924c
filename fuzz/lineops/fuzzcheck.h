// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lineops/collation.h"
#include "lineops/outputname.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// What the line-operation fuzz entries share: a failed expectation stops the
// run as a crash, so both libFuzzer and the corpus replay see it; and the
// first input byte picks the machine's text settings, so that one corpus
// covers UTF-8, single-byte and double-byte charsets.
namespace lineopsfuzz {

inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "expectation failed: %s\n", what);
        std::abort();
    }
}

struct Machine {
    const char* icuLocale;
    const char* charset;
};

inline constexpr std::array kMachines{
    Machine{"en_US", "UTF-8"},      Machine{"root", "UTF-8"},         Machine{"tr_TR", "UTF-8"},
    Machine{"de_DE", "ISO-8859-1"}, Machine{"sv_SE", "windows-1252"}, Machine{"ja_JP", "Shift_JIS"},
    Machine{"zh_CN", "GBK"},        Machine{"el_GR", "ISO-8859-7"},
};

// The collation of machine `selector` (taken modulo the count); made once.
inline lineops::LineCollation& collationFor(unsigned char selector)
{
    static const auto collations = [] {
        std::array<lineops::LineCollation*, kMachines.size()> made{};
        for (std::size_t i = 0; i < kMachines.size(); ++i)
            made[i] = new lineops::LineCollation(lineops::TextSettings{kMachines[i].icuLocale, kMachines[i].charset});
        return made;
    }();
    return *collations[selector % kMachines.size()];
}

inline const lineops::LeadBytes& leadBytesFor(unsigned char selector)
{
    static const auto leadBytes = [] {
        std::array<lineops::LeadBytes, kMachines.size()> made{};
        for (std::size_t i = 0; i < kMachines.size(); ++i)
            made[i] = lineops::leadBytesOf(kMachines[i].charset);
        return made;
    }();
    return leadBytes[selector % kMachines.size()];
}

// Splits fuzzer input into the selector byte and the rest.
inline std::string_view restOf(const unsigned char* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
}

} // namespace lineopsfuzz
