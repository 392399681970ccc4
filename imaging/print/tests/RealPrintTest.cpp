/*
 * Prints a computed picture or a line of text through the real printing path, turns the resulting
 * PDF back into pixels and checks it against what was drawn. The printer is chosen by the
 * profile's "windows"/"device" entry, which each test that builds a PrinterDevice writes first,
 * because the device is built from it. Output comes either from the built-in PDF printer or from a
 * queue of a CUPS server started just for the test. PrintPicture and ExpectPage are two halves of
 * one check: both compute the position from the same Placement and the same printer, so a change
 * to the geometry in one needs the same change in the other. The output can be read only once the
 * PrintJob has gone out of scope and, for a queue, once the server reports its jobs completed.
 */
#include "imaging/PrintAbortDialog.h"
#include "imaging/PrintJob.h"
#include "imaging/PrinterDevice.h"

#include "PageRaster.h"
#include "PrivateCupsServer.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace {

namespace fs = std::filesystem;

// A picture whose every pixel differs from its neighbours, so that a shift,
// a flip or a lossy encoding shows.
struct Picture {
    static constexpr int kWidth = 101; // odd: its rows carry padding
    // Not a multiple of the 10-line strips, so the last strip has 7 lines and the short-strip case
    // is exercised too.
    static constexpr int kHeight = 57;
    static unsigned char Red(int x, int y) { return static_cast<unsigned char>((x * 37 + y * 11) % 256); }
    static unsigned char Green(int x, int y) { return static_cast<unsigned char>((x * 5 + y * 29 + 3) % 256); }
    // Squaring x makes the step between neighbours grow: from x to x + 1 blue changes by 2x + 1,
    // which is odd and below 256 for this width, so two pixels side by side differ in blue at
    // least.
    static unsigned char Blue(int x, int y) { return static_cast<unsigned char>((x * x + y * 7) % 256); }
};

// The default of 150 scan dpi gives whole scales at the printer resolutions used here, 2 at 300
// dpi and 4 at 600, and the pixel comparison in ExpectPage depends on that.
struct Placement {
    double left = 1.0; // inches from the printable area's corner
    double top = 0.5;
    int scanDpi = 150;
};

// Prints the picture as the print sink does: strips of 10 lines, each
// turned bottom row first, stretched to printer pixels at printer dpi /
// scan dpi.
bool PrintPicture(PrinterDevice& printer, const Placement& where)
{
    // The job lives exactly as long as this function. Callers look for output after it returns,
    // when the job's destructor has run.
    PrintJob job(&printer, nullptr, false);
    if (!job.IsStarted()) return false;
    const int dpi = printer.GetLogPixelsX();
    const double scale = static_cast<double>(dpi) / where.scanDpi;
    const int x = static_cast<int>(dpi * where.left);
    int runningY = static_cast<int>(where.top * dpi);
    // Kept apart from runningY so that the height drawn so far can be measured against the ideal
    // height.
    const int yOrigin = runningY;
    // DIB rows are padded to a multiple of 4 bytes. Here 101 * 3 = 303 bytes become (303 + 3) / 4
    // * 4 = 304, one padding byte per row.
    const int stride = (Picture::kWidth * 3 + 3) / 4 * 4;
    int linesPrinted = 0;
    for (int first = 0; first < Picture::kHeight; first += 10) {
        const int n = std::min(10, Picture::kHeight - first);
        // Zero filled, so the padding byte that the pixel loop does not write has a defined value.
        std::vector<unsigned char> rows(std::size_t(stride) * n, 0);
        for (int i = 0; i < n; ++i) {
            unsigned char* row = rows.data() + std::size_t(n - 1 - i) * stride;
            for (int px = 0; px < Picture::kWidth; ++px) {
                // 24-bit DIB pixels are stored blue, green, red, the reverse of the order in which
                // ExpectPage reads the raster.
                row[px * 3 + 0] = Picture::Blue(px, first + i);
                row[px * 3 + 1] = Picture::Green(px, first + i);
                row[px * 3 + 2] = Picture::Red(px, first + i);
            }
        }
        platform::BitmapInfoHeader header;
        header.biWidth = Picture::kWidth;
        header.biHeight = n;
        // Truncated, so at a fractional scale each strip may fall short by part of a pixel. The
        // next step makes up for it.
        int h = static_cast<int>(scale * n);
        linesPrinted += n;
        // Once the shortfall reaches a whole pixel, this strip is stretched to close it, so that
        // strips neither drift nor leave gaps. At 250 dpi the scale is 1.667: strip one gets 16 of
        // 16.67 rows; after strip two the ideal is 33.33 against 32, so its height becomes 33 - 16
        // = 17. At whole scales this never applies.
        if (linesPrinted * scale - ((runningY - yOrigin) + h) >= 1.0)
            h = static_cast<int>(linesPrinted * scale - (runningY - yOrigin));
        const int drawn = printer.GetDC()->StretchDIBits(x, runningY, static_cast<int>(scale * Picture::kWidth + 0.5),
                                                         h, 0, 0, Picture::kWidth, n, rows.data(), header);
        if (drawn == platform::GDI_ERROR) return false;
        runningY += h;
        // True means the print was cancelled. The job is aborted before returning, and the caller
        // sees the same false as for a failed start or a failed strip.
        if (job.PumpMessages()) {
            job.Abort();
            return false;
        }
    }
    return true;
}

