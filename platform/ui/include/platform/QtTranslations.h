#pragma once

class QCoreApplication;

namespace platform {

// Qt's own texts in Spanish for the whole program (the standard buttons of
// every box, "Show Details...", the file dialogs), from the system's Qt
// translations. False when the system has none (Debian's
// qt6-translations-l10n); Qt's English then stays, and standard error says so.
bool InstallSpanishQtTranslations(QCoreApplication& application);

}
