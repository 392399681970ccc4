/*
 * Runs a scan through a TeeSink, which prints the first copy while writing the rows to a cache
 * stream, then has PrintCopy print further copies from that cache. The fixture holds what the sink
 * points to, and its helper performs the scan, so a test receives a sink whose first page is
 * already drawn. From there a test rewinds or damages the cache, calls PrintCopy and compares what
 * the recording spooler noted. Page and document ends are counted only once the sink is destroyed,
 * because its destruction closes the document.
 */
#include "TeeSink.h"

#include "FailingStreams.h"
#include "SinkTestSupport.h"

#include "ProgressBar.h"
#include "imaging/PrintJob.h"
#include "imaging/ScanArea.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// At three bytes a pixel a row has 303 bytes of colour and takes 304 in the cache; the fault
// offsets further down count in these 304-byte rows.
constexpr int kWidth = 101; // odd: the cached rows carry padding
// Read in strips of 7 rows, the page comes as 7, 7, 7 and 4.
constexpr int kHeight = 25;

class TeeSinkTest : public ::testing::Test {
protected:
    // The abort flag is static, so one left raised by the cancel test would reach the tests that
    // run after it in the same process.
    ~TeeSinkTest() override { PrintJob::ClearAbortFlag(); }

    // Scans the whole pattern before returning. With endsAfter at -1 the 25 announced rows arrive;
    // a value such as 16 ends the page after that many. The returned sink keeps pointers to the
    // cache and to the fixture's members, so the caller must destroy it before them.
    std::unique_ptr<TeeSink> ScanFirstCopy(std::ostream* cache, double scale = 2.0, int endsAfter = -1)
    {
        auto tee = std::make_unique<TeeSink>(nullptr, cache, &area, &printer, &bar, scale, false, false);
        auto owned = std::make_unique<PatternScanner>(
            PatternScanner::Script { .width = kWidth, .height = kHeight, .stripRows = 7, .endsAfter = endsAfter });
        // The plain pointer is taken before the move, which leaves owned empty.
        scanner = owned.get();
        handle = std::make_unique<ScannerHandle>(std::move(owned));
        handle->Scan(*tee);
        return tee;
    }

    // Members are destroyed in reverse order, so the recording fixture is there before the printer
    // is made and outlives it.
    RecordingPrinterFixture fixture;
    PrinterDevice printer;
    CScanArea area;
    CProgressBar bar;
    // Kept after the scan, so the scanner can be asked what it was told.
    std::unique_ptr<ScannerHandle> handle;
    // Owned by handle: it dangles once the handle is replaced or destroyed, so it speaks only for
    // the latest ScanFirstCopy.
    PatternScanner* scanner = nullptr;
};

TEST_F(TeeSinkTest, FurtherCopiesArePagesOfTheSameDocumentIdenticalToTheFirst)
{
    std::stringstream cache(std::ios::in | std::ios::out | std::ios::binary);
    RecordingSpooler& spooler = fixture.Spooler();
    {
        // The inner block destroys the sink at its end, so EndDoc and the last EndPage are in the
        // log when they are counted below.
        auto tee = ScanFirstCopy(&cache);
        ASSERT_TRUE(tee->IsCacheGood());
        ASSERT_FALSE(spooler.draws.empty());
        // The place of the first copy's top strip is handed to PrintCopy, which is why the
        // positions can be compared strip by strip.
        const int x = spooler.draws.front().x;
        const int y = spooler.draws.front().y;
        for (int copy = 2; copy <= 3; ++copy) {
            // With the range set to 0 to 1 before the copy, a finished copy must leave the bar at
            // 1.0.
            bar.SetRange(0.0, 1.0);
            // The flags are cleared before the rewind because seekg does nothing on a stream whose
            // fail flag is set.
            cache.clear();
            cache.seekg(0);
            tee->PrintCopy(cache, x, y, false, nullptr);
            EXPECT_TRUE(tee->IsDone());
            EXPECT_NEAR(bar.Position(), 1.0, 1e-9) << copy;
        }
    }
    // The pattern sent through the same colour chain is the yardstick for page 1; the later pages
    // are then compared with page 1.
    const auto chain = BuildCopyColorChain(fixture.Settings(), {}, {}, 0);
    const auto first = spooler.DrawsOnPage(1);
    const QImage firstRows = StackedRows(first);
    ASSERT_EQ(firstRows.height(), kHeight);
    for (int line = 0; line < kHeight; ++line)
        ASSERT_TRUE(RowEquals(firstRows, line, CorrectedLine(kWidth, line, chain.get()))) << line;
    for (int page = 2; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const auto draws = spooler.DrawsOnPage(page);
        // The first copy's strips, each where it was and described by a
        // header of the rows read.
        ASSERT_EQ(draws.size(), first.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].srcHeight, first[i].srcHeight);
            EXPECT_EQ(draws[i].header.biHeight, first[i].srcHeight);
            EXPECT_EQ(draws[i].header.biWidth, kWidth);
            EXPECT_EQ(draws[i].x, first[i].x);
            EXPECT_EQ(draws[i].y, first[i].y);
            EXPECT_EQ(draws[i].width, first[i].width);
            EXPECT_EQ(draws[i].height, first[i].height);
        }
        EXPECT_EQ(draws.front().y, first.front().y);
        EXPECT_EQ(draws.back().y + draws.back().height, first.back().y + first.back().height);
        EXPECT_TRUE(StackedRows(draws) == firstRows);
    }
    // One StartDoc against three StartPage: PrintCopy turns the page of the open document and
    // starts no other.
    EXPECT_EQ(spooler.Count("StartDoc Copiva Print"), 1);
    EXPECT_EQ(spooler.Count("StartPage"), 3);
    EXPECT_EQ(spooler.Count("EndPage"), 3);
    EXPECT_EQ(spooler.Count("EndDoc"), 1);
    EXPECT_EQ(spooler.Count("AbortDoc"), 0);
    EXPECT_EQ(fixture.errorBoxes, 0);
}

