/*
 * Routes end signals to the app, which must outlive this object, and clears the scan hook on
 * destruction.
 */
#include "WizardEndSignals.h"

#include "TintoraApp.h"

#include "scanner/ScannerHandle.h"

WizardEndSignals::WizardEndSignals(CTintoraApp& app)
{
    QObject::connect(&signals_, &EndSignals::endRequested, [&app] { app.RequestEnd(); });
    SetScanStartedHook(&EndSignals::Rearm);
}

WizardEndSignals::~WizardEndSignals() { SetScanStartedHook(nullptr); }
