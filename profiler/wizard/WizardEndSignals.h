#pragma once
// velkar32's end signals, as its main sets them up: SIGTERM, SIGINT and
// SIGHUP end the program through CTintoraApp::RequestEnd, and are put back
// after each scan through a SANE backend that takes SIGTERM back to its
// default action.
#include "platform/EndSignals.h"

class CTintoraApp;

class WizardEndSignals {
public:
    explicit WizardEndSignals(CTintoraApp& app);
    ~WizardEndSignals();
    WizardEndSignals(const WizardEndSignals&) = delete;
    WizardEndSignals& operator=(const WizardEndSignals&) = delete;

private:
    EndSignals signals_;
};