// Every pixel of the page: the picture's where it was placed, white elsewhere.
void ExpectPage(const PageRaster& page, PrinterDevice& printer, const Placement& where)
{
    const int dpi = printer.GetLogPixelsX();
    // Whole-number division, so the comparison fits only resolutions that are multiples of the
    // scan dpi. At 250 dpi it would give 1 while PrintPicture stretches by 1.667.
    const int scale = dpi / where.scanDpi;
    // Drawing coordinates start at the printable area's corner, but the raster starts at the
    // paper's edge, so the unprintable margin is added. With a margin of 0.25 inch at 300 dpi and
    // the default placement, x starts at 75 + 300 = 375.
    const int originX = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETX) + static_cast<int>(dpi * where.left);
    const int originY = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETY) + static_cast<int>(where.top * dpi);
    long wrong = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const int px = x - originX;
            const int py = y - originY;
            // The tests for px >= 0 and py >= 0 must come before the divisions below: integer
            // division rounds towards zero, so -1 / 2 would be taken for picture pixel 0.
            const bool inside = px >= 0 && py >= 0 && px < Picture::kWidth * scale && py < Picture::kHeight * scale;
            unsigned char expected[3] = { 255, 255, 255 };
            if (inside) {
                expected[0] = Picture::Red(px / scale, py / scale);
                expected[1] = Picture::Green(px / scale, py / scale);
                expected[2] = Picture::Blue(px / scale, py / scale);
            }
            const unsigned char* actual = page.Pixel(x, y);
            if (actual[0] != expected[0] || actual[1] != expected[1] || actual[2] != expected[2]) {
                // Only the first five differences are reported one by one, as a shifted picture
                // would otherwise give thousands of messages. The count goes on for the total
                // below.
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(actual[0]) << "," << int(actual[1])
                                  << "," << int(actual[2]) << ", expected " << int(expected[0]) << ","
                                  << int(expected[1]) << "," << int(expected[2])
                                  << (inside ? " (picture)" : " (white)");
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ at " << dpi << " dpi";
}

// Does nothing unless the variable is set. A copy that fails, for instance because the folder does
// not exist, leaves its reason in error and does not fail the test. An earlier file of the same
// name is replaced.
void KeepForLooking(const fs::path& pdf, const std::string& name)
{
    // Set to keep the printed files of a run for looking at them.
    if (const char* folder = std::getenv("COPIVA_KEEP_PRINTS")) {
        std::error_code error;
        fs::copy_file(pdf, fs::path(folder) / name, fs::copy_options::overwrite_existing, error);
    }
}

// Gives each test its own profile folder and its own output folder, so that printers and files of
// one test are not met by the next.
class RealPrint : public ::testing::Test {
protected:
    RealPrint() : windows_("COPIVA_WINDOWS_DIR", windowsFolder_.Path().c_str())
    {
        // Written in the body, not earlier, because by then windows_ has set the variable that
        // names the profile folder.
        platform::WriteProfileString("Copiva PDF", "Folder", (work_.Path() / "out").string());
    }

    // The order of these members matters: windows_ is built from the path of windowsFolder_, and
    // members are initialised as declared. Destruction runs the other way, so the variable is
    // dealt with before the folder it names goes.
    TempFolder windowsFolder_;
    TempFolder work_;
    ScopedEnvironment windows_;
};

}

