#include "PrinterList.h"
#include "PreselectedPrinter.h"

#include "PrinterDriver.h"
#include "platform/PrinterCapabilities.h"

#include "FakeSpooler.h"

#include "platform/OsVersion.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using ::testing::ElementsAre;

class PrinterList : public ::testing::Test {
protected:
    PrinterList() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str())
    {
        spooler_.Add("Oficina color", "Tinta Jet 9 PS", "usb://tinta/9");
        spooler_.Add("Copiva PDF", "Copiva PDF Writer", "PDF:");
    }
    ~PrinterList() override { platform::SetVersionPlatformIdForTesting(std::nullopt); }

    void WriteWinIni(const std::string& text) { std::ofstream(folder_.Path() / "WIN.INI") << text; }

    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
};

TEST_F(PrinterList, SpoolerPrintersOnWindowsNtAndWindows95)
{
    for (int id : { platform::PlatformWindowsNT, platform::PlatformWindows95 }) {
        platform::SetVersionPlatformIdForTesting(id);
        std::vector<PrinterInfo> list { PrinterInfo("stale") };
        EnumeratePrinters(list, spooler_);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].name, "Oficina color");
        EXPECT_EQ(list[1].GetDriver(), "Tinta Jet 9 PS");
        EXPECT_EQ(list[1].GetPort(), "usb://tinta/9");
    }
    platform::SetVersionPlatformIdForTesting(7);
    std::vector<PrinterInfo> none { PrinterInfo("stale") };
    EnumeratePrinters(none, spooler_);
    EXPECT_TRUE(none.empty());
}

TEST_F(PrinterList, WinIniDevicesOnWin32s)
{
    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    // Key names beyond the first 1024 bytes are read too.
    std::string devices = "[devices]\nLaser=HPPCL5,LPT1:,15,45\nSolo=DRIVER\nEmpty=\n";
    for (int i = 0; i < 60; ++i)
        devices += "Printer number " + std::to_string(i) + " with a long name=D" + std::to_string(i) + ",P\n";
    WriteWinIni(devices);
    std::vector<PrinterInfo> list;
    EnumeratePrinters(list, spooler_);
    ASSERT_EQ(list.size(), 62u);
    EXPECT_EQ(list[0].name, "Laser");
    EXPECT_EQ(list[0].GetDriver(), "HPPCL5");
    EXPECT_EQ(list[0].GetPort(), "LPT1:");
    EXPECT_EQ(list[1].GetDriver(), "DRIVER");
    EXPECT_EQ(list[1].GetPort(), "");
    EXPECT_EQ(list.back().name, "Printer number 59 with a long name");
    EXPECT_EQ(list.back().GetDriver(), "D59");
}

TEST_F(PrinterList, DefaultPrinterName)
{
    WriteWinIni("[windows]\n");
    EXPECT_EQ(GetDefaultPrinterName(), ",,,,");
    WriteWinIni("[windows]\ndevice=Oficina color,winspool,usb://tinta/9\n");
    EXPECT_EQ(GetDefaultPrinterName(), "Oficina color");
}

// The printer page preselects what the copier takes: WIN.INI's printer while
// it exists, else the print server's default, else the PDF printer.
TEST_F(PrinterList, ThePreselectedPrinterIsTheOneTheCopierTakes)
{
    struct Case {
        const char* winIni;
        const char* serverDefault;
        const char* preselected;
    };
    const Case cases[] = {
        { "[windows]\ndevice=Oficina color,winspool,usb://tinta/9\n", "Copiva PDF", "Oficina color" },
        { "[windows]\ndevice=Ida,winspool,usb://ida\n", "Oficina color", "Oficina color" },
        { "[windows]\ndevice=Ida,winspool,usb://ida\n", "", "Copiva PDF" },
        { "[windows]\n", "Oficina color", "Oficina color" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.winIni) + " / " + c.serverDefault);
        WriteWinIni(c.winIni);
        spooler_.defaultName = c.serverDefault;
        EXPECT_EQ(GetPreselectedPrinterName(spooler_), c.preselected);
        // The copier's own reading of WIN.INI now names it too.
        EXPECT_EQ(GetDefaultPrinterName(), c.preselected);
    }
}

TEST_F(PrinterList, SettingsRecordOrNothing)
{
    auto record = GetPrinterDevMode("Oficina color", "Tinta Jet 9 PS", "usb://tinta/9", spooler_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Size(), 148u + 16u);
    EXPECT_EQ(record->Public().dmPrintQuality, 300);
    EXPECT_FALSE(GetPrinterDevMode("Gone", "x", "y", spooler_));
}

