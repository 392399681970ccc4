/*
 * Drives DriverScanner against a scripted fake driver and checks the exact calls it sends, the
 * strips it returns and the texts of its exceptions. The fixture resets the shared state and
 * records sleeps in the same call list, so waits are checked in order with driver calls. A scan
 * runs in a fixed order: open, settings, StartScan, which resets the device and announces the
 * image, then ReadStrip until it returns true. StartScan's reset consumes an acknowledgement, so
 * tests queue one in replies first. Tests of a whole scan hand the scanner to a ScannerHandle,
 * which passes the strips to a sink.
 */
#include "FakeDriver.h"
#include "RecordingSink.h"

#include "platform/OsVersion.h"
#include "platform/Sleep.h"
#include "scanner/DriverScanner.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

class DriverScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::ResetState();
        // The hook replaces real waiting, so the tests do not pause. SetSleepHook returns the hook
        // it displaced, which is kept for TearDown to put back.
        previousSleep_
            = platform::SetSleepHook([](unsigned ms) { fake::State().calls.push_back("Sleep " + std::to_string(ms)); });
    }
    void TearDown() override
    {
        platform::SetSleepHook(previousSleep_);
        // Only the line-by-line delivery case overrides the platform, but clearing it here covers
        // that test even when an assertion ends it early.
        platform::SetVersionPlatformIdForTesting(std::nullopt);
    }

    std::unique_ptr<DriverScanner> Open() { return std::make_unique<DriverScanner>(fake::Library()); }

    // Opens, sets up the way the copier does, and forgets the calls so far.
    std::unique_ptr<DriverScanner> Prepared(int dpi = 100)
    {
        auto scanner = Open();
        scanner->SetResolution(IntPair(dpi));
        // Only the call list is emptied. Whatever a test scripted before this, such as sizes,
        // missing entries or failing statuses, stays in force.
        fake::State().calls.clear();
        return scanner;
    }

    std::function<void(unsigned)> previousSleep_;
};

// A null missingEntry means that no entry is removed and the status alone causes the failure.
// Status 1 is the ready value; 0 and 2 are both refused, so a test for nonzero would not be
// enough.
struct OpenFailure {
    const char* missingEntry;
    std::int32_t status;
    const char* message;
};

class DriverScannerOpenFailure : public DriverScannerTest, public ::testing::WithParamInterface<OpenFailure> { };

TEST_P(DriverScannerOpenFailure, GivesItsTextAndFreesTheLibrary)
{
    const OpenFailure& c = GetParam();
    // Both settings must be in place before Open, because the constructor is what fails. The null
    // check matters: building a std::string from a null pointer is undefined.
    if (c.missingEntry) fake::State().missing.insert(c.missingEntry);
    fake::State().status = c.status;
    try {
        Open();
        FAIL() << "the scanner opened";
    } catch (const ScannerException& failure) {
        EXPECT_STREQ(failure.what(), c.message);
    }
    // When a constructor throws, the object's own destructor does not run, so these flags show
    // that the failed construction itself closes the driver and frees the library.
    EXPECT_TRUE(fake::State().closed);
    EXPECT_TRUE(fake::State().freed);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverScannerOpenFailure,
                         ::testing::Values(OpenFailure { "PMSetAAS", 1, "Can't open the scanner" },
                                           OpenFailure { "PMRead", 1, "Can't open the scanner" },
                                           OpenFailure { "PMAcquireImage", 1, "Can't open the scanner" },
                                           OpenFailure { nullptr, 0, "scanner is not ready" },
                                           OpenFailure { nullptr, 2, "scanner is not ready" }));

TEST_F(DriverScannerTest, DestructionClosesTheDriverAndFreesTheLibrary)
{
    Open().reset();
    EXPECT_TRUE(fake::State().closed);
    EXPECT_TRUE(fake::State().freed);
}

TEST_F(DriverScannerTest, ResetSendsTheResetCommandThenTheDefaults)
{
    auto scanner = Prepared();
    fake::State().replies = { scannerdriver::kAck };
    scanner->Reset();
    // ElementsAre demands this exact list in this order, so one extra, missing or moved call fails
    // the test. The wait has to fall between the command and the read of its one-byte answer.
    EXPECT_THAT(fake::State().calls,
                ElementsAre("PMWrite 1B 40", "Sleep 100", "PMRead 1", "PMSetGamma 100", "PMSetBrightness 0",
                            "PMSetColorCorrect 0", "PMSetScanMode 1", "PMSetSharpness 0", "PMSetScanPass 0",
                            "PMSetTET 0", "PMSetAAS 0", "PMSetHalftone 0", "PMSetPixelType 5"));
}