// The scanner announces 25 rows and stops after 16, so the strips hold 7, 7 and 2. The sink must
// still count as done and its cache as good, and the copies must have 16 rows, not 25.
TEST_F(TeeSinkTest, APageThatEndedShortGivesTheSameShortFurtherCopies)
{
    constexpr int kLines = 16;
    std::stringstream cache(std::ios::in | std::ios::out | std::ios::binary);
    RecordingSpooler& spooler = fixture.Spooler();
    {
        auto tee = ScanFirstCopy(&cache, 1.25, kLines);
        ASSERT_TRUE(tee->IsDone());
        ASSERT_TRUE(tee->IsCacheGood());
        ASSERT_FALSE(spooler.draws.empty());
        for (int copy = 2; copy <= 3; ++copy) {
            cache.clear();
            cache.seekg(0);
            tee->PrintCopy(cache, spooler.draws.front().x, spooler.draws.front().y, false, nullptr);
        }
    }
    const QImage firstRows = StackedRows(spooler.DrawsOnPage(1));
    EXPECT_EQ(firstRows.height(), kLines);
    for (int page = 2; page <= 3; ++page) EXPECT_TRUE(StackedRows(spooler.DrawsOnPage(page)) == firstRows) << page;
    EXPECT_EQ(spooler.Count("EndPage"), 3);
    EXPECT_EQ(spooler.Count("AbortDoc"), 0);
    EXPECT_EQ(fixture.errorBoxes, 0);
}

