/*
 * Drives the PDF printer through the spooler interface and checks the results on disk: file names,
 * page geometry, error texts, and pixels rendered back by Ghostscript. The fixture points the
 * printer's configured folder at a temporary path, and its helpers build a device context for a
 * resolution and list what was delivered. A document runs StartDoc, StartPage, drawing, EndPage,
 * EndDoc; a file appears in the folder when EndDoc succeeds. Two tests at the end skip the printer
 * and call the delivery and file naming functions directly. The rendering tests need the gs
 * command on the path.
 */
#include "platform/Spooler.h"

#include "FolderDelivery.h"

#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace platform;

namespace {

// Gives each test its own settings folder and output folder, so neither profile entries nor PDF
// files carry over from one test to the next.
class PdfPrinter : public ::testing::Test {
protected:
    PdfPrinter() : windows_("COPIVA_WINDOWS_DIR", windowsFolder_.Path().c_str())
    {
        // Names a subfolder that does not exist yet. Tests can therefore see the printer create
        // it, or put a regular file in its place first. The environment variable is already set
        // here because members are built before the constructor body runs.
        WriteProfileString("Copiva PDF", "Folder", (output_.Path() / "out").string());
    }

    // Names are sorted because directory iteration has no defined order, which lets tests compare
    // against a fixed list.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // With an error code the iterator does not throw when the folder is missing; it becomes
        // the end iterator, and the result is an empty list. Tests that expect no output rely on
        // this, since the folder may not have been made.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(output_.Path() / "out", error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Starts from the printer's default settings and changes just the resolution, so the paper
    // stays Letter. The settings are copied out, edited and put back with SetPublic; editing the
    // copy alone would not reach the context.
    std::unique_ptr<DeviceContext> Context(int dpi)
    {
        auto record = ActiveSpooler().DefaultDevMode(kPdfPrinterName);
        DevMode fields = record->Public();
        fields.dmPrintQuality = fields.dmYResolution = static_cast<std::int16_t>(dpi);
        record->SetPublic(fields);
        return ActiveSpooler().CreateDC(kPdfPrinterName, &*record);
    }

    // Declaration order matters: windows_ reads the path of windowsFolder_ while it is being
    // constructed, so the folder has to come first. Destruction runs the other way, so the
    // variable's guard goes before the folders do.
    TempFolder windowsFolder_;
    TempFolder output_;
    ScopedEnvironment windows_;
};

}

TEST_F(PdfPrinter, IsAlwaysListedAndIsTheDefaultWithoutQueues)
{
    const auto printers = ActiveSpooler().EnumPrinters();
    ASSERT_FALSE(printers.empty());
    // The PDF printer is looked for at the end of the list, so queues installed on the test
    // machine may come before it without breaking the test.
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
        // Integer form of 8.5 inches: 85 * 300 / 10 = 2550 dots, and 5100 at 600 dpi. Multiplying
        // before dividing keeps the result exact.
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 85 * dpi / 10);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALHEIGHT), 11 * dpi);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETX), dpi / 4);
        EXPECT_EQ(dc->GetDeviceCaps(PHYSICALOFFSETY), dpi / 4);
        // The printable width is the paper less a quarter inch on both sides: at 300 dpi, 2550 - 2
        // * 75 = 2400, which is 8 inches. The height works the same way: 3300 - 150 = 3150, or
        // 10.5 inches.
        EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 8 * dpi);
        EXPECT_EQ(dc->GetDeviceCaps(VERTRES), 105 * dpi / 10);
        // Millimetres of the printable area, rounded to the nearest: 8 inches is 203.2 and gives
        // 203, while 10.5 inches is 266.7 and gives 267. Cutting off the fraction would give 266
        // for the height.
        EXPECT_EQ(dc->GetDeviceCaps(HORZSIZE), 203);
        EXPECT_EQ(dc->GetDeviceCaps(VERTSIZE), 267);
        EXPECT_FALSE(dc->GetDeviceCaps(RASTERCAPS) & RC_BANDING);
    }
}

