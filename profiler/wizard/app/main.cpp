// velkar32: the profile builder.
#include "TintoraApp.h"

#include "platform/Folders.h"
#include "platform/WinHelp.h"
#include "relievo/Relievo.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    try {
        InitRelievoDLL();
        platform::SetApplicationHelpFile((platform::ProgramDirectory() / "Tintvo.hlp").string());
        ProfileStore store;
        CTintoraApp app(store, WizardServices::Installed());
        app.InitInstance();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velkar32: %s\n", error.what());
        return 1;
    }
}