// Each case spoils the cache in one way and expects PrintCopy to throw a ScannerException with
// that case's words. The faults differ in when they show: before a page is turned, or after the
// second page has begun.
TEST_F(TeeSinkTest, ABadCacheGivesNoFurtherCopy)
{
    enum class Fault { WriteFails, FirstCopyDidNotStart, OtherImage, CutShort, ReadFails };
    struct Case {
        const char* what;
        Fault fault;
        bool pageTurned; // the fault shows only once the cache is read
        const char* error;
    };
    const Case cases[] = {
        { "a write fails mid-page", Fault::WriteFails, false,
          "multiple print error: no se pudo escribir el archivo temporal" },
        { "the first copy did not start", Fault::FirstCopyDidNotStart, false,
          "multiple print error: la primera copia no empezó y no se guardó nada para las demás" },
        { "the cache holds another image", Fault::OtherImage, true,
          "multiple print error: el archivo temporal no contiene la imagen entera de este escaneo" },
        { "the cache is cut short", Fault::CutShort, true,
          "multiple print error: el archivo temporal no contiene la imagen entera de este escaneo" },
        { "reading fails mid-page", Fault::ReadFails, true,
          "multiple print error: el archivo temporal no se pudo leer hasta el final de la imagen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSpooler& spooler = fixture.Spooler();
        // One spooler and fixture serve the whole loop, so the counts of the case before must be
        // wiped or they would add up.
        spooler.log.clear();
        spooler.draws.clear();
        spooler.pages = 0;
        // An answer of 0 makes the spooler refuse the document, so the first copy never starts.
        spooler.startDocAnswer = c.fault == Fault::FirstCopyDidNotStart ? 0 : 1;
        fixture.errorBoxes = 0;
        fixture.ClearErrorReasons();

        // Room for 54 bytes and 12 rows: the first strip of 7 fits, the second would end at row 14
        // and fails halfway. The other cases get a mebibyte, far more than the 54 + 304 * 25 =
        // 7654 bytes of the image.
        FullDisk disk(c.fault == Fault::WriteFails ? 54 + 304 * 12 : 1u << 20);
        std::ostream out(&disk);
        auto tee = ScanFirstCopy(&out);
        // The whole scan was read whatever happened to the cache.
        EXPECT_EQ(scanner->stripsRead, c.fault == Fault::FirstCopyDidNotStart ? 0 : 4);
        // The last three faults are made after the scan, in a copy of the bytes, so the sink still
        // takes its cache for good and finds out only on reading.
        EXPECT_EQ(tee->IsCacheGood(), c.pageTurned);

        std::string bytes = disk.written;
        if (c.fault == Fault::OtherImage) bytes[18] = char(kWidth + 1);
        // The byte dropped is padding of a 304-byte row and holds no colour, yet the copy must be
        // refused.
        if (c.fault == Fault::CutShort) bytes.resize(bytes.size() - 1);
        std::istringstream cached(bytes);
        // Row 10 lies in the second strip, rows 7 to 13, so the first strip can be read before the
        // fault.
        FailingDevice failing(bytes, 54 + 304 * 10); // within the second strip
        std::istream failingIn(&failing);
        std::istream& in = c.fault == Fault::ReadFails ? failingIn : cached;

        const int drawsBefore = static_cast<int>(spooler.draws.size());
        // PrintCopy must throw. ADD_FAILURE does not stop the test, so the checks below run even
        // when it returns.
        try {
            tee->PrintCopy(in, 0, 0, false, nullptr);
            ADD_FAILURE() << "a further copy was printed";
        } catch (const ScannerCancelException&) {
            ADD_FAILURE() << "a failure taken for a cancel";
        } catch (const ScannerException& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(spooler.pages, c.pageTurned ? 2 : (c.fault == Fault::FirstCopyDidNotStart ? 0 : 1));
        // A page begun from a bad cache is not printed; a first copy that was
        // whole stays when no page was turned.
        if (c.pageTurned) {
            EXPECT_EQ(spooler.Count("AbortDoc"), 1);
            // Page 2 may have received strips read before the fault, but fewer than page 1 has.
            EXPECT_LT(int(spooler.draws.size()) - drawsBefore, int(spooler.DrawsOnPage(1).size()));
        } else {
            EXPECT_EQ(int(spooler.draws.size()), drawsBefore);
        }
        tee.reset();
        // The first page ends, by the page turn or by the document's end.
        EXPECT_EQ(spooler.Count("EndPage"), c.fault == Fault::FirstCopyDidNotStart ? 0 : 1);
        // Only the refused document brings up a box; PrintCopy's own failure reaches the caller as
        // an exception and adds none.
        EXPECT_EQ(fixture.errorBoxes, c.fault == Fault::FirstCopyDidNotStart ? 1 : 0);
        const std::vector<std::string> noStart { "la impresora no empezó el documento: the test refused the document" };
        EXPECT_EQ(fixture.ErrorReasons(),
                  c.fault == Fault::FirstCopyDidNotStart ? noStart : std::vector<std::string> {});
    }
}

// The flag is raised while the first copy is drawn, then while the second is. Either way the next
// PrintCopy to notice it throws the cancel exception, and no box appears.
TEST_F(TeeSinkTest, ACancelEndsTheCopiesSilently)
{
    for (const int cancelOnPage : { 1, 2 }) {
        SCOPED_TRACE(cancelOnPage);
        RecordingSpooler& spooler = fixture.Spooler();
        spooler.log.clear();
        spooler.draws.clear();
        spooler.pages = 0;
        // The round before left the flag raised, which would cancel this scan from its start.
        PrintJob::ClearAbortFlag();
        // The hook refuses no draw; it only raises the flag once the chosen page is being drawn,
        // so the cancel falls in the middle of a page.
        spooler.refuse = [&spooler, cancelOnPage](int) {
            if (spooler.pages == cancelOnPage) PrintJob::RaiseAbortFlag();
            return false;
        };
        std::stringstream cache(std::ios::in | std::ios::out | std::ios::binary);
        auto tee = ScanFirstCopy(&cache);
        // A cancelled strip does not reach the cache.
        EXPECT_EQ(tee->IsCacheGood(), cancelOnPage != 1);
        try {
            for (int copy = 2; copy <= 3; ++copy) {
                cache.clear();
                cache.seekg(0);
                tee->PrintCopy(cache, 0, 0, false, nullptr);
            }
            ADD_FAILURE() << "the copies went on";
        } catch (const ScannerCancelException& cancel) {
            EXPECT_STREQ(cancel.what(), "multiple print cancelled");
        }
        // No page is begun after the cancel: the count stays at 1 or 2, and the third copy is not
        // reached.
        EXPECT_EQ(spooler.pages, cancelOnPage);
        EXPECT_EQ(spooler.Count("AbortDoc"), 1);
        // The document is already aborted, so destroying the sink must not abort it again.
        tee.reset();
        EXPECT_EQ(spooler.Count("AbortDoc"), 1);
        // The page under way at the cancel gets no EndPage: 0 for a cancel on page 1, 1 for one on
        // page 2.
        EXPECT_EQ(spooler.Count("EndPage"), cancelOnPage - 1);
        EXPECT_EQ(fixture.errorBoxes, 0);
    }
}

}
