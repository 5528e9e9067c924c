// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace ui {

// The wait cursor over every window of the program for as long as the object
// lives; the normal cursor comes back when it goes, also when an error ends
// the command that made it.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace ui
