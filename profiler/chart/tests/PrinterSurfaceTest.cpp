/*
 * Checks the printer surface and document at two levels. The first tests run them against a device
 * context that keeps a copy of what it is given and can refuse one named call, so the exact bytes,
 * coordinates, call order and error texts can be compared. The last test prints the same chart
 * through the PDF printer, has Ghostscript turn the PDF back into pixels, and looks for the
 * patches and label where the chart's geometry in inches puts them. That test depends on its
 * fixture, which points the environment at temporary folders and names the PDF printer as the
 * default device before a printer is opened.
 */
#include "PatchChart.h"
#include "PrinterSurface.h"

#include "imaging/PrinterDevice.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A device context that records what is asked of it.
class RecordingContext : public platform::DeviceContext {
public:
    // One StretchDIBits call. The bits are copied because the caller's buffer need not outlive the
    // call, and the stretch mode is the one in force at that moment, not the one left behind
    // afterwards.
    struct Image {
        int x, y, width, height;
        int srcWidth, srcHeight;
        platform::BitmapInfoHeader header;
        std::vector<unsigned char> bits;
        int stretchMode;
    };
    // One TextOut call together with the font, colours and alignment selected when it was made. A
    // later restore of the context therefore cannot change what a test sees here.
    struct Text {
        int x, y;
        std::string text;
        platform::LogFont font;
        platform::ColorRef colour;
        int backgroundMode, align;
    };

    // The two resolutions differ so that a swap of the axes shows up in the results. The width of
    // 2880 dots is 8 inches at 360 dpi. Any other index, the physical offsets included, answers 0.
    int GetDeviceCaps(int index) const override
    {
        switch (index) {
        case platform::LOGPIXELSX:
            return 360;
        case platform::LOGPIXELSY:
            return 720;
        case platform::HORZRES:
            return 2880;
        default:
            return 0;
        }
    }
    void SetAbortProc(std::function<bool()> proc) override { abortProc = std::move(proc); }
    // The name goes into the call list, so the tests check the document's title too. A started job
    // answers with a positive number, a refused one with SP_ERROR.
    int StartDoc(const platform::DocInfo& info) override
    {
        calls.push_back("StartDoc " + info.docName);
        return Refusal("StartDoc") ? platform::SP_ERROR : 7;
    }
    int StartPage() override { return Answer("StartPage"); }
    int EndPage() override { return Answer("EndPage"); }
    int EndDoc() override { return Answer("EndDoc"); }
    int AbortDoc() override { return Answer("AbortDoc"); }
    // Like the platform's own calls, this setter and the four after it hand back the previous
    // value. The code under test needs that value to put the context back as it was.
    int SetStretchBltMode(int mode) override { return std::exchange(stretchMode, mode); }
    platform::LogFont SelectFont(const platform::LogFont& f) override { return std::exchange(font, f); }
    platform::ColorRef SetTextColor(platform::ColorRef c) override { return std::exchange(colour, c); }
    int SetBkMode(int mode) override { return std::exchange(backgroundMode, mode); }
    int SetTextAlign(int a) override { return std::exchange(align, a); }
    bool TextOut(int x, int y, std::string_view text) override
    {
        texts.push_back({ x, y, std::string(text), font, colour, backgroundMode, align });
        return !Refusal("TextOut");
    }
    int StretchDIBits(int x, int y, int w, int h, int, int, int sw, int sh, const void* bits,
                      const platform::BitmapInfoHeader& header) override
    {
        // Rows of 24-bit pixels are padded to a multiple of four bytes: a width of 3 needs 9 bytes
        // and takes (9 + 3) / 4 * 4 = 12.
        const int stride = (header.biWidth * 3 + 3) / 4 * 4;
        const auto* bytes = static_cast<const unsigned char*>(bits);
        // The height may be negative for a top-down bitmap, so its absolute value gives the number
        // of rows to copy.
        images.push_back({ x, y, w, h, sw, sh, header,
                           std::vector<unsigned char>(bytes, bytes + stride * std::abs(header.biHeight)),
                           stretchMode });
        return Refusal("StretchDIBits") ? platform::GDI_ERROR : sh;
    }

