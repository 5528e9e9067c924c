// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace bench {

// True when the C library can load the locale.
bool localeAvailable(const std::string& locale);

// Makes en_US.UTF-8 available: when it is missing and this runs as root with
// the locales package present, enables it in /etc/locale.gen and runs
// locale-gen. Returns whether it is available afterwards; explains on
// standard error why not.
bool ensureUsEnglishLocale();

} // namespace bench