TEST_F(RealPrint, PdfPrinterPlacesThePictureExactly)
{
    // The entry has the form name, driver, port, separated by commas. DeviceOfEntry relies on the
    // name being first.
    platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    for (const int dpi : { 300, 600 }) {
        PrinterDevice printer;
        ASSERT_EQ(printer.GetDeviceName(), "Copiva PDF");
        ASSERT_TRUE(printer.SetResolution(dpi));
        ASSERT_EQ(printer.GetLogPixelsX(), dpi);
        DoubleRect paper;
        printer.GetPaperRect(paper);
        // Paper edges are measured from the printable area's corner, so the left margin shows as a
        // negative number: 8.25 + 0.25 gives the 8.5 inches of Letter.
        EXPECT_DOUBLE_EQ(paper.left, -0.25);
        EXPECT_DOUBLE_EQ(paper.right, 8.25);
        EXPECT_DOUBLE_EQ(paper.bottom, 10.75);

        ASSERT_TRUE(PrintPicture(printer, {}));
        // Both rounds print into the same folder, and the first file is still there at 600 dpi, so
        // the second one is expected under a numbered name.
        const fs::path pdf = work_.Path() / "out" / (dpi == 300 ? "Copiva Print.pdf" : "Copiva Print (2).pdf");
        ASSERT_TRUE(fs::exists(pdf));
        KeepForLooking(pdf, "pdf-" + std::to_string(dpi) + ".pdf");
        const auto page = PageRaster::FromPdf(pdf, dpi, work_.Path() / "page.ppm");
        ASSERT_TRUE(page) << "Ghostscript could not read the PDF";
        // 8.5 inches in whole numbers: 85 * 300 / 10 = 2550 and 85 * 600 / 10 = 5100.
        ASSERT_EQ(page->width, 85 * dpi / 10);
        ASSERT_EQ(page->height, 11 * dpi);
        ExpectPage(*page, printer, {});
    }
}

TEST_F(RealPrint, JobOnAWorkerThreadPrintsTheSamePage)
{
    platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    PrinterDevice printer;
    // Both flags are shared with the worker, hence atomic. printed is set before done, so a
    // finished loop implies a valid result.
    std::atomic<bool> done { false };
    std::atomic<bool> printed { false };
    std::thread worker([&] {
        printed = PrintPicture(printer, {});
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The main thread keeps handling events while the worker prints, in slices of up to 5 ms.
    // Joining right away would leave anything the print posts to this thread unhandled.
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done) {
        ADD_FAILURE() << "the worker's print did not end";
        // There is no way to leave the test in order here: join could wait forever, and destroying
        // a joinable thread ends the process anyway, while the worker still refers to locals of
        // this function.
        std::abort();
    }
    worker.join();
    ASSERT_TRUE(printed);
    // No resolution is set in this test, so the raster at 300 dpi matches only if the printer
    // starts at 300 dpi.
    const auto page = PageRaster::FromPdf(work_.Path() / "out" / "Copiva Print.pdf", 300, work_.Path() / "w.ppm");
    ASSERT_TRUE(page);
    ExpectPage(*page, printer, {});
}

TEST_F(RealPrint, CancelledPdfLeavesNoFile)
{
    platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    PrinterDevice printer;
    {
        // Unlike the other jobs here this one asks for the abort dialog, which the test then
        // rejects in place of a user.
        PrintJob job(&printer, nullptr, true);
        ASSERT_TRUE(job.IsStarted());
        ASSERT_NE(PrintJob::CurrentDialog(), nullptr);
        PrintJob::CurrentDialog()->reject();
        // The rejection reaches the job through PumpMessages, the same call that PrintPicture
        // makes after each strip.
        ASSERT_TRUE(job.PumpMessages());
        job.Abort();
    }
    std::error_code error;
    // The job has been destroyed by now. On an error is_empty gives false, so a missing output
    // folder would fail the test as well.
    EXPECT_TRUE(fs::is_empty(work_.Path() / "out", error));
}

namespace {

// A folder that does not exist or cannot be opened gives an empty list, not an exception. The
// order of the files is whatever the file system returns.
std::vector<fs::path> PdfsIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".pdf") found.push_back(entry.path());
    return found;
}

}

