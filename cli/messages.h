// SPDX-License-Identifier: GPL-3.0-or-later
// brimsel-cli's texts in the user's language (gettext, domain "brimsel-cli").
#pragma once

#include <libintl.h>

#include <string>
#include <string_view>

// A text of the program's own, looked up in the catalogue of LC_MESSAGES.
#define _(text) ::gettext(text)
// A text marked for the catalogue, looked up where it is used.
#define N_(text) text

namespace brimselcli {

// Binds the domain to the catalogues installed beside the program
// (share/locale from its bin folder, in the build tree as installed), so
// that a build tried in place speaks as the installed one does.
void openCatalogue();

// printf's format filled in, as a string.
[[gnu::format(printf, 1, 2)]] std::string printed(const char* format, ...);

// A name from the command line as a message shows it (see quotedForMessage).
std::string quoted(std::string_view name);

// A message of the line operations in the user's language: the library
// writes its messages in English, in a few shapes with a name and a reason
// filled in ("Cannot open file "%s". %s"); those shapes and the fixed texts
// are looked up in the catalogue, the name kept as it is and the reason
// translated where it is one of the library's own. The system's reasons
// come from strerror already in the user's language. A message of no known
// shape stays as it is.
std::string translated(const std::string& message);

} // namespace brimselcli
