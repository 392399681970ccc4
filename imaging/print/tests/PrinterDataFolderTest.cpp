/*
 * Writes a small data tree into temporary folders and checks what a real PrinterDevice makes of
 * it. The capability file ties a folder to the printer, and choosing a scanner then brings in that
 * scanner's mode names and settings records, which media types select by index. Further tests
 * cover a settings file used without a scanner, and damaged capability files that must lead to
 * built-in defaults. The files have to be written before the device is constructed.
 */
#include "imaging/PrinterDevice.h"

#include "DataTreeTestFiles.h"
#include "PdfPrinterRecord.h"
#include "imaging/ProfileDataFormats.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

// The printer device of the program reading its printer's data from the
// program folder's data tree, as the profile builder leaves it.
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScannerIdentity = "KALDO   SCANNER FB 2400 v1.3";
constexpr std::string_view kScannerBase = "FB2400";
// The folder is not called after the printer: only its caps.dat names it.
constexpr std::string_view kPrinterFolder = "PDFWRT";

class PrinterDataFolderTest : public ::testing::Test {
protected:
    // The folders are declared before the environment members, so their paths exist when the
    // variables are set, and the variables are restored before the folders go.
    PrinterDataFolderTest()
        : programEnvironment_("COPIVA_PROGRAM_DIR", program_.Path().c_str()),
          windowsEnvironment_("COPIVA_WINDOWS_DIR", windows_.Path().c_str())
    {
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    }

    fs::path PrinterFolder() const { return program_.Path() / "data" / "profiles" / std::string(kPrinterFolder); }

    // What the profile builder writes for one scanner with two modes.
    void WriteStoredModes()
    {
        WriteText(PrinterFolder() / "caps.dat", datatree::WriteCapsFile(platform::kPdfPrinterDriver));
        const std::string modes[] = { "Papel fino", "Papel foto" };
        WriteText(PrinterFolder() / (std::string(kScannerBase) + ".mod"), datatree::WriteModeNames(modes));
        // Records are joined in the same order as the mode names, and the position is the only
        // link between them: index 0 is "Papel fino" at 150 dpi, index 1 is "Papel foto" at 600.
        std::vector<std::uint8_t> records = PdfRecordAt(150);
        const std::vector<std::uint8_t> second = PdfRecordAt(600);
        records.insert(records.end(), second.begin(), second.end());
        WriteBytes(PrinterFolder() / (std::string(kScannerBase) + ".dm"), records);

        datatree::ScannerDescription scanner;
        scanner.name = "Escaner FB 2400";
        // This is the text the test passes to SetProfileName. The file's base name, shared with
        // the .mod and .dm files, leads from it to the modes.
        scanner.sourceText = kScannerIdentity;
        scanner.resolutions = { { 120, 120 }, { 300, 300 } };
        scanner.width = 8.5;
        scanner.height = 11.7;
        WriteText(program_.Path() / "data" / "scanners" / (std::string(kScannerBase) + ".dat"),
                  datatree::WriteScannerFile(scanner));
    }

    TempFolder program_;
    TempFolder windows_;
    ScopedEnvironment programEnvironment_;
    ScopedEnvironment windowsEnvironment_;
};

}