// Two documents with the same name must both survive: the second takes a numbered name instead of
// replacing the first.
TEST_F(PdfPrinter, FinishedDocumentsGetTheirOwnFiles)
{
    for (int copy = 0; copy < 2; ++copy) {
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        ASSERT_GT(dc->EndPage(), 0);
        ASSERT_GT(dc->EndDoc(), 0);
    }
    // The numbered file sorts first because a space comes before a full stop in byte order, not
    // because it was written first.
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
    // The leading dots are dropped and both kinds of slash become underscores. The inner ".."
    // pairs remain, but without separators they are just part of one file name and cannot climb
    // out of the folder.
    EXPECT_EQ(Files(), (std::vector<std::string> { "_.._escape_.._name.pdf" }));
}

// Covers three ways a document can end without being delivered: an explicit AbortDoc, a context
// destroyed with a page still open, and an abort procedure that answers false. The folder is
// checked after the three contexts are gone, so anything their destructors wrote would show up
// too.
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
        // Answering false asks for the job to be cancelled. The cancellation surfaces at EndPage,
        // and the document is then closed, so EndDoc fails as well.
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
    // One pixel of three colour bytes plus one byte of padding, because DIB rows are padded to a
    // multiple of four bytes.
    const unsigned char pixel[4] = { 1, 2, 3, 0 };
    BitmapInfoHeader header;
    header.biWidth = 1;
    header.biHeight = 1;
    // Nothing is open yet, so each call that needs a document or a page is refused. These refusals
    // must not disturb the context, as the valid sequence below runs on the same one.
    EXPECT_EQ(dc->StartPage(), SP_ERROR);
    EXPECT_EQ(dc->EndPage(), SP_ERROR);
    EXPECT_EQ(dc->EndDoc(), SP_ERROR);
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), GDI_ERROR);
    ASSERT_GT(dc->StartDoc({ "x" }), 0);
    EXPECT_EQ(dc->StartDoc({ "x" }), SP_ERROR);
    // An open document is not enough for drawing; a page must be open too. The identical call
    // succeeds right after StartPage and returns 1, the number of source rows.
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), GDI_ERROR);
    ASSERT_GT(dc->StartPage(), 0);
    EXPECT_EQ(dc->StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, pixel, header), 1);
    EXPECT_EQ(dc->AbortDoc(), 1);
}

TEST_F(PdfPrinter, UnwritableFolderRefusesTheDocument)
{
    // Creates a regular file under the folder's name, so creating the folder fails with "Not a
    // directory" whatever rights the user running the tests has.
    std::ofstream(output_.Path() / "out") << "a file where the folder should be";
    const auto dc = Context(300);
    EXPECT_LE(dc->StartDoc({ "Copiva Print" }), 0);
    const std::string folder = (output_.Path() / "out").string();
    // The text has to be read before the next failing call, since LastErrorText describes the
    // latest failure: the refused EndDoc below replaces it.
    EXPECT_EQ(dc->LastErrorText(), "no se puede crear la carpeta de los PDF " + folder + ": Not a directory");
    EXPECT_EQ(dc->EndDoc(), SP_ERROR);
    EXPECT_EQ(dc->LastErrorText(), "no hay ningún documento abierto");
}

