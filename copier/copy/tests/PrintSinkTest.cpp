/*
 * Runs PrintSink on scripted scans against a recording spooler and compares the draws, spooler
 * calls, error reasons and progress with values worked out in each test. A test sets the spooler's
 * answers, calls Print() to scan into a new sink, and reads what was recorded once that sink is
 * gone. The prescan tests build their own sink, because they call it directly. The fixture's
 * counters add up over several runs within one test, and the abort flag lives outside the fixture,
 * so it is cleared at the end.
 */
#include "PrintSink.h"

#include "SinkTestSupport.h"

#include "ProgressBar.h"
#include "imaging/PaperList.h"
#include "imaging/PrintJob.h"
#include "imaging/ScanArea.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PrintSinkTest : public ::testing::Test {
protected:
    // The abort flag is static in PrintJob, so a cancel raised in one test would otherwise reach
    // the next one.
    ~PrintSinkTest() override { PrintJob::ClearAbortFlag(); }

    // One scan of `script` into a fresh sink at `scale`; the sink's end is
    // part of the run.
    void Print(const PatternScanner::Script& script, double scale, bool grey = false)
    {
        auto owned = std::make_unique<PatternScanner>(script);
        // The plain pointer is taken before the scanner moves into the handle, since `owned` is
        // null afterwards.
        scanner = owned.get();
        handle = std::make_unique<ScannerHandle>(std::move(owned));
        PrintSink sink(nullptr, &area, &printer, &bar, scale, grey, false);
        handle->Scan(sink);
        // Copied out here because the sink ends with this function.
        done = sink.IsDone();
    }

    RecordingPrinterFixture fixture;
    PrinterDevice printer;
    CScanArea area;
    CProgressBar bar;
    // Kept after the scan, so the scanner can be asked what it was told.
    std::unique_ptr<ScannerHandle> handle;
    // Borrowed from `handle`: it is valid until the next Print() replaces the handle.
    PatternScanner* scanner = nullptr;
    bool done = false;
};

