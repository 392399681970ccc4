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

#include <cstring>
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
    // Runs even when an ASSERT ended the test early, so a forced platform id cannot leak into the
    // next test.
    ~PrinterList() override { platform::SetVersionPlatformIdForTesting(std::nullopt); }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it. Opening truncates, so a second call replaces the first text.
    void WriteWinIni(const std::string& text) { std::ofstream(folder_.Path() / "WIN.INI") << text; }

    // Must stay above windows_: members are built in declaration order, and windows_ takes its
    // value from this folder's path.
    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
};

TEST_F(PrinterList, SpoolerPrintersOnWindowsNtAndWindows95)
{
    for (int id : { platform::PlatformWindowsNT, platform::PlatformWindows95 }) {
        platform::SetVersionPlatformIdForTesting(id);
        // The stale entry proves that the list is replaced and not appended to; otherwise the size
        // would be 3.
        std::vector<PrinterInfo> list { PrinterInfo("stale") };
        EnumeratePrinters(list, spooler_);
        ASSERT_EQ(list.size(), 2u);
        // Added to the spooler first, yet expected second, after "Copiva PDF".
        EXPECT_EQ(list[1].name, "Oficina color");
        EXPECT_EQ(list[1].GetDriver(), "Tinta Jet 9 PS");
        EXPECT_EQ(list[1].GetPort(), "usb://tinta/9");
    }
    // An id that neither the spooler path nor the WIN.INI path takes still has to clear the list.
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
    // The sixty keys alone take 10 * 33 + 50 * 34 = 2030 characters, well past the first 1024.
    for (int i = 0; i < 60; ++i)
        devices += "Printer number " + std::to_string(i) + " with a long name=D" + std::to_string(i) + ",P\n";
    WriteWinIni(devices);
    std::vector<PrinterInfo> list;
    EnumeratePrinters(list, spooler_);
    // Laser, Solo and the sixty long names; "Empty=" has no value and is left out.
    ASSERT_EQ(list.size(), 62u);
    EXPECT_EQ(list[0].name, "Laser");
    // The value is split at its commas: the first field is the driver, the second the port.
    // "DRIVER" without a comma is all driver and leaves the port empty.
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
    // Without a device entry the result is this run of commas, not an empty string, so a caller
    // testing for "no default printer" has to expect it. With an entry, only the part before the
    // first comma comes back.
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
    // A printer the spooler does not know gives an empty result, not a record with default values.
    EXPECT_FALSE(GetPrinterDevMode("Gone", "x", "y", spooler_));
}

TEST_F(PrinterList, ResolutionsAsVerticalThenHorizontal)
{
    spooler_.Add("Jet", "Jet", "p").resolutions = std::vector<platform::ResolutionInfo> { { 600, 300 }, { 360, 360 } };
    std::vector<IntPair> resolutions;
    PrinterInfo("Jet").GetResolutions(resolutions, spooler_);
    // Only the unequal pair shows the swap: 600 by 300 comes out as (300, 600), while 360 by 360
    // would look right in either order.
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
    // The spooler could answer for this printer, so getting the nine usual resolutions below
    // proves that it was not asked.
    spooler_.Add("Jet", "Jet", "p").resolutions = std::vector<platform::ResolutionInfo> { { 600, 300 } };
    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    // 64 bytes leave ample room for one pair, so the -1 comes from the missing library and not
    // from a short buffer.
    std::vector<std::byte> pairs(64);
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_ENUMRESOLUTIONS, pairs, nullptr, spooler_), -1);
    std::vector<IntPair> resolutions;
    PrinterInfo("Jet").GetResolutions(resolutions, spooler_);
    ASSERT_EQ(resolutions.size(), 9u);
    EXPECT_EQ(resolutions[3], IntPair(240));

    platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    // The same call on NT reaches the spooler. The result counts resolutions, not bytes.
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_ENUMRESOLUTIONS, pairs, nullptr, spooler_), 1);
    // An empty buffer asks only for the number of entries.
    EXPECT_EQ(PrinterDeviceCapabilities("Jet", "p", platform::DC_PAPERSIZE, {}, nullptr, spooler_),
              static_cast<int>(spooler_.Papers("Jet", nullptr)->size()));
}

