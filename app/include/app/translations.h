// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QCoreApplication;

namespace app {

// Where the program's translations are: share/brimsel/translations beside the
// folder of the program file, as installed and as built.
QString translationsFolder();

// Installs the translations of the program's texts (brimsel_<language>.qm in
// `folder`) and of Qt's own (qtbase_<language>.qm) for the system's language
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); where there are none, the texts stay
// English, the language they are written in. The translators belong to
// `application`.
void installTranslations(QCoreApplication& application, const QString& folder);

} // namespace app