TEST_F(DriverScannerTest, ResetFailsWhenTheCommandOrTheAckCannotPass)
{
    auto scanner = Prepared();
    EXPECT_THROW(
        {
            try {
                // No reply has been queued, so the command goes out but the acknowledgement cannot
                // be read.
                scanner->Reset();
            } catch (const ScannerException& e) {
                EXPECT_STREQ(e.what(), "Can't read ACK from the scanner");
                // The inner catch checks the text; rethrowing lets EXPECT_THROW see the exception
                // as well.
                throw;
            }
        },
        ScannerException);
    // The same scanner is used again after its failed reset. This time the write is refused, so
    // the failure comes earlier and has a different text.
    fake::State().refuseWrite = true;
    try {
        scanner->Reset();
        FAIL();
    } catch (const ScannerException& e) {
        EXPECT_STREQ(e.what(), "Can't send command to the scanner");
    }
}

// Draft and grey are the choices made before the scan; the three strings are the calls expected
// after the reset. Draft changes two of them together, speed to 1 and mode to 0, while grey
// changes only the pixel type.
struct StartCase {
    bool draft;
    bool grey;
    const char* speed;
    const char* mode;
    const char* pixelType;
};

class DriverScannerStart : public DriverScannerTest, public ::testing::WithParamInterface<StartCase> { };