// The entry is written when it is missing and moved when its printer is
// gone; one that names a printer that is there, or names none, stays.
TEST_F(PdfPrinter, DefaultEntryIsWrittenWhenMissingAndMovedWhenItsPrinterIsGone)
{
    ScopedEnvironment noQueues("CUPS_SERVER", "/nonexistent/cups.sock");
    // The return value reports a replacement, not a write. A missing entry is filled in, yet the
    // result is empty because no earlier printer was lost.
    EXPECT_FALSE(EnsureDefaultPrinterEntry(ActiveSpooler())) << "nothing went away";
    EXPECT_EQ(GetProfileString("windows", "device", ""), "Copiva PDF,winspool,PDF:");

    // Names a queue that cannot be found while the server is unreachable, so the entry must move
    // to the PDF printer and the result must name both the old and the new one.
    WriteProfileString("windows", "device", "Oficina,winspool,ipp://oficina/ipp/print");
    const auto replaced = EnsureDefaultPrinterEntry(ActiveSpooler());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->gone, "Oficina");
    EXPECT_EQ(replaced->now, kPdfPrinterName);
    EXPECT_EQ(GetProfileString("windows", "device", ""), "Copiva PDF,winspool,PDF:");

    // These entries must stay byte for byte. The second has no port but its printer exists, and
    // the last names no printer at all, so neither is completed or tidied up.
    for (const char* kept : { "Copiva PDF,winspool,PDF:", "Copiva PDF,winspool", ",,,," }) {
        WriteProfileString("windows", "device", kept);
        EXPECT_FALSE(EnsureDefaultPrinterEntry(ActiveSpooler())) << kept;
        EXPECT_EQ(GetProfileString("windows", "device", ""), kept);
    }
}

// With no print server running the PDF printer is the whole list and the
// default, and WIN.INI gets it as its printer.
TEST_F(PdfPrinter, PrintServerDownLeavesThePdfPrinterAlone)
{
    ScopedEnvironment noServer("CUPS_SERVER", "/nonexistent/cups.sock");
    // libcups keeps the server name once it has looked it up, so changing the environment variable
    // alone could come too late if an earlier test already used CUPS in this process.
    cupsSetServer("/nonexistent/cups.sock");
    const auto printers = ActiveSpooler().EnumPrinters();
    const std::string defaultName = ActiveSpooler().DefaultPrinterName();
    EnsureDefaultPrinterEntry(ActiveSpooler());
    // Goes back to the default server before the first assertion. A failing ASSERT leaves the test
    // at once, and a reset placed after it would be skipped, leaving later tests on the dead
    // socket. The results are therefore collected first and compared afterwards.
    cupsSetServer(nullptr);

    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers.front().name, kPdfPrinterName);
    EXPECT_EQ(defaultName, kPdfPrinterName);
    EXPECT_EQ(GetProfileString("windows", "device", ""), "Copiva PDF,winspool,PDF:");
}

TEST_F(PdfPrinter, PapersAndResolutionsInDriverTerms)
{
    const auto papers = ActiveSpooler().Papers(kPdfPrinterName, nullptr);
    ASSERT_TRUE(papers);
    const auto letter
        = std::find_if(papers->begin(), papers->end(), [](const PaperInfo& p) { return p.name == "Letter"; });
    ASSERT_NE(letter, papers->end());
    // Sizes are in tenths of a millimetre: 8.5 inches is 215.9 mm, hence 2159, and 11 inches is
    // 279.4 mm, hence 2794.
    EXPECT_EQ(letter->width, 2159);
    EXPECT_EQ(letter->height, 2794);
    const auto resolutions = ActiveSpooler().Resolutions(kPdfPrinterName, nullptr);
    ASSERT_TRUE(resolutions);
    EXPECT_NE(std::find(resolutions->begin(), resolutions->end(), ResolutionInfo { 600, 600 }), resolutions->end());
    EXPECT_FALSE(ActiveSpooler().Papers("no such printer", nullptr));
}

