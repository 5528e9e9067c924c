// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

// Finds the program's translation files relative to its own folder and installs them together with
// Qt's. The path needs the application object to exist already.
QString translationsFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brimsel/translations");
}

void installTranslations(QCoreApplication& application, const QString& folder)
{
    const QLocale language = QLocale::system();
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    // Qt searches the translator installed last first, so the program's own texts take precedence
    // over Qt's.
    auto* ownTexts = new QTranslator(&application);
    if (ownTexts->load(language, QStringLiteral("brimsel"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(ownTexts);
}

} // namespace app