    std::vector<std::string> calls;
    std::vector<Image> images;
    std::vector<Text> texts;
    // Name of the call to refuse. While it is empty it matches no call name, so everything
    // succeeds.
    std::string refuse;
    // Starts out set, as if an earlier job had left it, so that a test can tell whether a new
    // document clears it.
    std::function<bool()> abortProc = [] { return false; };
    int stretchMode = platform::HALFTONE;
    platform::LogFont font { 11, 0, 700, false, false, false, platform::FF_SWISS, "Liberation Sans" };
    platform::ColorRef colour = platform::Rgb(1, 2, 3);
    int backgroundMode = platform::OPAQUE;
    int align = platform::TA_BASELINE;

    std::string LastErrorText() const override { return lastError; }
    std::string lastError;

private:
    // Whether `call` is the one refused; its reason is kept as the last error.
    bool Refusal(const char* call)
    {
        // Runs on each call that can be refused, so a call that succeeds wipes the reason of an
        // earlier failure. Code that wants the reason has to read it before it makes another such
        // call.
        lastError = refuse == call ? "the recorder refused " + refuse : std::string();
        return refuse == call;
    }
    int Answer(const char* call)
    {
        calls.push_back(call);
        return Refusal(call) ? platform::SP_ERROR : 1;
    }
};

}

TEST(PrinterSurfaceTest, ImagesGoOutAsBottomUpBlueGreenRedRowsUnsmoothed)
{
    RecordingContext dc;
    PrinterSurface surface(dc);
    EXPECT_EQ(IntPair(360, 720), surface.DotsPerInch());
    EXPECT_EQ(2880, surface.PrintableWidth());

    // Odd width: every row carries padding.
    QImage image(3, 2, QImage::Format_RGB888);
    const std::array<std::array<int, 3>, 6> pixels {
        { { 10, 20, 30 }, { 40, 50, 60 }, { 70, 80, 90 }, { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } }
    };
    // The index runs along the rows: the first three colours fill the top row from left to right,
    // the last three the bottom row.
    for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, qRgb(pixels[i][0], pixels[i][1], pixels[i][2]));
    // The same picture in two memory layouts, three and four bytes per pixel. Both must give
    // identical bytes on the printer.
    const std::vector<QImage> forms = { image, image.convertToFormat(QImage::Format_RGB32) };
    for (const QImage& form : forms) {
        surface.DrawImage(IntRect(100, 200, 130, 220), form);
        const RecordingContext::Image& drawn = dc.images.back();
        // The rectangle is given by its edges, so 100 to 130 and 200 to 220 become a size of 30 by
        // 20, while the source stays 3 by 2 and the context does the stretching.
        EXPECT_EQ((std::array { 100, 200, 30, 20, 3, 2 }),
                  (std::array { drawn.x, drawn.y, drawn.width, drawn.height, drawn.srcWidth, drawn.srcHeight }));
        EXPECT_EQ(3, drawn.header.biWidth);
        // A positive height is what marks the rows as running from the bottom up.
        EXPECT_EQ(2, drawn.header.biHeight);
        EXPECT_EQ(24, drawn.header.biBitCount);
        EXPECT_EQ(0u, drawn.header.biCompression);
        // Bytes within a pixel are reversed as well as the rows: the bottom left pixel (1, 2, 3)
        // comes first, as 3, 2, 1. The three zeros fill each 9-byte row up to 12.
        const std::vector<unsigned char> expected {
            3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0, // bottom image row first
            30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0,
        };
        EXPECT_EQ(expected, drawn.bits) << form.format();
        EXPECT_EQ(platform::COLORONCOLOR, drawn.stretchMode);
        EXPECT_EQ(platform::HALFTONE, dc.stretchMode) << "the context's own mode is put back";
    }
}

