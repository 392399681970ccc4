#include "platform/Spooler.h"

#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace platform;

namespace {

class PdfPrinter : public ::testing::Test {
protected:
    PdfPrinter()
        : windows_("COPIVA_WINDOWS_DIR", windowsFolder_.Path().c_str())
    {
        WriteProfileString("Copiva PDF", "Folder", (output_.Path() / "out").string());
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(output_.Path() / "out", error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<DeviceContext> Context(int dpi)
    {
        auto record = ActiveSpooler().DefaultDevMode(kPdfPrinterName);
        DevMode fields = record->Public();
        fields.dmPrintQuality = fields.dmYResolution = static_cast<std::int16_t>(dpi);
        record->SetPublic(fields);
        return ActiveSpooler().CreateDC(kPdfPrinterName, &*record);
    }

    TempFolder windowsFolder_;
    TempFolder output_;
    ScopedEnvironment windows_;
};

}

TEST_F(PdfPrinter, IsAlwaysListedAndIsTheDefaultWithoutQueues)
{
    const auto printers = ActiveSpooler().EnumPrinters();
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers.back().name, kPdfPrinterName);
    EXPECT_EQ(printers.back().driver, kPdfPrinterDriver);
    EXPECT_EQ(printers.back().port, kPdfPrinterPort);
    EXPECT_FALSE(ActiveSpooler().GetPrinter("no such printer"));
    EXPECT_FALSE(ActiveSpooler().CreateDC("no such printer", nullptr));
}

TEST_F(PdfPrinter, LetterGeometryAtEachResolution)
{
    for (const int dpi : { 300, 600 }) {
        const auto dc = Context(dpi);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), dpi);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), dpi);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 85 * dpi / 10);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALHEIGHT), 11 * dpi);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETX), dpi / 4);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETY), dpi / 4);
        EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 8 * dpi);
        EXPECT_EQ(dc->GetDeviceCaps(VERTRES), 105 * dpi / 10);
        EXPECT_EQ(dc->GetDeviceCaps(HORZSIZE), 203);
        EXPECT_EQ(dc->GetDeviceCaps(VERTSIZE), 267);
        EXPECT_FALSE(dc->GetDeviceCaps(RASTERCAPS) & RC_BANDING);
    }
}

TEST_F(PdfPrinter, FinishedDocumentsGetTheirOwnFiles)
{
    for (int copy = 0; copy < 2; ++copy) {
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        ASSERT_GT(dc->EndPage(), 0);
        ASSERT_GT(dc->EndDoc(), 0);
    }
    EXPECT_EQ(Files(), (std::vector<std::string> { "Copiva Print (2).pdf", "Copiva Print.pdf" }));
    std::ifstream pdf(output_.Path() / "out" / "Copiva Print.pdf", std::ios::binary);
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(PdfPrinter, DocumentNameStaysInsideTheFolder)
{
    const auto dc = Context(300);
    ASSERT_GT(dc->StartDoc({ "../../escape/..\\name" }), 0);
    ASSERT_GT(dc->StartPage(), 0);
    ASSERT_GT(dc->EndPage(), 0);
    ASSERT_GT(dc->EndDoc(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string> { "_.._escape_.._name.pdf" }));
}

TEST_F(PdfPrinter, AbortedOrAbandonedDocumentsLeaveNoFile)
{
    {
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        ASSERT_GT(dc->AbortDoc(), 0);
        // Closing what was aborted does nothing.
        EXPECT_EQ(dc->EndPage(), SP_ERROR);
        EXPECT_EQ(dc->EndDoc(), SP_ERROR);
        EXPECT_EQ(dc->AbortDoc(), SP_ERROR);
    }
    {
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
    }
    {
        const auto dc = Context(300);
        dc->SetAbortProc([] { return false; });
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        EXPECT_EQ(dc->EndPage(), SP_ERROR);
        EXPECT_EQ(dc->EndDoc(), SP_ERROR);
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(PdfPrinter, CallsOutOfOrderAreRefused)
{
    const auto dc = Context(300);
    const unsigned char pixel[4] = { 1, 2, 3, 0 };
    BitmapInfoHeader header;
    header.biWidth = 1;
    header.biHeight = 1;
    EXPECT_EQ(dc->StartPage(), SP_ERROR);
    EXPECT_EQ(dc->EndPage(), SP_ERROR);
    EXPECT_EQ(dc->EndDoc(), SP_ERROR);
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), GDI_ERROR);
    ASSERT_GT(dc->StartDoc({ "x" }), 0);
    EXPECT_EQ(dc->StartDoc({ "x" }), SP_ERROR);
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), GDI_ERROR);
    ASSERT_GT(dc->StartPage(), 0);
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), 1);
    EXPECT_EQ(dc->AbortDoc(), 1);
}

TEST_F(PdfPrinter, UnwritableFolderRefusesTheDocument)
{
    std::ofstream(output_.Path() / "out") << "a file where the folder should be";
    const auto dc = Context(300);
    EXPECT_LE(dc->StartDoc({ "Copiva Print" }), 0);
    EXPECT_EQ(dc->EndDoc(), SP_ERROR);
}

TEST_F(PdfPrinter, DefaultEntryIsWrittenOnlyWhenMissing)
{
    ScopedEnvironment noQueues("CUPS_SERVER", "/nonexistent/cups.sock");
    EnsureDefaultPrinterEntry(ActiveSpooler());
    EXPECT_EQ(GetProfileString("windows", "device", ""), "Copiva PDF,winspool,PDF:");
    WriteProfileString("windows", "device", "Other,winspool,usb:");
    EnsureDefaultPrinterEntry(ActiveSpooler());
    EXPECT_EQ(GetProfileString("windows", "device", ""), "Other,winspool,usb:");
}