TEST_F(RealPrint, PrintQueueOfAPrivateServerPrintsThePicture)
{
    PrivateCupsServer server(work_.Path() / "cups");
    ScopedEnvironment serverAddress("CUPS_SERVER", nullptr);
    // Start returns an empty string on success and otherwise the reason. A machine that cannot run
    // a print server skips the test instead of failing it.
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << "no private print server here: " << why;

    // The queue writes into the server's own folder: nothing of another run
    // is seen there, and nothing is left behind.
    const fs::path outFolder = server.PdfFolder();
    ASSERT_TRUE(PdfsIn(outFolder).empty());
    platform::WriteProfileString("windows", "device",
                                 std::string(PrivateCupsServer::kQueue) + ",winspool," + server.PdfDevice());
    const int dpi = 300;
    std::vector<fs::path> printed;
    {
        PrinterDevice printer;
        ASSERT_EQ(printer.GetDeviceName(), PrivateCupsServer::kQueue);
        EXPECT_FALSE(printer.GetDriverName().empty());
        EXPECT_EQ(printer.GetPortName(), server.PdfDevice());
        const auto printers = platform::ActiveSpooler().EnumPrinters();
        // The server has just its one queue, which comes first, followed by the built-in PDF
        // printer. More entries would mean that printers from outside the private server show
        // through.
        ASSERT_EQ(printers.size(), 2u);
        EXPECT_EQ(printers[0].name, PrivateCupsServer::kQueue);
        EXPECT_EQ(printers[0].driver, printer.GetDriverName());
        EXPECT_EQ(printers[1].name, platform::kPdfPrinterName);
        EXPECT_EQ(platform::ActiveSpooler().DefaultPrinterName(), platform::kPdfPrinterName)
            << "the private server has no default queue";
        const auto papers = printer.BuildPaperList();
        ASSERT_TRUE(papers);
        bool letter = false;
        // The width is compared with a tolerance, since paper sizes may be converted between
        // units. The names gathered below only serve the failure message.
        for (const PaperIndex& paper : *papers)
            letter = letter || (paper.GetName() == "Letter" && std::abs(paper.GetWidth() - 8.5) < 0.01);
        std::string names;
        for (const PaperIndex& paper : *papers) names += paper.GetName() + "; ";
        EXPECT_TRUE(letter) << names;
        ASSERT_TRUE(printer.SetResolution(dpi));
        ASSERT_TRUE(PrintPicture(printer, {}));
        // A queue works on its own after the job is handed over, so the folder may still be empty
        // when PrintPicture returns.
        ASSERT_TRUE(server.WaitForCompletedJobs(std::chrono::seconds(60))) << "the job did not complete";
        printed = PdfsIn(outFolder);
        ASSERT_EQ(printed.size(), 1u) << "in " << outFolder;
        KeepForLooking(printed[0], "queue-300.pdf");
        const auto page = PageRaster::FromPdf(printed[0], dpi, work_.Path() / "queue.ppm");
        ASSERT_TRUE(page);
        // Letter at 300 dpi: 8.5 * 300 = 2550 by 11 * 300 = 3300.
        ASSERT_EQ(page->width, 2550);
        ASSERT_EQ(page->height, 3300);
        ExpectPage(*page, printer, {});
    }
}

// A queue that refuses the finished document: the context tells which queue
// and what the print server said.
TEST_F(RealPrint, AQueueThatRefusesTheJobSaysWhy)
{
    for (const bool serverDown : { false, true }) {
        SCOPED_TRACE(serverDown ? "the server went down" : "the queue rejects jobs");
        PrivateCupsServer server(work_.Path() / (serverDown ? "cups-down" : "cups-rejecting"));
        ScopedEnvironment serverAddress("CUPS_SERVER", nullptr);
        if (const std::string why = server.Start(); !why.empty())
            GTEST_SKIP() << "no private print server here: " << why;
        // Uses the device context directly, without PrinterDevice and PrintJob, so that the result
        // of EndDoc and its error text can be checked.
        const auto dc = platform::ActiveSpooler().CreateDC(PrivateCupsServer::kQueue, nullptr);
        ASSERT_TRUE(dc);
        ASSERT_GT(dc->StartDoc({ "Copiva Print" }), 0);
        ASSERT_GT(dc->StartPage(), 0);
        ASSERT_GT(dc->EndPage(), 0);
        // The queue turns bad only after the page is complete. Starting the document has then
        // already succeeded, and EndDoc is where the refusal must show.
        if (serverDown)
            server.Stop();
        else
            ASSERT_TRUE(server.RejectJobs());
        EXPECT_EQ(dc->EndDoc(), platform::SP_ERROR);
        const std::string prefix
            = std::string("la cola de impresión ") + PrivateCupsServer::kQueue + " rechazó el trabajo: ";
        const std::string reason = dc->LastErrorText();
        // Must stay an ASSERT: substr below throws when the text is shorter than the prefix, and
        // this check ends the test before that.
        ASSERT_EQ(reason.substr(0, prefix.size()), prefix);
        const std::string said = reason.substr(prefix.size());
        EXPECT_FALSE(said.empty() || said == "no reason given") << reason;
        // libcups remembers the server it was pointed at. Going back to its default keeps the next
        // round from talking to this round's server.
        cupsSetServer(nullptr);
    }
}

