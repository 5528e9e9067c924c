// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace ui {

// The error message in the user's language: the line operations word their
// errors in English, and this finds the known forms among them and gives their
// translation, with the file names and the system's own texts (already in the
// locale's language) kept. A message of no known form stays as it is.
QString translatedErrorText(const QString& message);

} // namespace ui