TEST(PrinterSurfaceTest, TextIsCentredInTheAskedStyleAndTheContextRestored)
{
    RecordingContext dc;
    PrinterSurface surface(dc);
    // Copied before drawing, since the recorder's font is replaced during the call and has to
    // equal this again afterwards.
    const platform::LogFont before = dc.font;
    // The style is height, width, then red, green and blue. The accented letter checks that the
    // UTF-8 bytes reach the context unchanged.
    surface.DrawCenteredText(1440, 7135, "Impresora: X, página 1 a la 2", { 72, 25, 255, 32, 32 });
    ASSERT_EQ(1u, dc.texts.size());
    const RecordingContext::Text& text = dc.texts[0];
    EXPECT_EQ(1440, text.x);
    EXPECT_EQ(7135, text.y);
    EXPECT_EQ("Impresora: X, página 1 a la 2", text.text);
    EXPECT_EQ(72, text.font.height);
    EXPECT_EQ(25, text.font.width);
    EXPECT_EQ(0, text.font.weight);
    EXPECT_FALSE(text.font.italic || text.font.underline || text.font.strikeOut);
    EXPECT_EQ(platform::FF_MODERN, text.font.pitchAndFamily);
    EXPECT_EQ("", text.font.faceName);
    EXPECT_EQ(platform::Rgb(255, 32, 32), text.colour);
    EXPECT_EQ(platform::TRANSPARENT, text.backgroundMode);
    // With centred, top alignment the point passed on is the middle of the text's upper edge, so
    // the surface can hand over its own arguments without measuring the text.
    EXPECT_EQ(platform::TA_CENTER | platform::TA_TOP, text.align);

    EXPECT_EQ(before.faceName, dc.font.faceName);
    EXPECT_EQ(before.height, dc.font.height);
    EXPECT_EQ(platform::Rgb(1, 2, 3), dc.colour);
    EXPECT_EQ(platform::OPAQUE, dc.backgroundMode);
    EXPECT_EQ(platform::TA_BASELINE, dc.align);
}

TEST(PrinterSurfaceTest, ChartDocumentOnTheContext)
{
    RecordingContext dc;
    {
        // The inner block destroys the document before the calls are compared, so anything its
        // destructor asks of the context would be in the list too.
        PrinterDocument document(dc);
        PatchChart chart;
        chart.PrintChart(document, "Inkjet 9", "Papel fino", "18/12/26");
    }
    const std::vector<std::string> calls {
        "StartDoc Tintora Patches", "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc"
    };
    EXPECT_EQ(calls, dc.calls);
    EXPECT_FALSE(dc.abortProc) << "an earlier job's abort procedure stays out of the chart";
    // One image for each row of patches on each of the two pages, not one for each patch.
    ASSERT_EQ(2u * PatchChart::kRows, dc.images.size());
    // Rows from the last up, at the context's own resolution on each axis.
    const RecordingContext::Image& last = dc.images.front();
    // Row 21 is drawn first. Its left edge is 0.25 inch at 360 dpi, or 90; its top is 9.43 inches
    // at 720 dpi, 6789.6 cut to 6789; its height is 0.38 inch, 273.6 cut to 273. Fractions are
    // dropped, not rounded.
    EXPECT_EQ((std::array { 90, static_cast<int>((21 * 0.43 + 0.4) * 720), 2970, 273 }),
              (std::array { last.x, last.y, last.width, last.height }));
    ASSERT_EQ(2u, dc.texts.size());
    // Half of the 2880 printable dots, and below it 9.91 inches at 720 dpi, 7135.2 cut to 7135.
    EXPECT_EQ(1440, dc.texts[1].x);
    EXPECT_EQ(static_cast<int>(720 * 9.91), dc.texts[1].y);
    EXPECT_EQ("Impresora: Inkjet 9, Modo: Papel fino, página 2 a la 2, 18/12/26", dc.texts[1].text);
}

