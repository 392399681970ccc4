// velkar32: the profile builder.
#include "TintoraApp.h"
#include "WizardEndSignals.h"

#include "platform/Folders.h"
#include "platform/QtTranslations.h"
#include "platform/WinHelp.h"
#include "relievo/Relievo.h"
#include "scanner/ScannerListLoader.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    platform::InstallSpanishQtTranslations(qt);
    int code = 0;
    try {
        InitRelievoDLL();
        platform::SetApplicationHelpFile((platform::ProgramDirectory() / "Tintvo.hlp").string());
        // Destruction runs in reverse order: the end signals go while the app still exists, and
        // the app goes before the store it was built on.
        ProfileStore store;
        CTintoraApp app(store, WizardServices::Installed());
        const WizardEndSignals endSignals(app);
        // Returns once the sheet has closed; the result is always false, so it is not looked at.
        app.InitInstance();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velkar32: %s\n", error.what());
        // A failure still leaves through EndWithListings below, which is given this code.
        code = 1;
    }
    // A scanner listing that hangs in a backend does not keep the process.
    return EndWithListings(code);
}