TEST_F(RealPrint, TextLandsCentredWhereItIsAligned)
{
    platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
    PrinterDevice printer;
    const int dpi = 300;
    ASSERT_TRUE(printer.SetResolution(dpi));
    platform::DeviceContext* dc = printer.GetDC();
    // Half of the printable width, not of the paper. The margin is added only when the result is
    // compared with the raster.
    const int centreX = dc->GetDeviceCaps(platform::HORZRES) / 2;
    const int top = static_cast<int>(dpi * 9.91);
    {
        PrintJob job(&printer, nullptr, false);
        ASSERT_TRUE(job.IsStarted());
        platform::LogFont font;
        font.height = dpi / 10;
        font.width = dpi / 14;
        font.pitchAndFamily = platform::FF_MODERN;
        dc->SelectFont(font);
        dc->SetTextColor(platform::Rgb(255, 32, 32));
        dc->SetBkMode(platform::TRANSPARENT);
        // SetTextAlign returns the previous alignment, so this also checks that a new context
        // starts at left and top.
        EXPECT_EQ(dc->SetTextAlign(platform::TA_CENTER), platform::TA_LEFT | platform::TA_TOP);
        ASSERT_TRUE(dc->TextOut(centreX, top, "Impresora: Copiva PDF, Modo: Papel Normal"));
    }
    const auto page = PageRaster::FromPdf(work_.Path() / "out" / "Copiva Print.pdf", dpi, work_.Path() / "t.ppm");
    ASSERT_TRUE(page);
    // The bounding box starts inside out, so the first printed pixel sets all four sides. right
    // stays -1 if nothing was printed, which is what the check after the loop looks for.
    int left = page->width, right = -1, highest = page->height, lowest = -1;
    bool pureColour = false;
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            const unsigned char* p = page->Pixel(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            // Anything printed is the text's red, or its blend with white.
            EXPECT_EQ(p[0], 255) << x << ", " << y;
            // Blending (255, 32, 32) with white leaves red at 255 and moves green and blue
            // together, for example to (255, 143, 143) at about half coverage.
            EXPECT_EQ(p[1], p[2]) << x << ", " << y;
            // Edge pixels alone could pass as a paler colour, so at least one fully covered pixel
            // must show the exact text colour.
            pureColour = pureColour || (p[1] == 32 && p[2] == 32);
            left = std::min(left, x);
            right = std::max(right, x);
            highest = std::min(highest, y);
            lowest = std::max(lowest, y);
        }
    ASSERT_GE(right, 0) << "nothing printed";
    EXPECT_TRUE(pureColour);
    const int offsetX = dc->GetDeviceCaps(platform::PHYSICALOFFSETX);
    const int offsetY = dc->GetDeviceCaps(platform::PHYSICALOFFSETY);
    EXPECT_NEAR((left + right) / 2.0, offsetX + centreX, 4.0);
    EXPECT_GE(highest, offsetY + top);
    // With top alignment the text hangs down from the given y and has to fit into one font height,
    // 30 pixels at 300 dpi.
    EXPECT_LE(lowest, offsetY + top + dpi / 10);
    // 41 characters of an average width of dpi / 14.
    EXPECT_NEAR(right - left, 41.0 * dpi / 14, dpi / 14.0 * 2);
}