TEST(PrinterSurfaceTest, RefusalsThrowAndAbortTheDocument)
{
    struct Case {
        const char* refused;
        std::vector<std::string> calls;
        // The error's text: what was refused, and the printer's reason.
        const char* error;
    };
    // A refused StartDoc leaves no job to abort, and a refused EndDoc is not followed by an abort
    // either; a refusal in between ends with AbortDoc. Images and texts are not in the call list,
    // so those two cases share their calls and differ in the error text.
    const Case cases[] = {
        { "StartDoc",
          { "StartDoc Tintora Patches" },
          "la impresora rechazó el documento: the recorder refused StartDoc" },
        { "StartPage",
          { "StartDoc Tintora Patches", "StartPage", "AbortDoc" },
          "la impresora rechazó una página: the recorder refused StartPage" },
        { "StretchDIBits",
          { "StartDoc Tintora Patches", "StartPage", "AbortDoc" },
          "la impresora rechazó una imagen: the recorder refused StretchDIBits" },
        { "TextOut",
          { "StartDoc Tintora Patches", "StartPage", "AbortDoc" },
          "la impresora rechazó un texto: the recorder refused TextOut" },
        { "EndPage",
          { "StartDoc Tintora Patches", "StartPage", "EndPage", "AbortDoc" },
          "la impresora rechazó una página: the recorder refused EndPage" },
        { "EndDoc",
          { "StartDoc Tintora Patches", "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc" },
          "la impresora rechazó el documento: the recorder refused EndDoc" },
    };
    for (const Case& c : cases) {
        RecordingContext dc;
        // Has to be set before the document is made, because StartDoc itself is one of the refused
        // calls.
        dc.refuse = c.refused;
        std::string error;
        try {
            PrinterDocument document(dc);
            PatchChart chart;
            chart.PrintChart(document, "Inkjet 9", "Papel fino", "18/12/26");
            // Reached when nothing was thrown. Without it, a refusal that went unnoticed would
            // show up merely as an empty error text.
            ADD_FAILURE() << c.refused << ": the chart printed";
        } catch (const PrinterDocumentError& refusal) {
            error = refusal.what();
        }
        // AbortDoc empties the recorder's last error, so a message that still carries the reason
        // proves that it was read before the abort.
        EXPECT_EQ(error, c.error) << c.refused;
        // Compared after the try block, when unwinding has already destroyed the document, so an
        // abort made by its destructor counts as well.
        EXPECT_EQ(c.calls, dc.calls) << c.refused;
    }
}

namespace {

// The chart printed by the built-in PDF printer, as Ghostscript draws it.
class PdfChartTest : public ::testing::Test {
protected:
    static constexpr int kDpi = 300;

    // Members are built in the order of their declaration, so the folders exist before the
    // variables that name them. The profile entries are written in the body, once both variables
    // are set.
    PdfChartTest()
        : windowsEnvironment_("COPIVA_WINDOWS_DIR", windows_.Path().c_str()),
          programEnvironment_("COPIVA_PROGRAM_DIR", program_.Path().c_str())
    {
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
        platform::WriteProfileString("Copiva PDF", "Folder", (work_.Path() / "out").string());
    }