TEST(PrinterDriver, MissingLibrariesAndNamesWithAPathGiveNullEntries)
{
    TempFolder folder;
    ScopedEnvironment program("COPIVA_PROGRAM_DIR", folder.Path().c_str());
    // Not a library: a file by that name does not load either.
    std::ofstream(folder / "FALSO.drv") << "not a library";
    // One file that will not load, one that does not exist, then names with separators, a drive,
    // nothing at all or a parent folder. Each must end as an unloaded driver whose entries are
    // null, so a caller can test the entry alone.
    for (const char* name : { "FALSO", "NADA", "../FALSO", "/tmp/x", "C:\\win\\x", "", ".." }) {
        const PrinterDriver driver(name);
        EXPECT_FALSE(driver.IsLoaded()) << name;
        EXPECT_EQ(driver.ExtDeviceMode(), nullptr) << name;
        EXPECT_EQ(driver.DeviceCapabilities(), nullptr) << name;
    }
}

// A program folder holding the fixture driver libraries under the names
// printers' drivers give: TESTJET answers capabilities and settings records,
// SINMODO capabilities only.
class DriverLibraries : public PrinterList {
protected:
    DriverLibraries() : program_("COPIVA_PROGRAM_DIR", folder_.Path().c_str())
    {
        std::filesystem::copy_file(COPIVA_TEST_PRINTER_DRIVER, folder_.Path() / "TESTJET.drv");
        std::filesystem::copy_file(COPIVA_TEST_PRINTER_DRIVER_WITHOUT_SETTINGS, folder_.Path() / "SINMODO.drv");
        platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    }
    ScopedEnvironment program_;
};

// A printer whose driver library is there answers through the library's own
// entry under Win32s, and a buffer too short for its answer is not handed
// to it.
TEST_F(DriverLibraries, Win32sAsksTheDriverLibraryThatIsThere)
{
    const PrinterDriver driver("TESTJET");
    ASSERT_TRUE(driver.IsLoaded());
    EXPECT_NE(driver.DeviceCapabilities(), nullptr);
    EXPECT_NE(driver.ExtDeviceMode(), nullptr);
    const PrinterDriver capabilitiesOnly("SINMODO");
    ASSERT_TRUE(capabilitiesOnly.IsLoaded());
    EXPECT_EQ(capabilitiesOnly.ExtDeviceMode(), nullptr) << "an entry it does not have";

    std::vector<IntPair> resolutions;
    PrinterInfo("TESTJET").GetResolutions(resolutions, spooler_);
    EXPECT_THAT(resolutions, ElementsAre(IntPair(180, 360), IntPair(720, 720)));
    std::vector<std::byte> one(8);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", platform::DC_ENUMRESOLUTIONS, one, nullptr, spooler_), -1);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", platform::DC_PAPERNAMES, {}, nullptr, spooler_), 3);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", platform::DC_PAPERSIZE, {}, nullptr, spooler_), -1)
        << "a capability the driver does not answer";
}

std::string ItemText(const std::vector<std::byte>& items, std::size_t at, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(items.data() + at * size);
    return std::string(text, strnlen(text, size));
}

// The driver writes all its items, whatever room it is given: the buffer is
// counted in items of the capability asked (bin names are 24 characters,
// paper names 64, paper codes 16-bit words), and one an item short is not
// handed to it. The buffers are exactly as long as asked, so that a write
// past one shows under AddressSanitizer.
TEST_F(DriverLibraries, Win32sCapabilityBuffersAreCountedInItemsOfTheCapabilityAsked)
{
    struct Case {
        const char* what;
        int capability;
        std::size_t itemSize;
        int count;
        std::string first, last; // texts of the first and last item; empty for numbers
    };
    const Case cases[] = {
        { "bin names", PrinterDriver::DC_BINNAMES, 24, 3, "Bandeja superior", "Alimentador manual de h" },
        { "paper names", platform::DC_PAPERNAMES, 64, 3, "Carta 8 1/2 x 11 pulg", "Legal 8 1/2 x 14 pulg" },
        { "paper codes", PrinterDriver::DC_PAPERS, 2, 3, "", "" },
        { "resolutions", platform::DC_ENUMRESOLUTIONS, 8, 2, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrinterDriver::ItemSize(c.capability), c.itemSize);
        EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", c.capability, {}, nullptr, spooler_), c.count);
        // Too short, by one byte and by room for items of 8 bytes.
        for (const std::size_t bytes : { c.count * c.itemSize - 1, std::size_t(c.count) * 8 }) {
            if (bytes >= c.count * c.itemSize) continue;
            std::vector<std::byte> shortBuffer(bytes);
            EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", c.capability, shortBuffer, nullptr, spooler_), -1)
                << bytes << " bytes";
        }
        std::vector<std::byte> items(c.count * c.itemSize);
        ASSERT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", c.capability, items, nullptr, spooler_), c.count);
        if (!c.first.empty()) {
            EXPECT_EQ(ItemText(items, 0, c.itemSize), c.first);
            EXPECT_EQ(ItemText(items, c.count - 1, c.itemSize), c.last) << "cut to its field";
        }
    }
    std::vector<std::byte> codes(6);
    ASSERT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", PrinterDriver::DC_PAPERS, codes, nullptr, spooler_), 3);
    std::uint16_t papers[3];
    std::memcpy(papers, codes.data(), sizeof papers);
    EXPECT_THAT(papers, ElementsAre(1, 9, 5));

    // A capability whose items are not known is not given a buffer.
    std::vector<std::byte> any(4096);
    EXPECT_EQ(PrinterDriver::ItemSize(99), std::nullopt);
    EXPECT_EQ(PrinterDeviceCapabilities("TESTJET", "LPT1:", 99, any, nullptr, spooler_), -1);
}