TEST_F(PrinterDataFolderTest, StoredModesGiveTheMediaTypesAndTheirSettings)
{
    WriteStoredModes();
    PrinterDevice printer;
    ASSERT_EQ(printer.GetDeviceName(), platform::kPdfPrinterName);
    EXPECT_TRUE(printer.IsSupported());
    EXPECT_EQ(printer.GetProfileFolder(), kPrinterFolder);
    EXPECT_EQ(printer.GetCaps().GetName(), platform::kPdfPrinterDriver);
    EXPECT_EQ(printer.GetCaps().GetFormatVersion(), 2);
    // Before a scanner is chosen a version-2 printer offers no mode.
    EXPECT_EQ(MediaType::GetCount(), 0);

    // The scanner's identity text, not its file name, selects the modes, and the count goes from 0
    // to 2.
    printer.SetProfileName(std::string(kScannerIdentity));
    ASSERT_EQ(MediaType::GetCount(), 2);
    EXPECT_EQ(MediaType(0).Record(), "Papel fino");
    EXPECT_EQ(MediaType(1).Record(), "Papel foto");

    struct Case {
        int media;
        int dpi;
    };
    // Mode 1 is chosen twice with mode 0 between, so a record or context kept from the previous
    // choice would show up as the wrong dpi.
    for (const Case c : { Case { 1, 600 }, Case { 0, 150 }, Case { 1, 600 } }) {
        ASSERT_TRUE(printer.SetMediaType(MediaType(c.media))) << c.media;
        // Stops the test before the next line would dereference a null record.
        ASSERT_NE(printer.GetSettingsRecord(), nullptr);
        EXPECT_EQ(RecordBytes(*printer.GetSettingsRecord()), PdfRecordAt(c.dpi)) << c.media;
        // The context is made from the mode's record.
        EXPECT_EQ(printer.GetLogPixelsX(), c.dpi) << c.media;
    }
}

TEST_F(PrinterDataFolderTest, InstallationSettingsFileServesAPrinterWithoutScanner)
{
    WriteStoredModes();
    // No scanner is chosen in this test, so the 150 dpi record can only come from this file; the
    // default record gives 300.
    WriteBytes(PrinterFolder() / "win95" / "settings.dat", PdfRecordAt(150));
    PrinterDevice printer;
    ASSERT_TRUE(printer.IsSupported());
    ASSERT_NE(printer.GetSettingsRecord(), nullptr);
    EXPECT_EQ(RecordBytes(*printer.GetSettingsRecord()), PdfRecordAt(150));
    EXPECT_EQ(printer.GetLogPixelsX(), 150);
}

TEST_F(PrinterDataFolderTest, DamagedCapabilityFileFallsBackToTheDefaults)
{
    const std::string whole = datatree::WriteCapsFile(platform::kPdfPrinterDriver);
    struct Case {
        const char* what;
        std::string caps;
    };
    // The name cut searches for a line break from index 8 on and keeps it, so the file ends on a
    // whole line. The binary case passes its length of 6, because the zero byte would otherwise
    // end the string after one character.
    const Case cases[] = {
        { "empty", "" },
        { "cut after the name", whole.substr(0, whole.find('\n', 8) + 1) },
        { "cut inside the flags", whole.substr(0, whole.size() / 2) },
        { "no line breaks", std::string(1999, 'x') },
        { "binary", std::string("\xff\x00\x01\xfe\r\n", 6) },
    };
    for (const Case& c : cases) {
        // Everything is rewritten for each case and then only caps.dat is replaced, so the mode
        // and scanner files stay valid and the damage is the sole cause of the fallback.
        WriteStoredModes();
        WriteText(PrinterFolder() / "caps.dat", c.caps);
        PrinterDevice printer;
        EXPECT_FALSE(printer.IsSupported()) << c.what;
        EXPECT_EQ(printer.GetProfileFolder(), "") << c.what;
        EXPECT_EQ(printer.GetCaps().GetName(), "no printer selected") << c.what;
        // The scanner is known and its modes are on disk, but with no folder matched to the
        // printer they must stay out of reach, leaving the single default media type.
        printer.SetProfileName(std::string(kScannerIdentity));
        EXPECT_EQ(MediaType::GetCount(), 1) << c.what;
        EXPECT_EQ(MediaType(0).Record(), "Papel Normal") << c.what;
        // The printer still prints, on its own default record.
        ASSERT_NE(printer.GetSettingsRecord(), nullptr) << c.what;
        // 300 differs from both stored records, 150 and 600, so neither of them was picked up.
        EXPECT_EQ(printer.GetLogPixelsX(), 300) << c.what;
    }
}