    // Every page of the PDF at the printer's resolution.
    std::vector<QImage> Rasterise(const fs::path& pdf)
    {
        QProcess gs;
        const fs::path pattern = work_.Path() / "page%d.ppm";
        // The arguments go to the program as a list, with no shell to split paths that hold
        // spaces. Ghostscript replaces %d in the output name by the page number, starting at 1.
        gs.start(QStringLiteral("gs"),
                 { QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r%1").arg(kDpi),
                   QStringLiteral("-sOutputFile=") + QString::fromStdString(pattern.string()),
                   QString::fromStdString(pdf.string()) });
        std::vector<QImage> pages;
        // Waits up to two minutes. A program that is missing, slow, crashed or unsuccessful gives
        // an empty list, which the caller's check on the page count reports.
        if (!gs.waitForFinished(120000) || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0) return pages;
        // The number of pages is not known beforehand, so the loop reads on until a numbered file
        // is absent or unreadable.
        for (int n = 1;; ++n) {
            QImage page(QString::fromStdString((work_.Path() / ("page" + std::to_string(n) + ".ppm")).string()));
            if (page.isNull()) break;
            pages.push_back(page.convertToFormat(QImage::Format_RGB888));
        }
        return pages;
    }

    // The folders stay declared above the variables: destruction runs backwards, so the variables
    // go first and do not outlive the folders they point to.
    TempFolder windows_;
    TempFolder program_;
    TempFolder work_;
    ScopedEnvironment windowsEnvironment_;
    ScopedEnvironment programEnvironment_;
};

// Expects three bytes per pixel, which Rasterise guarantees by converting each page, and
// coordinates inside the image, since nothing is checked here.
std::array<int, 3> PixelAt(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + x * 3;
    return { p[0], p[1], p[2] };
}

// Takes the colour from the chart class itself, so the comparison tests where and how faithfully
// patches are printed, not whether the colour table is right.
std::array<int, 3> ChartColour(int page, int row, int column)
{
    int rgb[3];
    PatchChart::ColourValues(PatchChart::ColourIndex(page, row, column), rgb);
    return { rgb[0], rgb[1], rgb[2] };
}

bool IsWhite(const std::array<int, 3>& p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

}

TEST_F(PdfChartTest, BothPagesCarryTheChartsColoursWhereItsGeometryPutsThem)
{
    PrinterDevice printer;
    ASSERT_EQ(platform::kPdfPrinterName, printer.GetDeviceName());
    ASSERT_TRUE(printer.SetResolution(kDpi));
    ASSERT_NE(nullptr, printer.GetDC());
    const platform::DeviceContext& dc = *printer.GetDC();
    // The rasterised page covers the whole sheet while the chart counts from the printable area,
    // so these offsets are added to every expected position.
    const int offsetX = dc.GetDeviceCaps(platform::PHYSICALOFFSETX);
    const int offsetY = dc.GetDeviceCaps(platform::PHYSICALOFFSETY);
    const int centreX = offsetX + dc.GetDeviceCaps(platform::HORZRES) / 2;
    {
        // The document has to be closed and destroyed before the PDF is looked for, hence the
        // block.
        PrinterDocument document(printer);
        PatchChart chart;
        chart.PrintChart(document, "Copiva PDF", "Papel fino", "18/12/26");
        EXPECT_EQ(IntPair(kDpi, kDpi), chart.PrintedDotsPerInch());
    }
    const fs::path pdf = work_.Path() / "out" / "Tintora Patches.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    if (const char* keep = std::getenv("COPIVA_KEEP_PRINTS")) {
        // The error code overload keeps a failed copy from throwing; keeping the prints is a
        // convenience and does not decide the test.
        std::error_code error;
        fs::copy_file(pdf, fs::path(keep) / "chart.pdf", fs::copy_options::overwrite_existing, error);
    }
    const std::vector<QImage> pages = Rasterise(pdf);
    ASSERT_EQ(2u, pages.size()) << "Ghostscript could not read the PDF";