namespace {

// Returns the part before the first comma, so "Copiva PDF,winspool,PDF:" gives "Copiva PDF".
// Without a comma the whole entry comes back, and a missing entry gives an empty string.
std::string DeviceOfEntry()
{
    const std::string entry = platform::GetProfileString("windows", "device", "");
    return entry.substr(0, entry.find(','));
}

// Both names must stand in the same line, each in double quotes. The quotes keep a longer name
// that merely contains one of them from counting, and two lines with one name each do not count
// either.
bool SaysBoth(const std::vector<std::string>& lines, const std::string& gone, const std::string& now)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find('"' + gone + '"') != std::string::npos && line.find('"' + now + '"') != std::string::npos;
    });
}

}

// WIN.INI still names a printer that went away. The default moves as the
// system moves it: to the print server's default queue, else to the built-in
// PDF printer; WIN.INI keeps the move, the log tells which printer went, and
// a copy lands on the printer that took its place.
TEST_F(RealPrint, ARememberedPrinterThatWentAwayGivesWayAndTheCopyLands)
{
    enum class Gone { ServerDown, QueueRemoved, QueueRemovedServerHasADefault };
    struct Case {
        const char* what;
        Gone gone;
    };
    const Case cases[] = {
        { "the print server is down", Gone::ServerDown },
        { "the queue was removed", Gone::QueueRemoved },
        { "the queue was removed, the server has a default queue", Gone::QueueRemovedServerHasADefault },
    };
    constexpr const char* kRemembered = "copiva_remembered";
    constexpr const char* kServerDefault = "copiva_server_default";
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        // Each round has its own output folder and server folder, so the PDF gets its plain name
        // every time and no file of an earlier round can be mistaken for this one's.
        const fs::path out = work_.Path() / ("out-" + std::to_string(round));
        platform::WriteProfileString("Copiva PDF", "Folder", out.string());
        PrivateCupsServer server(work_.Path() / ("cups-" + std::to_string(round)));
        ScopedEnvironment serverAddress("CUPS_SERVER", nullptr);
        if (const std::string why = server.Start(); !why.empty())
            GTEST_SKIP() << "no private print server here: " << why;
        ASSERT_TRUE(server.AddQueue(kRemembered));
        // This queue exists in every round but becomes the default only in the last. In the round
        // where just the remembered queue is removed, the move must therefore go to the PDF
        // printer, not to any queue that happens to be left.
        ASSERT_TRUE(server.AddQueue(kServerDefault));
        platform::WriteProfileString("windows", "device",
                                     std::string(kRemembered) + ",winspool,file://"
                                         + server.OutputOf(kRemembered).string());
        {
            // While it is there it stays the printer.
            PrinterDevice printer;
            ASSERT_EQ(printer.GetDeviceName(), kRemembered);
        }
        // The printer goes away after one PrinterDevice has ended and before the next is built, as
        // between two runs of the program.
        switch (c.gone) {
        case Gone::ServerDown:
            server.Stop();
            break;
        case Gone::QueueRemoved:
            ASSERT_TRUE(server.RemoveQueue(kRemembered));
            break;
        case Gone::QueueRemovedServerHasADefault:
            ASSERT_TRUE(server.RemoveQueue(kRemembered));
            ASSERT_TRUE(server.SetDefaultQueue(kServerDefault));
            break;
        }
        const bool toTheQueue = c.gone == Gone::QueueRemovedServerHasADefault;
        const std::string expected = toTheQueue ? kServerDefault : std::string(platform::kPdfPrinterName);

        // Has to exist before the PrinterDevice, because the move is made and logged while the
        // device is being built.
        LogCapture log("copiva.data");
        PrinterDevice printer;
        EXPECT_EQ(printer.GetDeviceName(), expected);
        EXPECT_EQ(DeviceOfEntry(), expected) << "WIN.INI keeps the move";
        EXPECT_TRUE(SaysBoth(log.Lines(), kRemembered, expected))
            << (log.Lines().empty() ? std::string("nothing logged") : log.Lines().front());
        const int dpi = printer.GetLogPixelsX();
        ASSERT_GT(dpi, 0) << "a device context of the printer that took its place";
        DoubleRect paper;
        printer.GetPaperRect(paper);
        // A loose bound that holds for either outcome: A4 is about 8.27 inches wide and Letter
        // 8.5.
        EXPECT_GT(paper.Width(), 8.0);

        ASSERT_TRUE(PrintPicture(printer, {}));
        if (toTheQueue) {
            ASSERT_TRUE(server.WaitForCompletedJobs(std::chrono::seconds(60), kServerDefault));
            // At 72 dpi one pixel is one point, so the raster's size can be read as the paper
            // size. ExpectPage cannot be used at this resolution, as 72 / 150 is 0 in whole
            // numbers.
            const auto page = PageRaster::FromPdf(server.OutputOf(kServerDefault), 72, work_.Path() / "moved.ppm");
            ASSERT_TRUE(page) << "nothing printed on " << kServerDefault;
            EXPECT_EQ(page->width, 595) << "the queue's own paper, A4";
            EXPECT_EQ(page->height, 842);
        } else {
            const auto page = PageRaster::FromPdf(out / "Copiva Print.pdf", dpi, work_.Path() / "moved.ppm");
            ASSERT_TRUE(page) << "no PDF in " << out;
            ExpectPage(*page, printer, {});
        }

        // The next start finds the moved entry in place: nothing more to tell.
        LogCapture again("copiva.data");
        // Built while the profile already names the new printer. The second capture sees only what
        // is logged from here on, so the message of the first move does not count.
        PrinterDevice restarted;
        EXPECT_EQ(restarted.GetDeviceName(), expected);
        EXPECT_FALSE(SaysBoth(again.Lines(), kRemembered, expected));
        cupsSetServer(nullptr);
    }
}

