// tovrin40: the copier.
#include "CTovrinApp.h"

#include "platform/EndSignals.h"
#include "platform/QtTranslations.h"
#include "scanner/ScannerHandle.h"
#include "scanner/ScannerListLoader.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    platform::InstallSpanishQtTranslations(qt);
    int code = 1;
    try {
        CTovrinApp app;
        EndSignals endSignals;
        // A SANE backend may take SIGTERM back to its default with each scan.
        SetScanStartedHook(&EndSignals::Rearm);
        QObject::connect(&endSignals, &EndSignals::endRequested, [&app] { app.RequestEnd(); });
        code = app.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovrin40: %s\n", error.what());
        code = 1;
    }
    // The window and the settings are gone; a scanner listing that hangs in
    // a backend does not keep the process.
    return EndWithListings(code);
}