// Passes a record that gives a paper by its measurements and expects the merge to find the
// matching paper number and form name, without losing the resolution.
TEST_F(PdfPrinter, MergeCompletesThePaperAndKeepsTheRest)
{
    auto record = ActiveSpooler().DefaultDevMode(kPdfPrinterName);
    ASSERT_TRUE(record);
    DevMode fields = record->Public();
    EXPECT_EQ(FieldText(fields.dmFormName), "Letter");
    fields.dmPrintQuality = fields.dmYResolution = 600;
    // Only the two paper measurements are flagged as set. The resolution is filled in but not
    // flagged, and the merge must both keep 600 and add its flag.
    fields.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    fields.dmPaperWidth = 2100;
    fields.dmPaperLength = 2970;
    record->SetPublic(fields);
    ASSERT_TRUE(ActiveSpooler().MergeDevMode(kPdfPrinterName, *record));
    const DevMode merged = record->Public();
    // 9 is the Windows number for A4, found from 210.0 by 297.0 mm. The record started as Letter,
    // so the old number and name must both be replaced.
    EXPECT_EQ(merged.dmPaperSize, 9);
    EXPECT_EQ(FieldText(merged.dmFormName), "A4");
    EXPECT_EQ(merged.dmPrintQuality, 600);
    EXPECT_TRUE(merged.dmFields & DM_PRINTQUALITY);
    const auto dc = ActiveSpooler().CreateDC(kPdfPrinterName, &*record);
    // 210 mm at 600 dpi is 4960.6 dots, but A4 in whole points is 595 wide, and 595 * 600 / 72 is
    // about 4958. The tolerance of 4 accepts either.
    EXPECT_NEAR(dc->GetDeviceCaps(PHYSICALWIDTH), 4961, 4); // 210 mm at 600 dpi, in whole points
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), 600);

    DevModeRecord foreign("Copiva PDF", 1, 8);
    EXPECT_FALSE(ActiveSpooler().MergeDevMode(kPdfPrinterName, foreign)) << "another driver part size";
    EXPECT_FALSE(ActiveSpooler().MergeDevMode("no such printer", *record));
}

