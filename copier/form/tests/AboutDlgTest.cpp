/*
 * Checks the information dialog's texts in two stages. AboutLines is first fed plain facts in a
 * table of cases, without any window. The AboutDialog fixture then runs the real dialog against a
 * fake spooler with one printer and a temporary folder for the profile, so the results do not
 * depend on the printers or settings of the machine running the tests.
 */
#include "CAboutDlg.h"
#include "CTovrinDoc.h"
#include "FakeSpooler.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutLines, SaySupportedPrinterScannerAndColourMatching)
{
    // The starting point has every fact present. The next two cases are copies with a single field
    // changed, so a differing line can be traced to that field.
    AboutFacts supported;
    supported.hasPrinter = supported.printerSupported = supported.hasScanArea = true;
    supported.deviceName = "Desk";
    supported.driverVersion = "5.00";
    supported.profileFolder = "DESK200";
    supported.modelName = "VX-500";

    // The version line is expected to stay, while the printer name, the profile name and colour
    // matching change.
    AboutFacts noCaps = supported; // no capability file for the printer
    noCaps.printerSupported = false;
    // Only the model name is emptied, and hasScanArea stays true. Colour matching must still turn
    // off, so it needs the scanner's description as well as a supported printer.
    AboutFacts noScanner = supported;
    noScanner.modelName.clear();

    struct Case {
        const char* name;
        AboutFacts facts;
        // A null pointer stands for a line that must be absent, which is different from one
        // reading "No soportado".
        std::array<const char*, 5> lines;
    };
    const Case cases[] = {
        { "supported",
          supported,
          { "Nombre Impresora:\t\tDesk", "Versión Interna de la Impresora:\t5.00",
            "Archivo de datos del escáner:\tVX-500", "Nombre de Archivo del Perfil:\tDESK200",
            "Coincidencia de Color:\t\tactivado" } },
        { "printer not supported",
          noCaps,
          { "Nombre Impresora:\t\tNo soportado", "Versión Interna de la Impresora:\t5.00",
            "Archivo de datos del escáner:\tVX-500", "Nombre de Archivo del Perfil:\tNo soportado",
            "Coincidencia de Color:\t\tdesactivado" } },
        { "no scanner description",
          noScanner,
          { "Nombre Impresora:\t\tDesk", "Versión Interna de la Impresora:\t5.00",
            "Archivo de datos del escáner:\tNo soportado", "Nombre de Archivo del Perfil:\tDESK200",
            "Coincidencia de Color:\t\tdesactivado" } },
        { "nothing handed over",
          AboutFacts {},
          { nullptr, nullptr, nullptr, "Nombre de Archivo del Perfil:\tNo soportado",
            "Coincidencia de Color:\t\tdesactivado" } },
    };
    for (const Case& c : cases) {
        const auto lines = AboutLines(c.facts);
        // The case name and line index go into the message, since one loop serves the whole table.
        for (size_t i = 0; i < 5; ++i) {
            if (c.lines[i])
                EXPECT_EQ(lines[i], QString::fromUtf8(c.lines[i])) << c.name << " line " << i;
            else
                EXPECT_FALSE(lines[i]) << c.name << " line " << i;
        }
    }
}

// The members' order matters: the folder must exist before its path goes into the environment, and
// the fake spooler before it is put in use. Destruction runs the other way, so the overrides are
// lifted before what they refer to goes.
class AboutDialog : public ::testing::Test {
protected:
    AboutDialog() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()), useSpooler_(spooler_)
    {
        // The printer is registered under the same name and port as the profile's device entry, so
        // the two descriptions of the default printer agree.
        spooler_.Add("Desk", "Maker Desk 200", "usb://maker/desk");
        platform::WriteProfileString("windows", "device", "Desk,winspool,usb://maker/desk");
    }
    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
    platform::ScopedSpoolerForTesting useSpooler_;
};

// The spooler knows the printer, but the device gets empty data readers, so no capabilities can be
// found. The default scan area likewise has no scanner description, which is why the scanner line
// is also unsupported.
TEST_F(AboutDialog, APrinterWithoutCapabilitiesIsNotSupported)
{
    PrinterDevice printer(PrinterDataReaders {}, &spooler_);
    CScanArea scanArea;
    CAboutDlg dialog;
    dialog.SetPrinter(&printer);
    dialog.SetScanArea(&scanArea);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Acerca del Copiva"));
    EXPECT_EQ(dialog.LineText(1252), QStringLiteral("Nombre Impresora:\t\tNo soportado"));
    EXPECT_EQ(dialog.LineText(1254), QString::fromUtf8("Archivo de datos del escáner:\tNo soportado"));
    EXPECT_EQ(dialog.LineText(1255), QStringLiteral("Nombre de Archivo del Perfil:\tNo soportado"));
    EXPECT_EQ(dialog.LineText(1256), QStringLiteral("Coincidencia de Color:\t\tdesactivado"));
}

// Runs through a missing key, zero, a positive and a negative number: the button shows for any of
// the non-zero values, -3 included.
TEST_F(AboutDialog, PrinterSettingsButtonFollowsTheDebugKey)
{
    const struct {
        const char* value;
        bool shown;
    } cases[] = { { nullptr, false }, { "0", false }, { "1", true }, { "-3", true } };
    for (const auto& c : cases) {
        // The null case passes nullopt rather than an empty text, so that it tests a missing key
        // and not an empty one.
        platform::WritePrivateProfileString("Debug", "PrinterSettings",
                                            c.value ? std::optional<std::string_view>(c.value) : std::nullopt,
                                            kCopierProfile);
        // A new dialog for each value, made after the write, so nothing read for the previous case
        // can carry over.
        CAboutDlg dialog;
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.PrinterSettingsShown(), c.shown) << (c.value ? c.value : "(missing)");
    }
}

} // namespace