    for (int p = 0; p < 2; ++p) {
        const QImage& page = pages[static_cast<std::size_t>(p)];
        // Letter paper, 8.5 by 11 inches, is 2550 by 3300 pixels at 300 dpi. The width is computed
        // in tenths of an inch to stay in whole numbers.
        ASSERT_EQ(85 * kDpi / 10, page.width());
        ASSERT_EQ(11 * kDpi, page.height());
        // Counts every wrong pixel of the page, but the loop below reports the first five alone,
        // so that a shifted chart does not flood the output.
        long wrong = 0;
        for (int r = 0; r < PatchChart::kRows; ++r) {
            // A patch is 0.38 inch on a 0.43 inch pitch; rows start 0.4 inch
            // and columns 0.25 inch into the printable area.
            const int top = offsetY + static_cast<int>((r * 0.43 + 0.4) * kDpi);
            for (int c = 0; c < PatchChart::kColumns; ++c) {
                // Columns are cut to hundredths of an inch before they are scaled, unlike rows.
                // Column 1 starts 43 hundredths after column 0, which is 129 pixels, so at offsetX
                // + 75 + 129.
                const int left = offsetX + kDpi / 4 + static_cast<int>(c * 0.43 * 100) * kDpi / 100;
                // Half of a patch's 114 pixels (0.38 inch at 300 dpi), so this is its middle.
                const int cx = left + 57, cy = top + 57;
                const auto expected = ChartColour(p, r, c);
                // 0.33 inch around the centre is inside every patch, even the narrower ones.
                for (int y = cy - 50; y <= cy + 50; ++y)
                    for (int x = cx - 50; x <= cx + 50; ++x)
                        if (PixelAt(page, x, y) != expected && ++wrong <= 5)
                            ADD_FAILURE() << "page " << p + 1 << " row " << r << " column " << c << " at (" << x << ", "
                                          << y << ")";
                // The gaps between patches stay paper white.
                EXPECT_TRUE(IsWhite(PixelAt(page, cx + 63, cy))) << p << " " << r << " " << c;
                EXPECT_TRUE(IsWhite(PixelAt(page, cx, cy + 63))) << p << " " << r << " " << c;
            }
        }
        EXPECT_EQ(0, wrong) << "patch pixels off the chart's colour on page " << p + 1;

        // The label: red ink in its band centred on the printable area, and
        // nothing between the last row and the band.
        const int bandTop = offsetY + static_cast<int>(kDpi * 9.91);
        // Starting values that any inked pixel will replace. If the band is empty, inkRight stays
        // -1, which the check after the loop catches.
        int inkLeft = page.width(), inkRight = -1;
        long notRed = 0;
        for (int y = bandTop; y < bandTop + kDpi / 10 + 2; ++y)
            for (int x = 0; x < page.width(); ++x) {
                const auto pixel = PixelAt(page, x, y);
                if (!IsWhite(pixel)) {
                    // Counts pixels where red does not exceed green or where green and blue
                    // differ. Smoothed edges pass, since a blend of white and (255, 32, 32) keeps
                    // green and blue equal.
                    notRed += pixel[0] <= pixel[1] || pixel[1] != pixel[2];
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        ASSERT_GE(inkRight, 0) << "no label on page " << p + 1;
        EXPECT_EQ(0, notRed) << "label pixels that are not of its red";
        EXPECT_GT(inkRight - inkLeft, 2 * kDpi) << "the label is a whole line";
        EXPECT_NEAR((inkLeft + inkRight) / 2.0, centreX, kDpi / 10.0);
        // The last row's top plus the height of a patch. The scan below stays two pixels clear of
        // both the row and the label for rounding, and looks at every third column to save time.
        const int lastRowBottom = offsetY + static_cast<int>((21 * 0.43 + 0.4) * kDpi) + 114;
        for (int y = lastRowBottom + 2; y < bandTop - 2; ++y)
            for (int x = 0; x < page.width(); x += 3)
                ASSERT_TRUE(IsWhite(PixelAt(page, x, y))) << "(" << x << ", " << y << ")";
    }

    if (const char* keep = std::getenv("COPIVA_KEEP_PRINTS"))
        pages[1].save(QString::fromStdString((fs::path(keep) / "chart-page2.png").string()));
}
