// The driver scanner against the emulated driver library, loaded by the
// real library chooser from a Windows folder of the test's own.

#include "EmulatedDriverFolder.h"
#include "RecordingSink.h"

#include "platform/Sleep.h"
#include "scanner/DriverScanner.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The page: a 2 x 3 inch bed at 100 dpi, in blocks of 2 x 2 pixels, so that
// a scan at 50 dpi sees each block once.
constexpr int kPageDpi = 100;
constexpr int kPageWidth = 200;
constexpr int kPageHeight = 300;

// Red and green alone tell the blocks apart: bx reaches 99, so red stays at 198 or less, and by
// reaches 149. Blue may pass 255 and is cut to a byte.
RgbPixel Block(int bx, int by)
{
    return RgbPixel(static_cast<std::uint8_t>(bx * 2), static_cast<std::uint8_t>(by),
                    static_cast<std::uint8_t>((bx + by * 3) & 0xFF));
}

// The sum reaches 99 * 5 + 149 * 7 = 1538 and wraps, so different blocks can share a grey.
std::uint8_t GreyBlock(int bx, int by) { return static_cast<std::uint8_t>((bx * 5 + by * 7) & 0xFF); }

// The bed is given in hundredths of an inch: 200 x 300 is 2 x 3 inches.
constexpr const char* kConfig = "BedWidth = 200\nBedHeight = 300\nResolutions = 50 100\nPage = page.ppm\n";

class DriverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pauses would only slow the tests, so the hook does nothing. The earlier hook is kept,
        // and TearDown puts it back for the tests that follow.
        previousSleep_ = platform::SetSleepHook([](unsigned) {});
    }
    void TearDown() override { platform::SetSleepHook(previousSleep_); }

    static void WriteColourPage(const EmulatedDriverFolder& folder)
    {
        folder.WritePage("page.ppm", kPageWidth, kPageHeight, [](int x, int y, std::uint8_t rgb[3]) {
            // Pixels (0, 0) to (1, 1) share block (0, 0), so the page of 200 x 300 pixels holds
            // 100 x 150 blocks.
            const RgbPixel p = Block(x / 2, y / 2);
            rgb[0] = p.Red();
            rgb[1] = p.Green();
            rgb[2] = p.Blue();
        });
    }

    static void WriteGreyPage(const EmulatedDriverFolder& folder)
    {
        folder.WritePage("page.ppm", kPageWidth, kPageHeight,
                         [](int x, int y, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = GreyBlock(x / 2, y / 2); });
    }

    // The copier's order of calls, then one scan into the sink.
    static void Scan(RecordingSink& sink, int dpi, const ScanRect& area, bool grey = false, bool draft = false)
    {
        // The handle owns the scanner and ends with this function, so the driver is closed before
        // a test looks at the sink.
        ScannerHandle handle(std::make_unique<DriverScanner>());
        handle.Reset();
        handle.SetGray(grey);
        handle.SetResolution(IntPair(dpi));
        handle.SetMagnification(100);
        handle.SetScanArea(area);
        handle.SetDraftMode(draft);
        handle.Scan(sink);
    }

    std::function<void(unsigned)> previousSleep_;
};

TEST_F(DriverEndToEnd, AColourScanAtThePageResolutionIsThePage)
{
    EmulatedDriverFolder folder(kConfig);
    WriteColourPage(folder);
    RecordingSink sink;
    // At the page's own resolution pixels map one to one, and each block shows up as 2 x 2 equal
    // pixels.
    Scan(sink, kPageDpi, ScanRect(0, 0, 2.0, 3.0));
    EXPECT_EQ(sink.area, IntRect(0, 0, kPageWidth, kPageHeight));
    EXPECT_EQ(sink.resolution, IntPair(kPageDpi));
    ASSERT_EQ(sink.lines.size(), std::size_t(kPageHeight));
    // 300 lines arrive in strips of 100.
    ASSERT_EQ(sink.strips.size(), 3u);
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) ASSERT_EQ(sink.lines[y][x], Block(x / 2, y / 2)) << x << "," << y;
}