TEST_F(PrintSinkTest, EveryStripLandsBelowTheLastAtTheScale)
{
    struct Case {
        const char* what;
        double scale;
        PatternScanner::Script script;
    };
    const Case cases[] = {
        { "twice", 2.0, { .width = 13, .height = 30, .stripRows = 7 } },
        { "uneven", 1.5, { .width = 13, .height = 31, .stripRows = 7 } },
        { "smaller", 0.75, { .width = 9, .height = 20, .stripRows = 3 } },
        { "one line", 2.0, { .width = 5, .height = 1, .stripRows = 100 } },
        { "strips within the rounding", 1.0 / 3, { .width = 4, .height = 10, .stripRows = 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSpooler& spooler = fixture.Spooler();
        spooler.draws.clear();
        spooler.log.clear();
        printer.SetImageRect({ 1.0, 0.5, 3.0, 2.5 });
        DoubleRect image;
        // Read back from the printer, so that the expected origin follows the rectangle the
        // printer holds.
        printer.GetImageRect(image);
        bar.SetRange(0.0, 1.0);
        // Where the bar stands when each strip is drawn.
        std::vector<double> progress;
        // Used as a probe: it notes the bar at each draw and refuses nothing. Its entries
        // therefore run parallel to the recorded draws, and one index serves both.
        spooler.refuse = [this, &progress](int) {
            progress.push_back(bar.Position());
            return false;
        };
        Print(c.script, c.scale);
        spooler.refuse = nullptr;
        const auto chain = BuildCopyColorChain(fixture.Settings(), {}, {}, 0);
        ASSERT_NE(chain, nullptr);

        const int x = static_cast<int>(300 * image.left);
        const int top = static_cast<int>(image.top * 300);
        const auto& draws = spooler.draws;
        std::size_t next = 0;
        int y = top;
        int lines = 0;
        for (int first = 0; first < c.script.height; first += c.script.stripRows) {
            const int rows = std::min(c.script.stripRows, c.script.height - first);
            lines += rows;
            // Never a whole printer pixel behind lines x scale.
            const int bottom = top + static_cast<int>(std::floor(lines * c.scale + 1e-9));
            if (bottom == y) continue; // a strip within the rounding draws nothing
            ASSERT_LT(next, draws.size()) << "line " << first;
            // The bar has moved by the rows scanned so far.
            EXPECT_NEAR(progress[next], double(lines) / c.script.height, 1e-9);
            const auto& draw = draws[next++];
            EXPECT_EQ(draw.x, x);
            EXPECT_EQ(draw.y, y);
            EXPECT_EQ(draw.height, bottom - y);
            EXPECT_EQ(draw.width, static_cast<int>(c.scale * c.script.width + 0.5));
            // The header describes the rows handed over, which are the source.
            EXPECT_EQ(draw.srcHeight, rows);
            EXPECT_EQ(draw.header.biHeight, rows);
            EXPECT_EQ(draw.header.biWidth, c.script.width);
            EXPECT_EQ(draw.ySrc, 0);
            for (int row = 0; row < rows; ++row)
                ASSERT_TRUE(RowEquals(draw.rows, row, CorrectedLine(c.script.width, first + row, chain.get())))
                    << "line " << first + row;
            y = bottom;
        }
        // Draws beyond the expected ones would pass the loop unseen; this catches them.
        EXPECT_EQ(next, draws.size());
        EXPECT_EQ(lines, c.script.height);
        EXPECT_TRUE(done);
        EXPECT_NEAR(bar.Position(), 1.0, 1e-9);
        EXPECT_EQ(spooler.Count("EndPage"), 1);
        EXPECT_EQ(spooler.Count("EndDoc"), 1);
        EXPECT_EQ(spooler.Count("AbortDoc"), 0);
        EXPECT_EQ(fixture.errorBoxes, 0);
    }
}

TEST_F(PrintSinkTest, ThePhotoPaperMovesTheImage)
{
    const auto papers = printer.BuildPaperList();
    ASSERT_TRUE(papers);
    for (const bool photo : { false, true }) {
        SCOPED_TRACE(photo);
        // Starts as the first paper and ends as the last one that fits the case, passing over the
        // paper whose index is 0.
        PaperIndex wanted((*papers)[0]);
        for (const PaperIndex& paper : *papers)
            if (photo == (paper.GetName() == kPhotoPaperName) && paper.Get() != 0) wanted = paper;
        ASSERT_TRUE(printer.SetPaper(wanted));
        printer.SetImageRect({ 0.5, 0.5, 2.0, 2.0 });
        DoubleRect image, sheet;
        printer.GetImageRect(image);
        printer.GetPaperRect(sheet);
        fixture.Spooler().draws.clear();
        Print({ .width = 13, .height = 10, .stripRows = 10 }, 1.0);
        ASSERT_EQ(fixture.Spooler().draws.size(), 1u);
        const auto& draw = fixture.Spooler().draws[0];
        // At 300 pixels to the inch the photo paper's offsets are 24 pixels to the right and 36
        // down, before the top of the sheet is added.
        EXPECT_EQ(draw.x, static_cast<int>(300 * (image.left + (photo ? 0.08 : 0.0))));
        EXPECT_EQ(draw.y, static_cast<int>((image.top + (photo ? sheet.top + 0.12 : 0.0)) * 300));
    }
}

TEST_F(PrintSinkTest, ADocumentThatDidNotStartScansNothingAndCropsNothing)
{
    // A StartDoc answer of 0 is no document, so Begin refuses and not one strip is read.
    fixture.Spooler().startDocAnswer = 0;
    fixture.Spooler().startDocReason
        = "no se puede crear la carpeta de los PDF /home/ana/Documents/Copiva: Not a directory";
    Print({ .width = 13, .height = 30 }, 1.0);
    EXPECT_EQ(fixture.errorBoxes, 1);
    EXPECT_EQ(fixture.ErrorReasons(),
              std::vector<std::string> { "la impresora no empezó el documento: no se puede crear la carpeta de los PDF "
                                         "/home/ana/Documents/Copiva: Not a directory" });
    EXPECT_EQ(scanner->stripsRead, 0);
    EXPECT_TRUE(fixture.Spooler().draws.empty());
    EXPECT_FALSE(done);

    // The prescan makes no image then, and the crop is not run on nothing.
    PatternScanner* prescanner = nullptr;
    auto owned = std::make_unique<PatternScanner>(PatternScanner::Script { .width = 40, .height = 50 });
    prescanner = owned.get();
    ScannerHandle prescan(std::move(owned));
    PrintSink sink(nullptr, &area, &printer, &bar, 1.0, false, false);
    // An odd little rectangle, so that a crop run by mistake would show as a change.
    IntRect crop(7, 7, 8, 8);
    std::string error;
    // Caught here so that the checks after it still run; without an exception `error` stays empty
    // and the first of them fails.
    try {
        sink.PrescanForAutoCrop(prescan, &crop, 50);
    } catch (const ScannerException& failure) {
        error = failure.what();
    }
    // The copy job's box then tells why the document did not start.
    EXPECT_EQ(error,
              "el escaneo previo no dio ninguna imagen: la impresora no empezó el documento: no se puede crear la "
              "carpeta de los PDF "
              "/home/ana/Documents/Copiva: Not a directory");
    EXPECT_EQ(crop, IntRect(7, 7, 8, 8));
    EXPECT_EQ(prescanner->stripsRead, 0);
}

TEST_F(PrintSinkTest, ARefusedStripShowsTheErrorAndTheScanGoesOn)
{
    fixture.Spooler().refuse = [](int strip) { return strip == 1; };
    Print({ .width = 13, .height = 30, .stripRows = 7 }, 2.0);
    const auto& draws = fixture.Spooler().draws;
    ASSERT_EQ(draws.size(), 5u);
    // The refused strip keeps its place on the page.
    for (std::size_t i = 1; i < draws.size(); ++i) EXPECT_EQ(draws[i].y, draws[i - 1].y + draws[i - 1].height);
    EXPECT_EQ(fixture.errorBoxes, 2); // the strip's own box, then the sink's
    const std::string refused = "la impresora rechazó las líneas 8 a 14 de la imagen: the recorder refused strip 1";
    EXPECT_EQ(fixture.ErrorReasons(), (std::vector<std::string> { refused, refused }));
    EXPECT_TRUE(done);
    EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 0);
}

TEST_F(PrintSinkTest, AFinishedDocumentThePrinterRefusesShowsTheError)
{
    // A stopped queue or a folder that cannot take the file answers at the end.
    fixture.Spooler().endDocAnswer = platform::SP_ERROR;
    // The spooler's own reason is expected word for word after the sink's opening words.
    fixture.Spooler().endDocReason
        = "la cola de impresión Recorder rechazó el trabajo: The printer is not accepting jobs.";
    Print({ .width = 13, .height = 30, .stripRows = 7 }, 1.25);
    EXPECT_TRUE(done);
    EXPECT_EQ(fixture.Spooler().Count("EndDoc"), 1);
    EXPECT_EQ(fixture.errorBoxes, 1);
    EXPECT_EQ(fixture.ErrorReasons(),
              std::vector<std::string> {
                  "la impresora rechazó el documento: la cola de impresión Recorder rechazó el trabajo: "
                  "The printer is not accepting jobs." });

    // A cancelled copy is silent, whatever the end answers.
    fixture.Spooler().refuse = [](int) {
        PrintJob::RaiseAbortFlag();
        return false;
    };
    Print({ .width = 13, .height = 30, .stripRows = 7 }, 1.25);
    EXPECT_FALSE(done);
    // Still the one box of the first run: the count is not reset between the two, and the refused
    // end of a cancelled document adds none.
    EXPECT_EQ(fixture.errorBoxes, 1);
}

TEST_F(PrintSinkTest, AScanThatEndsShortPrintsItsLinesAndEndsThePage)
{
    Print({ .width = 13, .height = 30, .stripRows = 7, .endsAfter = 17 }, 1.25);
    EXPECT_TRUE(done);
    const auto& draws = fixture.Spooler().draws;
    ASSERT_FALSE(draws.empty());
    // These are source rows and not printer pixels: strips of 7, 7 and 3 lines make the 17,
    // whatever the scale.
    EXPECT_EQ(StackedRows(draws).height(), 17);
    EXPECT_NEAR(bar.Position(), 1.0, 1e-9);
    EXPECT_EQ(fixture.Spooler().Count("EndPage"), 1);
    EXPECT_EQ(fixture.Spooler().Count("EndDoc"), 1);
    EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 0);
    EXPECT_EQ(fixture.errorBoxes, 0);

    // No line at all is no page: the user is told.
    fixture.Spooler().log.clear();
    Print({ .width = 13, .height = 30, .stripRows = 7, .endsAfter = 0 }, 1.25);
    EXPECT_FALSE(done);
    EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 1);
    EXPECT_EQ(fixture.errorBoxes, 1);
    EXPECT_EQ(fixture.ErrorReasons(), std::vector<std::string> { "el escaneo terminó antes de su primera línea" });
}