// Under Win32s the settings record comes from the driver library that the
// driver text names, asked for the printer's name and port; the spooler is
// not asked.
TEST_F(DriverLibraries, Win32sSettingsRecordComesFromTheDriverLibrary)
{
    const auto record = GetPrinterDevMode("Laser de prueba", "TESTJET", "LPT1:", spooler_);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Size(), 148u + 64u);
    const platform::DevMode fields = record->Public();
    EXPECT_EQ(platform::FieldText(fields.dmDeviceName), "Laser de prueba");
    EXPECT_EQ(fields.dmDriverVersion, 0x0310);
    EXPECT_EQ(fields.dmPrintQuality, 360);
    EXPECT_EQ(record->Options(), (std::vector<std::pair<std::string, std::string>> { { "port", "LPT1:" } }));
    EXPECT_EQ(record->Bytes().back(), std::byte { 0x5A }) << "the driver's bytes came back whole";

    // The spooler's printer of that name is not asked on Win32s, and the
    // driver is not asked otherwise.
    EXPECT_FALSE(GetPrinterDevMode("Oficina color", "NOESTA", "usb://tinta/9", spooler_));
    platform::SetVersionPlatformIdForTesting(platform::PlatformWindowsNT);
    EXPECT_FALSE(GetPrinterDevMode("Laser de prueba", "TESTJET", "LPT1:", spooler_));
    EXPECT_TRUE(GetPrinterDevMode("Oficina color", "NOESTA", "usb://tinta/9", spooler_));
}

// What the driver route cannot answer gives no record: the mode page then
// says the printer's settings cannot be read.
TEST_F(DriverLibraries, Win32sSettingsRecordRefusals)
{
    const struct {
        const char* what;
        const char* device;
        std::string driver;
    } cases[] = {
        { "a size of 0", "Sin tamaño", "TESTJET" },
        { "a negative size", "Tamaño negativo", "TESTJET" },
        { "a size no record has", "Tamaño enorme", "TESTJET" },
        { "the record refused", "Rechaza el registro", "TESTJET" },
        { "no library of that name", "Laser de prueba", "NOESTA" },
        { "a library without ExtDeviceMode", "Laser de prueba", "SINMODO" },
        { "a path, not a name", "Laser de prueba", (folder_.Path() / "TESTJET.drv").string() },
        { "no driver text", "Laser de prueba", "" },
    };
    for (const auto& c : cases) EXPECT_FALSE(GetPrinterDevMode(c.device, c.driver, "LPT1:", spooler_)) << c.what;
}

TEST(OsInfo, KindFromThePlatformId)
{
    // Pairs of platform id and expected kind. An id outside the three known ones, here 9, gives
    // kind 0, and only kind 3 counts as Win32s.
    const std::pair<int, int> cases[] = { { platform::PlatformWin32s, 3 },
                                          { platform::PlatformWindows95, 2 },
                                          { platform::PlatformWindowsNT, 1 },
                                          { 9, 0 } };
    for (const auto& [id, kind] : cases) {
        platform::SetVersionPlatformIdForTesting(id);
        EXPECT_EQ(GetOsInfo().kind, kind);
        EXPECT_EQ(IsWin32s(), kind == 3);
    }
    // This test has no fixture whose destructor would reset the id.
    platform::SetVersionPlatformIdForTesting(std::nullopt);
}

}