TEST_F(DriverEndToEnd, AnAreaAtHalfTheResolutionSamplesEachBlock)
{
    EmulatedDriverFolder folder(kConfig);
    WriteColourPage(folder);
    RecordingSink sink;
    // Inches times 50: left 0.5 is 25, top 1.0 is 50, right 1.5 is 75 and bottom 2.5 is 125, so
    // the image is 50 x 75 pixels. This scan also runs in draft mode.
    Scan(sink, 50, ScanRect(0.5, 1.0, 1.5, 2.5), false, true);
    // 1 x 1.5 inches at 50 dpi, from (25, 50) on the bed.
    EXPECT_EQ(sink.area, IntRect(25, 50, 75, 125));
    ASSERT_EQ(sink.lines.size(), 75u);
    // One pixel is one block at 50 dpi, so the block is the pixel moved by the area's origin, with
    // no halving.
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(sink.lines[y][x], Block(x + 25, y + 50)) << x << "," << y;
}

TEST_F(DriverEndToEnd, AGreyScanDeliversTheGreyOfThePage)
{
    EmulatedDriverFolder folder(kConfig);
    WriteGreyPage(folder);
    RecordingSink sink;
    // The whole bed at 50 dpi gives 100 x 150 pixels. The sink still receives colour pixels, with
    // the grey repeated in all three parts.
    Scan(sink, 50, ScanRect(0, 0, 2.0, 3.0), true);
    ASSERT_EQ(sink.lines.size(), 150u);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t v = GreyBlock(x, y);
            ASSERT_EQ(sink.lines[y][x], RgbPixel(v, v, v)) << x << "," << y;
        }
}

TEST_F(DriverEndToEnd, ShortDeliveriesStillFillTheImage)
{
    // The library now hands out fewer lines than it is asked for, so the scanner has to ask again
    // until a strip is full.
    EmulatedDriverFolder folder(std::string(kConfig) + "ShortDelivery = 7\n");
    WriteColourPage(folder);
    RecordingSink sink;
    Scan(sink, kPageDpi, ScanRect(0, 0, 2.0, 3.0));
    ASSERT_EQ(sink.lines.size(), std::size_t(kPageHeight));
    // The last column is enough to show a lost, repeated or shifted line: x = 199 lies in block
    // 99, and y / 2 names the row.
    for (int y = 0; y < kPageHeight; ++y)
        ASSERT_EQ(sink.lines[y][kPageWidth - 1], Block((kPageWidth - 1) / 2, y / 2)) << y;
}

TEST_F(DriverEndToEnd, TheCopierScansOnAWorkerThread)
{
    EmulatedDriverFolder folder(kConfig);
    WriteColourPage(folder);
    RecordingSink sink;
    // The sink belongs to the worker until join returns, so the checks after it need no lock. An
    // exception leaving the lambda would end the whole test program.
    std::thread worker([&] { Scan(sink, 50, ScanRect(0, 0, 2.0, 3.0)); });
    worker.join();
    ASSERT_EQ(sink.lines.size(), 150u);
    // The bottom right pixel of the 100 x 150 image, the last one to arrive.
    EXPECT_EQ(sink.lines[149][99], Block(99, 149));
}

TEST_F(DriverEndToEnd, TheScannerDescribesItsBed)
{
    // The added lines give the values checked below; the bed and the resolutions come from
    // kConfig.
    EmulatedDriverFolder folder(kConfig + std::string("Rom = 3.14\nZoomMin = 25\nZoomMax = 400\nZoomStep = 5\n"));
    DriverScanner scanner;
    EXPECT_EQ(scanner.GetMaxScanArea(), ScanRect(0, 0, 2.0, 3.0));
    std::vector<IntPair> resolutions;
    scanner.GetResolutions(resolutions);
    EXPECT_EQ(resolutions, (std::vector<IntPair> { IntPair(50), IntPair(100) }));
    EXPECT_EQ(scanner.GetRomVersion(), "3.14");
    double minimum = 0, maximum = 0, step = 0;
    scanner.GetZoomRange(&minimum, &maximum, &step);
    EXPECT_EQ(minimum, 25);
    EXPECT_EQ(maximum, 400);
    EXPECT_EQ(step, 5);
}