TEST_F(PrintSinkTest, ACancelStopsTheScanAndAbortsTheDocument)
{
    // The user cancels while the second strip is drawn.
    fixture.Spooler().refuse = [](int strip) {
        if (strip == 1) PrintJob::RaiseAbortFlag();
        return false;
    };
    Print({ .width = 13, .height = 30, .stripRows = 7 }, 1.0);
    EXPECT_EQ(fixture.Spooler().draws.size(), 2u);
    // The third strip had been read when the cancel took effect, but it was not drawn: three
    // strips read against two draws.
    EXPECT_EQ(scanner->stripsRead, 3);
    EXPECT_EQ(scanner->aborts, 1);
    EXPECT_FALSE(done);
    EXPECT_EQ(fixture.Spooler().Count("AbortDoc"), 1);
    EXPECT_EQ(fixture.Spooler().Count("EndPage"), 0);
    EXPECT_EQ(fixture.errorBoxes, 0);
}

// Hands out one record and counts what it was asked.
struct CountingReader {
    std::vector<std::string> asked;
    ProfileRecordReader Reader()
    {
        // The lambda keeps a pointer to this object, so the object must outlive the time its
        // reader is installed.
        return [this](std::string_view folder, std::string_view model, int media,
                      std::span<std::uint8_t, kProfileRecordSize> out) {
            asked.push_back(std::string(folder) + "|" + std::string(model) + "|" + std::to_string(media));
            // Identity curve, and nodes that swap red and green.
            for (int i = 0; i < 256; ++i) out[std::size_t(i)] = std::uint8_t(i);
            const auto nodes = IdentityGridNodes();
            for (int n = 0; n < 729; ++n) {
                out[256 + 3 * std::size_t(n)] = std::uint8_t(nodes[3 * std::size_t(n) + 1]);
                out[256 + 3 * std::size_t(n) + 1] = std::uint8_t(nodes[3 * std::size_t(n)]);
                out[256 + 3 * std::size_t(n) + 2] = std::uint8_t(nodes[3 * std::size_t(n) + 2]);
            }
            return true;
        };
    }
};

