// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

// Shows the wait cursor for the object's lifetime; Qt stacks override cursors, so objects may
// nest.
BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace ui
