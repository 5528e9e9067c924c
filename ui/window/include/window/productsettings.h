// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The product's own values, set once here: the link label of the main window
// and the About box both read them.
namespace ui::product {

inline constexpr char kName[] = "Brimsel";
// The version as the build gives it (the project's version in CMake).
inline constexpr char kVersion[] = BRIMSEL_VERSION;
// The reverse-DNS id shared by the desktop file, the metainfo and the icon.
inline constexpr char kDesktopId[] = BRIMSEL_ID;

inline constexpr char kWebAddress[] = "https://www.example.org/brimsel/";
// The maker's name and location are worded for "Created by %1, %2".
inline constexpr char kMakerName[] = QT_TRANSLATE_NOOP("ui::AboutBox", "the Brimsel developers");
inline constexpr char kMakerLocation[] = QT_TRANSLATE_NOOP("ui::AboutBox", "all over the world");
inline constexpr char kEmail[] = "brimsel@example.org";
inline constexpr char kSocialMedia[] = "social.example.org/@brimsel";
inline constexpr char kCopyright[] = QT_TRANSLATE_NOOP("ui::AboutBox", "Copyright \u00a9 2026 the Brimsel developers");

} // namespace ui::product