TEST_F(PrintSinkTest, TheScansGreyFlagDecidesTheChain)
{
    fixture.Settings().Saturation = 30;
    fixture.Settings().Contrast = 10;
    area.Load("model.dat");
    for (const bool grey : { true, false }) {
        SCOPED_TRACE(grey);
        CountingReader reader;
        const ProfileRecordReader previous = DefaultProfileRecordReader();
        SetDefaultProfileRecordReader(reader.Reader());
        fixture.Spooler().draws.clear();
        Print({ .width = 13, .height = 10, .stripRows = 10 }, 1.0, grey);
        CopySettings settings = fixture.Settings();
        // The expected chain gets the scan's grey flag through TextMode, which is how the test
        // states that the flag and not the user's setting decides.
        settings.TextMode = grey;
        const auto expected = BuildCopyColorChain(settings, printer.GetProfileFolder(), "model.dat", 0);
        // Put back before the first check that could leave the test, because the installed reader
        // points into the local `reader`.
        SetDefaultProfileRecordReader(previous);

        // A grey chain asks for no record. A colour one asks once for the sink and once for the
        // expected chain built above, hence two equal entries.
        if (grey)
            EXPECT_TRUE(reader.asked.empty());
        else
            EXPECT_EQ(reader.asked, (std::vector<std::string> { "|model.dat|0", "|model.dat|0" }));
        ASSERT_EQ(fixture.Spooler().draws.size(), 1u);
        for (int line = 0; line < 10; ++line)
            EXPECT_TRUE(RowEquals(fixture.Spooler().draws[0].rows, line, CorrectedLine(13, line, expected.get())));
    }
}

TEST_F(PrintSinkTest, PrescanFindsTheDocumentAndTheCopyStillPrints)
{
    // A 50 dpi draft of the whole bed with a coloured sheet on a white bed.
    PatternScanner::Script script { .width = 425, .height = 550, .stripRows = 100 };
    script.pixel = [](int x, int y) {
        const bool sheet = x >= 60 && x < 300 && y >= 90 && y < 400;
        return sheet ? RgbPixel(200, 160, 90) : RgbPixel(252, 252, 252);
    };
    ScannerHandle handle(std::make_unique<PatternScanner>(script));
    PrintSink sink(nullptr, &area, &printer, &bar, 1.0, false, false);
    // The prescan gets only the first tenth of the bar, so it must end at 0.1 and not at 1.
    bar.SetRange(0.0, 0.1);
    IntRect crop;
    sink.PrescanForAutoCrop(handle, &crop, 50);
    EXPECT_EQ(handle.GetResolution(), IntPair(50));
    // The sheet covers columns 60 to 299 and rows 90 to 399; each edge may be 3 draft pixels off,
    // which is 0.06 inch.
    EXPECT_NEAR(crop.Left(), 60, 3);
    EXPECT_NEAR(crop.Right(), 300, 3);
    EXPECT_NEAR(crop.Top(), 90, 3);
    EXPECT_NEAR(crop.Bottom(), 400, 3);
    EXPECT_NEAR(bar.Position(), 0.1, 1e-9);
    EXPECT_TRUE(fixture.Spooler().draws.empty());

    // A second scanner goes into the same sink, which must have kept nothing of the prescan that
    // would spoil a copy.
    ScannerHandle copy(std::make_unique<PatternScanner>(PatternScanner::Script { .width = 13, .height = 20 }));
    copy.Scan(sink);
    EXPECT_TRUE(sink.IsDone());
    EXPECT_FALSE(fixture.Spooler().draws.empty());
}

}
