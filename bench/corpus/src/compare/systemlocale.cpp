// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemlocale.h"

#include "childprocess.h"

#include <clocale>
#include <filesystem>
#include <iostream>
#include <locale.h>
#include <unistd.h>

namespace bench {

// Makes sure the US English locale can be used before anything is timed. ensureUsEnglishLocale
// probes for it with localeAvailable and, when it is missing and the user is root, generates it
// through runChild and probes again. Otherwise it prints what to do and returns false, leaving the
// decision to the caller.
bool localeAvailable(const std::string& locale)
{
    // newlocale() builds a separate object, so the probe leaves the locale of this process as it
    // was.
    locale_t handle = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    if (handle == static_cast<locale_t>(nullptr))
        return false;
    freelocale(handle);
    return true;
}

bool ensureUsEnglishLocale()
{
    const std::string locale = "en_US.UTF-8";
    if (localeAvailable(locale))
        return true;
    if (geteuid() != 0) {
        std::cerr << "compare: the locale " << locale << " is missing; as root run\n"
                  << "  sed -i 's/^# *en_US.UTF-8/en_US.UTF-8/' /etc/locale.gen && locale-gen\n";
        return false;
    }
    if (!std::filesystem::exists("/etc/locale.gen") || !std::filesystem::exists("/usr/sbin/locale-gen")) {
        std::cerr << "compare: the locale " << locale << " is missing and so is the locales package; "
                  << "install it (apt-get install locales) and run this again\n";
        return false;
    }
    std::cerr << "compare: generating the missing locale " << locale << '\n';
    // runChild discards standard output, so locale-gen is sent to standard error to stay visible.
    // The child runs in the C locale, as the wanted one is still missing.
    const auto outcome =
        runChild({"bash", "-c", "sed -i 's/^# *en_US.UTF-8/en_US.UTF-8/' /etc/locale.gen && locale-gen >&2"},
                 environmentWithLocale("C"));
    // sed also succeeds when no line matched, so the exit status alone does not prove that the
    // locale is there.
    if (outcome.exitCode != 0 || !localeAvailable(locale)) {
        std::cerr << "compare: could not generate the locale " << locale << '\n';
        return false;
    }
    return true;
}

} // namespace bench