// The folder goes bad while the document is drawn: the end refuses it and
// says which file could not be written and why.
TEST_F(PdfPrinter, WorkFilesStayOutOfTheFolderAndAFolderThatWentBadRefusesTheDocument)
{
    const auto folder = output_.Path() / "out";
    struct Case {
        const char* what;
        bool replacedByAFile;
        const char* systemReason;
    };
    const Case cases[] = {
        { "the folder vanished", false, "No such file or directory" },
        // A path under a regular file cannot be written, even by root.
        { "a file took the folder's place", true, "Not a directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        // A crash now would leave nothing in the user's folder.
        EXPECT_TRUE(Files().empty());
        ASSERT_GT(dc->EndPage(), 0);
        EXPECT_EQ(dc->LastErrorText(), "");
        // Removing the folder between the last page and EndDoc makes delivery itself fail, after
        // StartDoc, StartPage and EndPage have already succeeded.
        std::filesystem::remove_all(folder);
        if (c.replacedByAFile) std::ofstream(folder) << "not a folder";
        EXPECT_EQ(dc->EndDoc(), SP_ERROR);
        EXPECT_EQ(dc->LastErrorText(),
                  "no se puede escribir " + (folder / "Copiva Print.pdf").string() + ": " + c.systemReason);
        // Clears the obstacle so the same context can deliver again: StartDoc can create the
        // folder anew, which a leftover regular file would prevent.
        std::filesystem::remove_all(folder);

        // The next document that is delivered has nothing to tell.
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        ASSERT_GT(dc->EndPage(), 0);
        ASSERT_GT(dc->EndDoc(), 0);
        EXPECT_EQ(dc->LastErrorText(), "");
        // The next case expects an empty folder while drawing and the plain name "Copiva
        // Print.pdf" in its error text, so the delivered file must go.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(PdfPrinter, HalftoneShrinksSmoothlyAndColorOnColorKeepsPixels)
{
    // One-pixel black and white columns drawn at 80 %: averaged they are
    // grey on the page, nearest-neighbour they stay black and white.
    constexpr int kWidth = 100, kRows = 20;
    // A row takes 100 * 3 = 300 bytes, already a multiple of four, so the rows need no padding
    // here.
    std::vector<unsigned char> bits(std::size_t(kWidth) * 3 * kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) std::fill_n(&bits[(std::size_t(y) * kWidth + x) * 3], 3, x % 2 ? 255 : 0);
    BitmapInfoHeader header;
    header.biWidth = kWidth;
    header.biHeight = kRows;
    for (const int mode : { HALFTONE, COLORONCOLOR }) {
        SCOPED_TRACE(mode);
        const auto dc = Context(300);
        ASSERT_GT(dc->StartDoc({ "stripes" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        dc->SetStretchBltMode(mode);
        // The return value counts source rows, so 20 is expected although the image covers 16 rows
        // on the page.
        ASSERT_EQ(dc->StretchDIBits(0, 0, 80, 16, 0, 0, kWidth, kRows, bits.data(), header), kRows);
        ASSERT_GT(dc->EndPage(), 0);
        ASSERT_GT(dc->EndDoc(), 0);
        const auto pdf = output_.Path() / "out" / "stripes.pdf";
        const auto png = output_.Path() / "page.png";
        // Rendering at 300 dpi, the resolution of the context, makes one image pixel stand for one
        // device dot. Interpolation is switched off in Ghostscript so that any grey comes from the
        // printer's own scaling.
        const std::string command
            = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r300 -dInterpolateControl=0 -sOutputFile='"
            + png.string() + "' '" + pdf.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const QImage page(QString::fromStdString(png.string()));
        ASSERT_FALSE(page.isNull());
        // The printable area starts a quarter inch in.
        int greys = 0;
        for (int x = 75; x < 75 + 80; ++x) {
            // Samples one line through the middle of the 16 rows. A page pixel covers 1.25
            // columns, so averaging gives levels such as 51, 153 and 204, which fall inside the
            // grey band below; unmixed columns stay near 0 or 255.
            const int level = qGray(page.pixel(x, 75 + 8));
            if (level > 40 && level < 215) ++greys;
        }
        if (mode == HALFTONE)
            EXPECT_GE(greys, 40);
        else
            EXPECT_LT(greys, 8);
        // Frees the name for the second mode; otherwise its file would be numbered and the old one
        // would be rendered again.
        std::filesystem::remove(pdf);
    }
}

// A copy below 100 % in HALFTONE: every page pixel is the average of the
// original it covers, so a one-pixel checkerboard prints as an even grey.
// From 100 % up the page is pixel for pixel what COLORONCOLOR prints.
TEST_F(PdfPrinter, HalftoneAveragesBelowFullSizeAndLeavesFullSizeAndAboveAlone)
{
    constexpr int kSide = 100;
    // Rounds a row up to a multiple of four bytes: (300 + 3) / 4 * 4 = 300, so the padding happens
    // to be zero at this width.
    constexpr int kStride = (kSide * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bits(std::size_t(kStride) * kSide, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) std::fill_n(&bits[std::size_t(y) * kStride + x * 3], 3, (x + y) % 2 ? 255 : 0);
    BitmapInfoHeader header;
    header.biWidth = kSide;
    header.biHeight = kSide;
    // Prints the board at the given size and returns the rendered page. It uses EXPECT because
    // ASSERT returns without a value, which does not compile in a lambda that returns an image;
    // callers check for a null image instead.
    const auto printPage = [&](int side, int mode) {
        const auto dc = Context(300);
        EXPECT_GT(dc->StartDoc({ "board" }), 0);
        EXPECT_GT(dc->StartPage(), 0);
        dc->SetStretchBltMode(mode);
        EXPECT_EQ(dc->StretchDIBits(0, 0, side, side, 0, 0, kSide, kSide, bits.data(), header), kSide);
        EXPECT_GT(dc->EndPage(), 0);
        EXPECT_GT(dc->EndDoc(), 0);
        const auto pdf = output_.Path() / "out" / "board.pdf";
        const auto png = output_.Path() / "board.png";
        const std::string command
            = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r300 -dInterpolateControl=0 -sOutputFile='"
            + png.string() + "' '" + pdf.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(pdf);
        return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
    };
    // The printable area starts a quarter inch in.
    constexpr int kOrigin = 75;
    // At side 50 a page pixel covers a 2 by 2 block, half black and half white, so the level is
    // 127 or 128. At side 62 it covers 1.613 pixels each way; the imbalance is at most 0.387 /
    // 1.613 = 0.24 per axis, 0.058 for both, or about 7 levels, hence a spread of 8.
    for (const auto& [side, spread] : { std::pair { 50, 0 }, std::pair { 62, 8 } }) {
        SCOPED_TRACE(side);
        const QImage page = printPage(side, HALFTONE);
        ASSERT_FALSE(page.isNull());
        int lowest = 255, highest = 0;
        for (int y = kOrigin; y < kOrigin + side; ++y)
            for (int x = kOrigin; x < kOrigin + side; ++x) {
                lowest = std::min(lowest, qGray(page.pixel(x, y)));
                highest = std::max(highest, qGray(page.pixel(x, y)));
            }
        EXPECT_GE(lowest, 127 - spread - 2);
        EXPECT_LE(highest, 128 + spread + 2);
        EXPECT_EQ(qGray(page.pixel(kOrigin + side, kOrigin + side / 2)), 255) << "nothing beyond the image";
    }
    for (const int side : { 100, 125, 200 }) {
        SCOPED_TRACE(side);
        const QImage halftone = printPage(side, HALFTONE);
        const QImage plain = printPage(side, COLORONCOLOR);
        ASSERT_FALSE(halftone.isNull());
        EXPECT_TRUE(halftone == plain);
        // Only at side 100 does one source pixel map to one page pixel, so the exact pattern is
        // checked there alone.
        if (side != kSide) continue;
        // Bottom row first: the page's row y is memory row 99 - y.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                ASSERT_EQ(qGray(halftone.pixel(kOrigin + x, kOrigin + y)), (x + kSide - 1 - y) % 2 ? 255 : 0)
                    << x << ", " << y;
            }
    }
}

// Further copies draw the first copy's strips again: the document holds each
// such strip once, and a strip that differs by one pixel is its own.
TEST_F(PdfPrinter, AStripDrawnAgainIsHeldOnceAndADifferentOneIsDrawnAsItIs)
{
    constexpr int kWidth = 300, kRows = 200;
    std::vector<unsigned char> noise(std::size_t(kWidth) * 3 * kRows);
    std::uint32_t state = 12345;
    // Noise hardly compresses, so the file size shows how many strips are stored. The fixed seed
    // gives the same bytes on each run, and the unsigned arithmetic wraps around by definition.
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<unsigned char> changed = noise;
    // Bottom-up rows: the last row in memory is the top row on the page.
    unsigned char* topLeft = &changed[std::size_t(kRows - 1) * kWidth * 3];
    topLeft[0] = topLeft[1] = topLeft[2] = noise[0] < 128 ? 255 : 0;
    BitmapInfoHeader header;
    header.biWidth = kWidth;
    header.biHeight = kRows;

    // Prints one strip per page at full size, in the order given, and returns the path of the PDF.
    // Passing the same pointer twice draws the same pixels again.
    const auto print = [&](const char* name, std::vector<const std::vector<unsigned char>*> pages) {
        const auto dc = Context(300);
        EXPECT_GT(dc->StartDoc({ name }), 0);
        dc->SetStretchBltMode(COLORONCOLOR);
        for (const auto* bits : pages) {
            EXPECT_GT(dc->StartPage(), 0);
            EXPECT_EQ(dc->StretchDIBits(0, 0, kWidth, kRows, 0, 0, kWidth, kRows, bits->data(), header), kRows);
            EXPECT_GT(dc->EndPage(), 0);
        }
        EXPECT_GT(dc->EndDoc(), 0);
        return output_.Path() / "out" / (std::string(name) + ".pdf");
    };
    const auto one = print("one", { &noise });
    const auto three = print("three", { &noise, &noise, &changed });
    const auto size = [](const std::filesystem::path& file) { return double(std::filesystem::file_size(file)); };
    // Two strips' worth of pixels, not three.
    EXPECT_LT(size(three), size(one) * 2.3);
    // The lower limit catches the opposite mistake: if the changed strip were taken for the first
    // one, the file would be about the size of a single strip and the altered pixel would be lost.
    EXPECT_GT(size(three), size(one) * 1.7);

    const auto png = output_.Path() / "page3.png";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r300 -dFirstPage=3 -dLastPage=3 "
                                "-sOutputFile='"
        + png.string() + "' '" + three.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage page(QString::fromStdString(png.string()));
    ASSERT_FALSE(page.isNull());
    // The printable area starts a quarter inch in.
    EXPECT_EQ(qRed(page.pixel(75, 75)), topLeft[2]);
    // DIB pixels are stored blue, green, red, so red is byte 2 of a pixel and byte 3 + 2 = 5 for
    // its neighbour. The neighbour was not altered and must still show its noise value.
    EXPECT_EQ(qRed(page.pixel(76, 75)), topLeft[5]);
}

TEST(FolderDelivery, AFolderWithoutHardLinksGetsACopyAndNothingIsReplaced)
{
    TempFolder folder;
    const auto work = folder.Path() / "work";
    const auto out = folder.Path() / "out";
    std::filesystem::create_directories(out);
    std::ofstream(work, std::ios::binary) << std::string(200000, 'p');
    std::ofstream(out / "doc.pdf") << "kept";
    int links = 0;
    // Stands in for the system's hard link call and fails the way a file system without hard links
    // does, with EPERM. The counter proves that linking was attempted before the copy.
    const HardLink noLinks = [&links](const char*, const char*) {
        ++links;
        errno = EPERM;
        return -1;
    };
    ASSERT_TRUE(DeliverIntoFolder(work, out, "doc", noLinks));
    // Delivering the same work file twice shows that the first delivery left it in place. With
    // "doc.pdf" already taken, the two copies become "(2)" and "(3)".
    ASSERT_TRUE(DeliverIntoFolder(work, out, "doc", noLinks));
    EXPECT_GT(links, 0);
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(out / "doc.pdf"), "kept");
    EXPECT_EQ(read(out / "doc (2).pdf"), std::string(200000, 'p'));
    EXPECT_EQ(read(out / "doc (3).pdf"), std::string(200000, 'p'));
    // A folder that cannot take the file leaves nothing behind.
    EXPECT_FALSE(DeliverIntoFolder(work, folder.Path() / "gone", "doc", noLinks));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "gone"));
}

// The limit is 120 bytes, and a character that would cross it is dropped whole. 119 letters plus a
// two-byte character make 121, so the letters alone remain; 118 plus two make exactly 120, so the
// character stays and the "b" goes. The last case shows the cleaning of slashes and leading dots.
TEST(FolderDelivery, LongNamesAreCutBetweenCharacters)
{
    const std::string e = "\xc3\xa9";        // é, two bytes
    const std::string euro = "\xe2\x82\xac"; // three bytes
    struct Case {
        std::string name, stem;
    };
    const Case cases[] = {
        { std::string(119, 'a') + e + "b", std::string(119, 'a') },
        { std::string(118, 'a') + e + "b", std::string(118, 'a') + e },
        { std::string(118, 'a') + euro, std::string(118, 'a') },
        { std::string(117, 'a') + euro + "b", std::string(117, 'a') + euro },
        { "../" + e, "_" + e },
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileStem(c.name), c.stem) << c.name;
}