TEST_F(PrinterList, ResolutionsAsVerticalThenHorizontal)
{
    spooler_.Add("Jet", "Jet", "p").resolutions = std::vector<platform::ResolutionInfo> { { 600, 300 }, { 360, 360 } };
    std::vector<IntPair> resolutions;
    PrinterInfo("Jet").GetResolutions(resolutions, spooler_);
    EXPECT_THAT(resolutions, ElementsAre(IntPair(300, 600), IntPair(360, 360)));

    // A printer that does not answer gets the usual nine.
    spooler_.Add("Mute", "Mute", "p").resolutions = std::nullopt;
    resolutions.clear();
    PrinterInfo("Mute").GetResolutions(resolutions, spooler_);
    ASSERT_EQ(resolutions.size(), 9u);
    EXPECT_EQ(resolutions.front(), IntPair(72));
    EXPECT_EQ(resolutions.back(), IntPair(800));
}

// Under Win32s the printer's own driver answers; no printer has a driver
// library here, so every printer answers as one that does not say.
TEST_F(PrinterList, Win32sAsksTheDriverLibraryThatIsNotThere)
{
    spooler_.Add("Jet", "Jet", "p").resolutions = std::vector<platform::ResolutionInfo> { { 600, 300 } };
    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    std::vector<std::byte> pairs(64);
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_ENUMRESOLUTIONS, pairs, nullptr, spooler_), -1);
    std::vector<IntPair> resolutions;
    PrinterInfo("Jet").GetResolutions(resolutions, spooler_);
    ASSERT_EQ(resolutions.size(), 9u);
    EXPECT_EQ(resolutions[3], IntPair(240));

    platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_ENUMRESOLUTIONS, pairs, nullptr, spooler_), 1);
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_PAPERSIZE, {}, nullptr, spooler_),
              static_cast<int>(spooler_.Papers("Jet", nullptr)->size()));
}

TEST(PrinterDriver, MissingLibrariesAndNamesWithAPathGiveNullEntries)
{
    TempFolder folder;
    ScopedEnvironment program("COPIVA_PROGRAM_DIR", folder.Path().c_str());
    // Not a library: a file by that name does not load either.
    std::ofstream(folder / "FALSO.drv") << "not a library";
    for (const char* name : { "FALSO", "NADA", "../FALSO", "/tmp/x", "C:\\win\\x", "", ".." }) {
        const PrinterDriver driver(name);
        EXPECT_FALSE(driver.IsLoaded()) << name;
        EXPECT_EQ(driver.ExtDeviceMode(), nullptr) << name;
        EXPECT_EQ(driver.DeviceCapabilities(), nullptr) << name;
    }
}

// A printer whose driver library is there answers through the library's own
// entry under Win32s, and a buffer too short for its answer is not handed
// to it.
TEST_F(PrinterList, Win32sAsksTheDriverLibraryThatIsThere)
{
    ScopedEnvironment program("COPIVA_PROGRAM_DIR", folder_.Path().c_str());
    std::filesystem::copy_file(COPIVA_TEST_PRINTER_DRIVER, folder_.Path() / "TESTJET.drv");
    const PrinterDriver driver("TESTJET");
    ASSERT_TRUE(driver.IsLoaded());
    EXPECT_NE(driver.DeviceCapabilities(), nullptr);
    EXPECT_EQ(driver.ExtDeviceMode(), nullptr) << "an entry it does not have";

    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    std::vector<IntPair> resolutions;
    PrinterInfo("TESTJET").GetResolutions(resolutions, spooler_);
    EXPECT_THAT(resolutions, ElementsAre(IntPair(180, 360), IntPair(720, 720)));
    std::vector<std::byte> one(8);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", platform::DC_ENUMRESOLUTIONS, one, nullptr, spooler_), -1);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", platform::DC_PAPERNAMES, {}, nullptr, spooler_), -1);
}

TEST(OsInfo, KindFromThePlatformId)
{
    const std::pair<int, int> cases[] = { { platform::PlatformWin32s, 3 },
                                          { platform::PlatformWindows95, 2 },
                                          { platform::PlatformWindowsNT, 1 },
                                          { 9, 0 } };
    for (const auto& [id, kind] : cases) {
        platform::SetVersionPlatformIdForTesting(id);
        EXPECT_EQ(GetOsInfo().kind, kind);
        EXPECT_EQ(IsWin32s(), kind == 3);
    }
    platform::SetVersionPlatformIdForTesting(std::nullopt);
}

}
