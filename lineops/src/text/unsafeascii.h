// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <unicode/ucol.h>

namespace lineops::detail {

// The ASCII characters after which, or before which, a comparison may not
// start: those that begin a contraction of the locale (the "c" of a Czech
// "ch") or go on one before its last character, the ASCII part of ICU's
// set of unsafe code points. Made from what the locale tailors, since the
// root order has no such ASCII character: ICU's own set enumerates every
// contraction of the root as well (4 ms of a run's start, against some
// microseconds here for most locales). Where the tailoring cannot be told,
// every character is taken as unsafe.
std::array<bool, 128> unsafeAsciiOf(const UCollator* collator);

} // namespace lineops::detail