// A print queue starts on its own default paper, as every other program on
// the desktop prints: the paper list's default is the queue's, and so is the
// page that is printed.
TEST_F(RealPrint, AQueueStartsOnItsOwnDefaultPaperDownToThePrintedPage)
{
    PrivateCupsServer server(work_.Path() / "cups");
    ScopedEnvironment serverAddress("CUPS_SERVER", nullptr);
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << "no private print server here: " << why;
    struct Case {
        const char* queue;
        const char* pageSize; // the queue's setting; empty: its description's own
        const char* paper;
        int width, height; // points
    };
    const Case cases[] = {
        { "copiva_a4", "", "A4", 595, 842 },
        { "copiva_letter", "Letter", "Letter", 612, 792 },
    };
    // Both queues are set up before either prints, on one server that serves the whole loop. That
    // is why the libcups server is reset once after the loop and not in each round.
    for (const Case& c : cases) ASSERT_TRUE(server.AddQueue(c.queue, c.pageSize)) << c.queue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        platform::WriteProfileString("windows", "device",
                                     std::string(c.queue) + ",winspool,file://" + server.OutputOf(c.queue).string());
        PrinterDevice printer;
        ASSERT_EQ(printer.GetDeviceName(), c.queue);
        ASSERT_TRUE(printer.BuildPaperList());
        PaperIndex paper;
        printer.GetDefaultPaper(paper);
        EXPECT_EQ(paper.GetName(), c.paper);
        // Points to inches: 595 / 72 = 8.264 against A4's 8.268. The tolerance of 0.01 takes in
        // this rounding to whole points but still tells A4 from Letter.
        EXPECT_NEAR(paper.GetWidth(), c.width / 72.0, 0.01);
        EXPECT_NEAR(paper.GetHeight(), c.height / 72.0, 0.01);
        // As the device page sets the paper it shows.
        ASSERT_TRUE(printer.SetPaper(paper));
        DoubleRect sheet;
        printer.GetPaperRect(sheet);
        EXPECT_NEAR(sheet.Width(), c.width / 72.0, 0.01);
        EXPECT_NEAR(sheet.Height(), c.height / 72.0, 0.01);

        ASSERT_TRUE(PrintPicture(printer, {}));
        // Waits on the queue of this round by name, since the server holds more than one.
        ASSERT_TRUE(server.WaitForCompletedJobs(std::chrono::seconds(60), c.queue)) << "the job did not complete";
        const auto page = PageRaster::FromPdf(server.OutputOf(c.queue), 72, work_.Path() / "paper.ppm");
        ASSERT_TRUE(page) << "nothing printed";
        // Only the size of the sheet is checked here, in points because of the 72 dpi raster. It
        // shows that the chosen paper reached the printed page and not just the paper list.
        EXPECT_EQ(page->width, c.width);
        EXPECT_EQ(page->height, c.height);
    }
    cupsSetServer(nullptr);
}
