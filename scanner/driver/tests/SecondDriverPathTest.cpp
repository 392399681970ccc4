/*
 * Drives the scanner driver wrapper and the reader above it against a fake driver library, from
 * choosing a library path to closing the scanner. A loader from the fixture hands each driver a
 * fake module. The fake keeps one shared state: tests set its answers there, then read back the
 * calls and line requests it recorded. Because that state outlives a single driver, it has to be
 * reset before a new scan is set up whose calls are counted from zero.
 */
#include "scanner/ScanReader.h"

#include "FakeDriver.h"
#include "platform/OsVersion.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Counts recorded calls that start with the prefix; rfind from position 0 can match only there. A
// bare entry name therefore counts calls with any arguments, while a name with numbers also pins
// the arguments.
int Count(const std::string& prefix)
{
    const auto& calls = fake::State().calls;
    return int(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

class SecondDriverPath : public ::testing::Test {
protected:
    // Runs once per test, so a test that sets up several drivers has to reset the fake again
    // between them.
    void SetUp() override { fake::ResetState(); }
    PMDriver::Loader FakeLoader()
    {
        // The lambda writes into the fixture, so a driver holding it must not outlive the test.
        // Resetting the fake does not clear the recorded paths.
        return [this](const fs::path& path) {
            loaded.push_back(path);
            return std::make_unique<fake::FakeModule>();
        };
    }
    std::vector<fs::path> loaded;
};

TEST_F(SecondDriverPath, SettingsDefaultsAndTheLibraryTheyChoose)
{
    TempFolder windows;
    // Set before the settings are constructed, because their default driver path is already chosen
    // from this folder at construction.
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    ScanSettings none;
    EXPECT_EQ(none.gamma, 100);
    EXPECT_EQ(none.magnification, 100);
    EXPECT_EQ(none.resolution, 360);
    EXPECT_EQ(none.pixelType, 5);
    EXPECT_EQ(none.scanMode, 1);
    EXPECT_EQ(none.driverPath.filename(), "HXDRV32C.DLL"); // the last family when none exists

    // Both libraries exist by the end, and the one created second wins, so the first file found in
    // creation order is not what decides.
    for (const char* family : { "TWAIN_32/KDFS/HXDRV32S.DLL", "TWAIN_32/KDFB/HXDRV32B.DLL" }) {
        fs::create_directories((windows.Path() / family).parent_path());
        std::ofstream(windows.Path() / family) << "x";
    }
    EXPECT_EQ(ScanSettings::ChooseDriverPath(), windows.Path() / "TWAIN_32/KDFB/HXDRV32B.DLL");

    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    EXPECT_EQ(ScanSettings::ChooseDriverPath().filename(), "RELAY32.DLL");
    // The platform override is process-wide; left in place it would steer the library choice in
    // later tests.
    platform::SetVersionPlatformIdForTesting(std::nullopt);
}

TEST_F(SecondDriverPath, StartScanSendsTheWholeRecordAndNeedsTheImageSizeEntry)
{
    ScanSettings settings;
    settings.resolution = 300;
    PMDriver driver(FakeLoader());
    driver.SetSettings(&settings);
    ASSERT_EQ(driver.Open(), 1);
    EXPECT_EQ(loaded, (std::vector<fs::path> { settings.driverPath }));
    scannerdriver::AcquisitionRecord record;
    // The area is left, top, right, bottom, but the driver gets width, height, left, top: 110 - 10
    // = 100 and 220 - 20 = 200, then 10 and 20.
    ASSERT_EQ(driver.StartScan(&record, { 10, 20, 110, 220 }), 1);
    EXPECT_EQ(driver.GetBedWidthPixels(), 2550);
    EXPECT_EQ(driver.GetBedHeightPixels(), 3450);
    EXPECT_EQ(Count("PMSetGammaTable"), 1);
    EXPECT_EQ(Count("PMSetColorCoeff"), 1);
    EXPECT_EQ(Count("PMSetImageSize 100 200 10 20"), 1);
    EXPECT_EQ(Count("PMSetResolution 300"), 1);
    EXPECT_EQ(Count("PMInitAcquire 1 0"), 1);

    fake::ResetState();
    // Opening still succeeds without this entry; the scan start is what answers 0, and it does so
    // before acquisition is initialised.
    fake::State().missing = { "PMSetImageSize" };
    PMDriver without(FakeLoader());
    without.SetSettings(&settings);
    ASSERT_EQ(without.Open(), 1);
    EXPECT_EQ(without.StartScan(&record, { 0, 0, 100, 100 }), 0);
    EXPECT_EQ(Count("PMInitAcquire"), 0);
}

// Pixels per inch at a zoom, and pixels through inches, come back whole.
TEST_F(SecondDriverPath, ZoomedImageSizeIsWholePixelsPerInch)
{
    struct Case {
        int dpi, magnification, width;
    };
    // The area is one inch wide and half an inch high, so the width is dpi * magnification / 100:
    // 300 * 168 / 100 = 504. The last case drops its fraction, 72 * 33 / 100 = 23.76 giving 23,
    // and its height is 11.
    for (const Case& c : { Case { 100, 106, 106 }, Case { 120, 105, 126 }, Case { 300, 168, 504 },
                           Case { 360, 100, 360 }, Case { 72, 33, 23 } }) {
        fake::ResetState();
        ScanSettings settings;
        settings.resolution = c.dpi;
        settings.magnification = c.magnification;
        PMDriver driver(FakeLoader());
        ScanReader reader(driver, { 0, 0, 100, 50 }, settings);
        ASSERT_EQ(reader.Begin(), ImageSource::kReady);
        ImageInfo info;
        reader.GetInfo(info);
        EXPECT_EQ(info.width, c.width) << c.magnification << "% of " << c.dpi << " dpi";
        EXPECT_EQ(info.height, c.width / 2) << c.magnification << "% of " << c.dpi << " dpi";
        // A round trip that truncated a value just under a whole number would come back one pixel
        // short.
        for (int pixels : { 13, 26, 49, 3058 })
            EXPECT_EQ(driver.InchesToPixels(driver.PixelsToInches(pixels)), pixels) << pixels << " at " << c.dpi;
    }
}

TEST_F(SecondDriverPath, BitsPerPixelAndLineSizes)
{
    // Type 9 has no known depth and answers 0 bits.
    struct Case {
        int pixelType, bits;
    } cases[] = { { 0, 1 }, { 1, 4 }, { 3, 4 }, { 2, 8 }, { 4, 8 }, { 5, 24 }, { 9, 0 } };
    for (const auto& c : cases) {
        ScanSettings settings;
        settings.pixelType = c.pixelType;
        PMDriver driver(FakeLoader());
        driver.SetSettings(&settings);
        EXPECT_EQ(driver.GetBitsPerPixel(), c.bits) << c.pixelType;
    }
    ImageInfo grey;
    grey.width = 101;
    grey.samples = 1;
    grey.bitsPerSample = 8;
    // Lines are padded to four bytes: 808 bits plus 31 is 839, which holds 26 whole 32-bit units,
    // so 101 pixels take 104 bytes.
    EXPECT_EQ(grey.BytesPerLine(), (8 * 101 + 31) / 32 * 4);
}

// A reader over 120-pixel colour lines: 40/100 inch at 300 dpi.
struct Scan {
    // Members are initialised in declaration order, and the reader is built from the settings and
    // the driver, so it has to stay last.
    ScanSettings settings;
    PMDriver driver;
    ScanReader reader;
    explicit Scan(PMDriver::Loader loader, bool swap = false)
        : settings(Settings()), driver(std::move(loader)), reader(driver, { 0, 0, 40, 20 }, settings)
    {
        reader.swap = swap;
        // The fake must produce the size the reader works out, 40 * 300 / 100 = 120 by 20 * 300 /
        // 100 = 60. Reset the fake before constructing a Scan, not after, or these values are
        // lost.
        fake::State().width = 120;
        fake::State().height = 60;
    }
    static ScanSettings Settings()
    {
        ScanSettings s;
        s.resolution = 300;
        return s;
    }
};

TEST_F(SecondDriverPath, ReadsAskForWholeLinesOnly)
{
    Scan scan(FakeLoader());
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    ImageInfo info;
    scan.reader.GetInfo(info);
    EXPECT_EQ(info.width, 120);
    EXPECT_EQ(info.height, 60);
    EXPECT_EQ(info.BytesPerLine(), 360);
    std::vector<std::uint8_t> buffer(1000);
    // Two lines of 360 bytes fit into 1000; the remaining 280 bytes cannot hold a third and stay
    // unused.
    EXPECT_EQ(scan.reader.Read(buffer), 720);
    EXPECT_EQ(fake::State().linesAsked.back(), 2);
    // The sample arguments are pixel, line and channel: byte 3 begins pixel 1 of the first line,
    // and 360 + 5 is that pixel's third channel one line down.
    EXPECT_EQ(buffer[3], fake::State().sample(1, 0, 0));
    EXPECT_EQ(buffer[360 + 5], fake::State().sample(1, 1, 2));
}

TEST_F(SecondDriverPath, SwappedLinesComeBlueGreenRed)
{
    Scan scan(FakeLoader(), true);
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    std::vector<std::uint8_t> buffer(360);
    ASSERT_EQ(scan.reader.Read(buffer), 360);
    // Only the channels within a pixel trade places; the pixel order stays, so byte 3 now holds
    // channel 2 and byte 5 channel 0.
    EXPECT_EQ(buffer[3], fake::State().sample(1, 0, 2));
    EXPECT_EQ(buffer[5], fake::State().sample(1, 0, 0));
}

TEST_F(SecondDriverPath, ADriverThatClaimsMoreLinesIsHeldToTheBuffer)
{
    Scan scan(FakeLoader());
    fake::State().claimsExtraLines = 50;
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    std::vector<std::uint8_t> buffer(3 * 360);
    // The result and the line count follow the three lines that fit, not the driver's larger
    // claim, which would otherwise run past the buffer.
    EXPECT_EQ(scan.reader.Read(buffer), 3 * 360);
    EXPECT_EQ(scan.reader.LinesRead(), 3);
}

TEST_F(SecondDriverPath, AnAreaWithoutWidthReadsNothing)
{
    ScanSettings settings;
    PMDriver driver(FakeLoader());
    // Left and right are both 10, so the width is zero. Beginning still succeeds, and the reader
    // answers 0 bytes.
    ScanReader reader(driver, { 10, 0, 10, 50 }, settings);
    ASSERT_EQ(reader.Begin(), ImageSource::kReady);
    std::vector<std::uint8_t> buffer(1000);
    EXPECT_EQ(reader.Read(buffer), 0);
    EXPECT_EQ(reader.End(), 0);
}

TEST_F(SecondDriverPath, EndDrainsNoFurtherThanTheImage)
{
    Scan scan(FakeLoader());
    fake::State().ignoresAbort = true;
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    std::vector<std::uint8_t> buffer(10 * 360);
    ASSERT_EQ(scan.reader.Read(buffer), 10 * 360);
    const auto asked = fake::State().linesAsked.size();
    EXPECT_EQ(scan.reader.End(), 0);
    EXPECT_EQ(Count("PMAbortScan"), 1);
    // With the abort ignored, the 60 - 10 = 50 lines left are drained one per request, and the
    // count stops there even though the driver never ends the scan itself.
    EXPECT_EQ(fake::State().linesAsked.size() - asked, 50u);
    EXPECT_EQ(Count("PMCloseScanner"), 1);
}

TEST_F(SecondDriverPath, EveryScanCanBeAbortedAgain)
{
    Scan scan(FakeLoader());
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    EXPECT_EQ(scan.reader.End(), 0);
    // The same reader begins again after its end, and the second scan must send its own abort.
    ASSERT_EQ(scan.reader.Begin(), ImageSource::kReady);
    EXPECT_EQ(scan.reader.End(), 0);
    EXPECT_EQ(Count("PMAbortScan"), 2);
}

TEST_F(SecondDriverPath, FailuresAreAnswers)
{
    {
        Scan notReady(FakeLoader());
        fake::State().status = 0;
        EXPECT_EQ(notReady.reader.Begin(), ImageSource::kNotStarted);
    }
    fake::ResetState();
    {
        Scan refused(FakeLoader());
        fake::State().initStatus = 0;
        EXPECT_EQ(refused.reader.Begin(), ImageSource::kNotStarted);
        // Here the driver was already open when acquisition was refused, so the reader has to
        // close it.
        EXPECT_EQ(Count("PMCloseScanner"), 1);
    }
    fake::ResetState();
    {
        // The loader gives back no module, which must end as an ordinary not-started answer.
        Scan noLibrary([](const fs::path&) { return std::unique_ptr<DriverModule>(); });
        EXPECT_EQ(noLibrary.reader.Begin(), ImageSource::kNotStarted);
    }
    {
        // A failed read closes the driver; later reads answer 0.
        Scan failing(FakeLoader());
        ASSERT_EQ(failing.reader.Begin(), ImageSource::kReady);
        fake::State().acquireStatus = 0;
        std::vector<std::uint8_t> buffer(360);
        EXPECT_EQ(failing.reader.Read(buffer), 0);
        EXPECT_FALSE(failing.driver.IsOpen());
        // The fake would deliver again from here, so the next 0 comes from the closed driver. The
        // scan below also relies on this, as no reset comes between.
        fake::State().acquireStatus = 1;
        EXPECT_EQ(failing.reader.Read(buffer), 0);
    }
    {
        Scan stopped(FakeLoader());
        // A stop requested before the start is reported as stopped, distinct from a scanner that
        // failed to start.
        stopped.reader.stop = true;
        EXPECT_EQ(stopped.reader.Begin(), ImageSource::kStopped);
    }
}

}
