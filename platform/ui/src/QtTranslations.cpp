/*
 * Loads Qt's own "qtbase" texts for Spanish into a translator and installs it in the application,
 * or reports the folder it searched and returns false.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace platform {

bool InstallSpanishQtTranslations(QCoreApplication& application)
{
    // The application owns the translator, which must outlive this call for its texts to stay in
    // use.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        std::fprintf(stderr,
                     "copiva: no Spanish texts for Qt's buttons in %s (qt6-translations-l10n): they stay English\n",
                     folder.toLocal8Bit().constData());
        return false;
    }
    return true;
}

}