TEST_F(DriverEndToEnd, TheFactoryHandleOpensTheChosenDriver)
{
    EmulatedDriverFolder folder(kConfig);
    // The folder is set up first, because the factory looks for the driver library itself instead
    // of being given one.
    auto handle = CreateDriverScannerHandle();
    EXPECT_EQ(handle->GetMaxScanArea(), ScanRect(0, 0, 2.0, 3.0));
}

TEST_F(DriverEndToEnd, GetNameLooksTheIdentityUp)
{
    EmulatedDriverFolder folder(std::string(kConfig) + "Identity = 10 20 30\n");
    // The table wants 3 bytes with byte 1 equal to 32. The identity is written in hexadecimal and
    // the table in decimal: hex 20 is 32.
    folder.WriteProgramFile("scanners.dat", "Three Bytes\n3 1 32\n");
    DriverScanner scanner;
    EXPECT_EQ(scanner.GetName(), "Three Bytes");
}

// One way for the driver to fail: the line added to its configuration and the text the exception
// must carry.
struct FaultCase {
    const char* name;
    const char* fault;
    const char* message; // null: any ScannerException
};

class DriverFault : public DriverEndToEnd, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(DriverFault, IsAScannerException)
{
    EmulatedDriverFolder folder(std::string(kConfig) + GetParam().fault);
    // The missing page is a fault without a configuration line: the configuration still names
    // page.ppm, but nobody writes it.
    if (std::string(GetParam().name) != "missingPage") WriteColourPage(folder);
    RecordingSink sink;
    try {
        Scan(sink, kPageDpi, ScanRect(0, 0, 2.0, 3.0));
        FAIL() << "the scan went through";
    } catch (const ScannerException& failure) {
        // The text is compared only where the case gives one; for the others the exception type is
        // enough.
        if (GetParam().message) {
            EXPECT_STREQ(failure.what(), GetParam().message);
        }
    }
    // Whatever the fault, it must strike before a line reaches the sink.
    EXPECT_TRUE(sink.lines.empty());
}

// The case names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverFault,
    ::testing::Values(FaultCase { "notReady", "NotReady = 1\n", "scanner is not ready" },
                      FaultCase { "refusedCommand", "RefuseCommands = 1\n", "Can't send command to the scanner" },
                      FaultCase { "oversizeImage", "OversizeImage = 1\n", nullptr },
                      FaultCase { "missingPage", "", "Can't initialize the scanner for reading image" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverEndToEnd, ADamagedPageIsAScannerException)
{
    EmulatedDriverFolder folder(kConfig);
    // The header promises 200 * 300 * 3 = 180000 bytes and only 100 follow.
    std::ofstream(folder.Family() / "page.ppm", std::ios::binary) << "P6\n200 300\n255\n" << std::string(100, 'x');
    RecordingSink sink;
    EXPECT_THROW(Scan(sink, kPageDpi, ScanRect(0, 0, 2.0, 3.0)), ScannerException);
}

// The build tree's own layout: the installed library and configuration
// scanning the bundled sample page.
TEST_F(DriverEndToEnd, TheInstalledDriverScansTheSamplePage)
{
    const std::filesystem::path program = COPIVA_INSTALLED_PROGRAM_DIR;
    if (!std::filesystem::exists(program / "samplepage.ppm")) GTEST_SKIP() << "no sample page in the build tree yet";
    // Both variables are held by scoped objects, so the redirection ends with the test.
    ScopedEnvironment programEnv("COPIVA_PROGRAM_DIR", program.c_str());
    ScopedEnvironment windowsEnv("COPIVA_WINDOWS_DIR", (program / "windows").c_str());
    RecordingSink sink;
    // 8.5 x 11.7 inches at 50 dpi are 425 x 585 pixels.
    Scan(sink, 50, ScanRect(0, 0, 8.5, 11.7), false, true);
    EXPECT_EQ(sink.area, IntRect(0, 0, 425, 585));
    EXPECT_EQ(sink.lines.size(), 585u);
}

}