TEST_P(DriverScannerStart, ResetsThenKeepsDraftAndPixelType)
{
    const StartCase& c = GetParam();
    auto scanner = Prepared();
    scanner->SetGray(c.grey);
    scanner->SetDraftMode(c.draft);
    // The choices are made before the list is cleared, so what appears below is sent by StartScan
    // itself. The reset puts the pixel type back to 5, so a grey scan must send 2 afterwards or it
    // would come out in colour.
    fake::State().calls.clear();
    fake::State().replies = { scannerdriver::kAck };
    scanner->StartScan();
    EXPECT_THAT(fake::State().calls,
                ElementsAre("PMWrite 1B 40", "Sleep 100", "PMRead 1", "PMSetGamma 100", "PMSetBrightness 0",
                            "PMSetColorCorrect 0", "PMSetScanMode 1", "PMSetSharpness 0", "PMSetScanPass 0",
                            "PMSetTET 0", "PMSetAAS 0", "PMSetHalftone 0", "PMSetPixelType 5", c.speed, c.mode,
                            c.pixelType, "PMSetHalftone 0", "PMSetGammaTable", "PMSetColorCoeff", "PMInitAcquire 1 0"));
    std::vector<std::uint8_t> identity(768);
    // Three tables of 256 entries follow one another, each mapping a value to itself: index 300 is
    // entry 44 of the second table and holds 44.
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i % 256);
    EXPECT_EQ(fake::State().gammaTable, identity);
    EXPECT_THAT(fake::State().colourCoefficients, ElementsAre(32, 0, 0, 0, 32, 0, 0, 0, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverScannerStart,
    ::testing::Values(StartCase { true, false, "PMSetScanSpeed 1", "PMSetScanMode 0", "PMSetPixelType 5" },
                      StartCase { false, false, "PMSetScanSpeed 0", "PMSetScanMode 1", "PMSetPixelType 5" },
                      StartCase { true, true, "PMSetScanSpeed 1", "PMSetScanMode 0", "PMSetPixelType 2" }));

TEST_F(DriverScannerTest, SettingsReachTheDriverInItsUnits)
{
    auto scanner = Prepared();
    scanner->SetScanArea(ScanRect(0.5, 1.0, 8.0, 10.5));
    scanner->SetMagnification(150.9);
    scanner->SetResolution(IntPair(300, 200));
    // The rectangle goes out as width, height, left and top in hundredths: (8.0 - 0.5) * 100 = 750
    // and (10.5 - 1.0) * 100 = 950, then 50 and 100. The magnification loses its fraction, and of
    // the pair 300, 200 the driver gets 200.
    EXPECT_THAT(fake::State().calls,
                ElementsAre("PMSetImageSize 750 950 50 100", "PMSetMagnification 150", "PMSetResolution 200"));
    EXPECT_EQ(scanner->GetMaxScanArea(), ScanRect(0, 0, 8.5, 11.0));

    // The list starts with an entry of its own to show that GetResolutions adds to it and does not
    // clear it.
    std::vector<IntPair> resolutions { IntPair(50) };
    scanner->GetResolutions(resolutions);
    EXPECT_THAT(resolutions, ElementsAre(IntPair(50), IntPair(100), IntPair(300)));
    double minimum = 0, maximum = 0, step = 0;
    scanner->GetZoomRange(&minimum, &maximum, &step);
    EXPECT_EQ(minimum, 50);
    EXPECT_EQ(maximum, 200);
    EXPECT_EQ(step, 5);
    EXPECT_EQ(scanner->GetRomVersion(), "2.05");
}

TEST_F(DriverScannerTest, AResolutionCountBeyondAnyListGivesNone)
{
    fake::State().resolutions.assign(DriverScanner::kMaxResolutions + 1, 300);
    auto scanner = Prepared();
    std::vector<IntPair> resolutions;
    scanner->GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    // The fake reads -1 as the table's own length, so a negative count has to be scripted with
    // another number.
    fake::State().resolutionCount = -3;
    scanner->GetResolutions(resolutions);
    EXPECT_TRUE(resolutions.empty());
    // Exactly kMaxResolutions entries are still accepted, which places the limit between this
    // count and the one above it. The list was empty until now, so its size is the number added.
    fake::State().resolutions.resize(DriverScanner::kMaxResolutions);
    fake::State().resolutionCount = -1;
    scanner->GetResolutions(resolutions);
    EXPECT_EQ(resolutions.size(), std::size_t(DriverScanner::kMaxResolutions));
}

// Start and close are stored as -1 and -2, values no percentage takes, so one list keeps the order
// of all three kinds of event.
class RecordingProgress : public ScanProgress {
public:
    void ScanStarted() override { events.push_back(-1); }
    void StripStarted(int percent) override { events.push_back(percent); }
    void ScannerClosed() override { events.push_back(-2); }
    std::vector<int> events;
};

TEST_F(DriverScannerTest, TwoHundredFiftyLinesComeAsThreeStrips)
{
    auto scanner = Prepared(100);
    // The scanner keeps a pointer to this object, so it is declared before the handle that takes
    // over the scanner. Locals are destroyed in reverse order, and the progress object therefore
    // outlives the scanner.
    RecordingProgress progress;
    scanner->SetProgress(&progress);
    fake::State().replies = { scannerdriver::kAck };
    ScannerHandle handle(std::move(scanner));
    RecordingSink sink;
    handle.Scan(sink);
    EXPECT_EQ(sink.beginLines, 0);
    EXPECT_EQ(sink.area, IntRect(0, 0, 8, 250));
    ASSERT_EQ(sink.strips.size(), 3u);
    EXPECT_EQ(sink.strips[0].firstLine, 0);
    EXPECT_EQ(sink.strips[1].firstLine, 100);
    EXPECT_EQ(sink.strips[2].firstLine, 200);
    EXPECT_EQ(sink.strips[0].lineCount, 100);
    EXPECT_EQ(sink.strips[1].lineCount, 100);
    EXPECT_EQ(sink.strips[2].lineCount, 50);
    // Each percentage is the strip's first line out of 250: 0, then 100 / 250 = 40 and 200 / 250 =
    // 80. No 100 is reported at the end.
    EXPECT_THAT(progress.events, ElementsAre(-1, 0, 40, 80));
    EXPECT_THAT(fake::State().linesAsked, ElementsAre(100, 100, 50));
    for (int y = 0; y < 250; ++y)
        EXPECT_EQ(sink.lines[y][3],
                  RgbPixel(fake::State().sample(3, y, 0), fake::State().sample(3, y, 1), fake::State().sample(3, y, 2)))
            << "line " << y;
}

TEST_F(DriverScannerTest, TheAreaStartsAtTheScanAreaOriginInPixels)
{
    auto scanner = Prepared(100);
    scanner->SetScanArea(ScanRect(0.5, 1.25, 8.0, 10.5));
    fake::State().replies = { scannerdriver::kAck };
    ScanStrip* strip = scanner->StartScan();
    // The origin is 0.5 and 1.25 inches at 100 dpi, so 50 and 125. The size comes from the image
    // the driver announces, 8 x 250, and not from the requested rectangle, which gives 58 and 375.
    EXPECT_EQ(strip->GetArea(), IntRect(50, 125, 58, 375));
    EXPECT_EQ(strip->GetResolution(), IntPair(100));
    // StartScan returns the strip before it holds any lines; ReadStrip fills it.
    EXPECT_EQ(strip->LineCount(), 0);
}

// The copier hands over the scan area's crop, whose edges are whole
// hundredths: 0.29 inch is 29 hundredths, and 29 pixels at 100 dpi.
TEST_F(DriverScannerTest, CropEdgesKeepTheirHundredthsAndPixels)
{
    auto scanner = Prepared(100);
    scanner->SetScanArea(ScanRect(0.29, 0.57, 5.57, 8.29));
    EXPECT_THAT(fake::State().calls, ElementsAre("PMSetImageSize 528 772 29 57"));
    fake::State().replies = { scannerdriver::kAck };
    ScanStrip* strip = scanner->StartScan();
    EXPECT_EQ(strip->GetArea(), IntRect(29, 57, 37, 307));
    // A genuine fraction is still cut.
    scanner->SetScanArea(ScanRect(0.455, 1.0, 4.567, 2.0));
    // The left edge of 45.5 hundredths becomes 45, and the width of 411.2 becomes 411.
    EXPECT_EQ(fake::State().calls.back(), "PMSetImageSize 411 100 45 100");
}

struct DeliveryCase {
    const char* name;
    int maxLinesPerCall;
    bool setsLastFlag;
    bool lineByLine;
};

class DriverScannerDelivery : public DriverScannerTest, public ::testing::WithParamInterface<DeliveryCase> { };

// Whatever way the driver hands out the lines, the image holds each line
// once, in order, and no request asks for fewer than one line.
TEST_P(DriverScannerDelivery, EveryLineArrivesOnce)
{
    const DeliveryCase& c = GetParam();
    // The platform has to be set before the scan for line-by-line delivery to be in effect, and
    // TearDown removes it.
    if (c.lineByLine) platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    fake::State().maxLinesPerCall = c.maxLinesPerCall;
    fake::State().setsLastFlag = c.setsLastFlag;
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    ScannerHandle handle(std::move(scanner));
    RecordingSink sink;
    handle.Scan(sink);
    ASSERT_EQ(sink.lines.size(), 250u);
    // Green lies in the middle of a pixel in either byte order, so this check does not depend on
    // how red and blue are stored.
    for (int y = 0; y < 250; ++y) ASSERT_EQ(sink.lines[y][0].Green(), fake::State().sample(0, y, 1)) << "line " << y;
    // Each strip must begin where the one before it ended, so a gap or an overlap between strips
    // fails even if the total is right.
    int first = 0;
    for (const auto& strip : sink.strips) {
        EXPECT_EQ(strip.firstLine, first);
        first += strip.lineCount;
    }
    EXPECT_TRUE(std::all_of(fake::State().linesAsked.begin(), fake::State().linesAsked.end(),
                            [](int asked) { return asked > 0; }));
}

// A cap of 1 << 30 lines is no cap for a 250-line image. Neither 30 nor 7 divides a hundred-line
// strip evenly, so a strip's end falls inside a delivery's reach. The names become part of the
// test names, so they use letters only.
INSTANTIATE_TEST_SUITE_P(Cases, DriverScannerDelivery,
                         ::testing::Values(DeliveryCase { "whole", 1 << 30, true, false },
                                           DeliveryCase { "short", 30, true, false },
                                           DeliveryCase { "shortWithoutFlag", 7, false, false },
                                           DeliveryCase { "withoutFlag", 1 << 30, false, false },
                                           DeliveryCase { "lineByLine", 1 << 30, true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverScannerTest, TheLastLinesFlagEndsTheImageEarly)
{
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    fake::State().height = 250;
    ScanStrip* strip = scanner->StartScan();
    fake::State().height = 130; // the driver ends sooner than it said
    EXPECT_FALSE(scanner->ReadStrip());
    EXPECT_TRUE(scanner->ReadStrip());
    EXPECT_EQ(strip->FirstLine(), 100);
    EXPECT_EQ(strip->LineCount(), 30);
}

struct ReadFailure {
    const char* name;
    bool deliversNothing;
    std::int32_t acquireStatus;
};

class DriverScannerReadFailure : public DriverScannerTest, public ::testing::WithParamInterface<ReadFailure> { };

TEST_P(DriverScannerReadFailure, IsAnErrorInScanning)
{
    fake::State().deliversNothing = GetParam().deliversNothing;
    fake::State().acquireStatus = GetParam().acquireStatus;
    // With the last-lines flag on, an empty delivery could pass for the end of the image. Turning
    // it off leaves the missing lines as the only thing to report.
    fake::State().setsLastFlag = false;
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    scanner->StartScan();
    try {
        scanner->ReadStrip();
        FAIL();
    } catch (const ScannerException& e) {
        EXPECT_STREQ(e.what(), "error in scanning image");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverScannerReadFailure,
                         ::testing::Values(ReadFailure { "nothingDelivered", true, 1 },
                                           ReadFailure { "failedStatus", false, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    std::int32_t width;
    std::int32_t height;
    int magnification;
    bool accepted;
};

class DriverScannerImageSize : public DriverScannerTest, public ::testing::WithParamInterface<SizeCase> { };

// The bed is 8.5 x 11 inches; at 100 dpi that is 850 x 1100 pixels.
TEST_P(DriverScannerImageSize, IsBoundedByTheBedAtTheScanResolution)
{
    const SizeCase& c = GetParam();
    fake::State().width = c.width;
    fake::State().height = c.height;
    auto scanner = Prepared(100);
    // Magnification scales the limit: 8.5 inches at 100 dpi and 200 percent allow 1700 pixels, so
    // 1700 passes and 1701 fails. A negative size is refused, but 0 x 0 is accepted as an empty
    // image.
    scanner->SetMagnification(c.magnification);
    fake::State().replies = { scannerdriver::kAck };
    if (c.accepted) {
        ScanStrip* strip = scanner->StartScan();
        EXPECT_EQ(strip->GetWidth(), c.width);
        EXPECT_EQ(strip->GetArea().Height(), c.height);
    } else {
        EXPECT_THROW(scanner->StartScan(), ScannerException);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverScannerImageSize,
                         ::testing::Values(SizeCase { 850, 1100, 100, true }, SizeCase { 851, 1100, 100, false },
                                           SizeCase { 850, 1101, 100, false }, SizeCase { -1, 100, 100, false },
                                           SizeCase { 100, -5, 100, false }, SizeCase { 0x7FFFFFFF, 100, 100, false },
                                           SizeCase { 1700, 2200, 200, true }, SizeCase { 1701, 100, 200, false },
                                           SizeCase { 0, 0, 100, true }));

TEST_F(DriverScannerTest, WithoutAResolutionTheLargestListedBoundsTheImage)
{
    for (const auto& [width, accepted] : { std::pair { 2550, true }, std::pair { 2551, false } }) {
        // SetUp resets the state only once per test, so the second pass has to clear what the
        // first one left behind.
        fake::ResetState();
        fake::State().width = width;
        // Open is used instead of Prepared because Prepared would set a resolution. The limit then
        // comes from the largest listed one: 8.5 * 300 = 2550.
        auto scanner = Open();
        fake::State().replies = { scannerdriver::kAck };
        if (accepted)
            EXPECT_NO_THROW(scanner->StartScan()) << width;
        else
            EXPECT_THROW(scanner->StartScan(), ScannerException) << width;
    }
}

TEST_F(DriverScannerTest, AnEmptyImageIsCompleteAtOnce)
{
    fake::State().width = 10;
    fake::State().height = 0;
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    scanner->StartScan();
    // The image counts as complete without a request to the driver, which keeps the rule that no
    // request asks for fewer than one line.
    EXPECT_TRUE(scanner->ReadStrip());
    EXPECT_TRUE(fake::State().linesAsked.empty());
}

TEST_F(DriverScannerTest, GreyIsExpandedToEqualBytes)
{
    // The largest value is 4 * 20 + 119 = 199, so nothing wraps within a byte. Neighbouring pixels
    // and rows differ, so reading the three padding bytes as pixels would shift the later rows and
    // show.
    fake::State().sample = [](int x, int y, int) { return static_cast<std::uint8_t>(x * 20 + y); };
    fake::State().width = 5; // grey rows padded from 5 to 8 bytes
    fake::State().height = 120;
    auto scanner = Prepared(100);
    scanner->SetGray(true);
    EXPECT_TRUE(scanner->IsGray());
    fake::State().replies = { scannerdriver::kAck };
    ScannerHandle handle(std::move(scanner));
    RecordingSink sink;
    handle.Scan(sink);
    ASSERT_EQ(sink.lines.size(), 120u);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t v = static_cast<std::uint8_t>(x * 20 + y);
            ASSERT_EQ(sink.lines[y][x], RgbPixel(v, v, v)) << x << "," << y;
        }
}

TEST_F(DriverScannerTest, ChoosingGreyDuringAScanWaitsForTheNextScan)
{
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    ScanStrip* strip = scanner->StartScan();
    // The driver is already set to send three bytes a pixel for this scan. Reading those lines as
    // grey would take one byte for each pixel and put the wrong values in the row.
    scanner->SetGray(true);
    scanner->ReadStrip();
    EXPECT_EQ(strip->RowPtr(1)[2].Green(), fake::State().sample(2, 1, 1));
}

TEST_F(DriverScannerTest, RedAndBlueSwapOnlyInTheCopiersOrder)
{
    fake::State().sample = [](int, int, int c) { return static_cast<std::uint8_t>(10 + 10 * c); };
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    ScanStrip* strip = scanner->StartScan();
    scanner->ReadStrip();
    const RgbPixel pixel = strip->RowPtr(0)[0];
    // The accessors give the same colours in either build; only the order of the stored bytes,
    // checked below, depends on the macro.
    EXPECT_EQ(pixel.Red(), 10);
    EXPECT_EQ(pixel.Green(), 20);
    EXPECT_EQ(pixel.Blue(), 30);
#if COPIVA_PIXELS_ARE_RGB
    EXPECT_THAT(pixel.bytes, ElementsAre(10, 20, 30));
#else
    EXPECT_THAT(pixel.bytes, ElementsAre(30, 20, 10));
#endif
}

TEST_F(DriverScannerTest, ASinkThatStopsAbortsAndTheDriverIsDrained)
{
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    ScannerHandle handle(std::move(scanner));
    RecordingSink sink;
    // The sink accepts one strip and then asks to stop. Scan returns normally, so a stop by the
    // sink is not treated as an error.
    sink.writesBeforeStop = 1;
    handle.Scan(sink);
    EXPECT_EQ(sink.strips.size(), 1u);
    EXPECT_TRUE(fake::State().aborted);
    // One read for the strip, one that finds the aborted driver empty.
    EXPECT_THAT(fake::State().linesAsked, ElementsAre(100, 100));
}

TEST_F(DriverScannerTest, DrainingSwallowsFailuresAndStops)
{
    auto scanner = Prepared(100);
    fake::State().replies = { scannerdriver::kAck };
    scanner->StartScan();
    scanner->ReadStrip();
    // The failure starts after a good strip, so it strikes the read that empties the driver during
    // the abort. One failed read ends the draining: two requests in all, and no exception.
    fake::State().acquireStatus = 0;
    EXPECT_NO_THROW(scanner->AbortScan());
    EXPECT_EQ(fake::State().linesAsked.size(), 2u);
}

TEST_F(DriverScannerTest, AbortWithoutTheEntryFails)
{
    // This entry is optional when opening, unlike PMRead or PMAcquireImage: the scanner still
    // opens without it, and the failure appears only when an abort is asked for.
    fake::State().missing.insert("PMAbortScan");
    auto scanner = Prepared(100);
    try {
        scanner->AbortScan();
        FAIL();
    } catch (const ScannerException& e) {
        EXPECT_STREQ(e.what(), "can't abort the scan");
    }
}

TEST_F(DriverScannerTest, InitialisingTheAcquisitionCanFail)
{
    fake::State().initStatus = 0;
    auto scanner = Prepared(100);
    // The acknowledgement is queued so that the reset succeeds and StartScan gets as far as the
    // refused initialisation.
    fake::State().replies = { scannerdriver::kAck };
    try {
        scanner->StartScan();
        FAIL();
    } catch (const ScannerException& e) {
        EXPECT_STREQ(e.what(), "Can't initialize the scanner for reading image");
    }
}

}
