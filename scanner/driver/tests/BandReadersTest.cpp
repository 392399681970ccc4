/*
 * Checks readers that turn a scan area and a crop in inches into bands of pixel rows, taken from a
 * bitmap file or from a scanner driver. The bitmap tests write a page whose colours encode each
 * pixel's position, so a shifted, repeated or lost row shows up as a wrong value. The driver tests
 * script the image through fake::State() and compare the result with the state's own sample
 * function. That state is global and no fixture resets it here, so a driver test calls
 * fake::ResetState() before it scripts anything or builds a reader.
 */
#include "scanner/BandReaders.h"

#include "FakeDriver.h"
#include "imaging/PackedDib.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Image row y of a 24-bit bitmap, as bytes blue, green, red.
const unsigned char* ImageRow(const CTarnDib& dib, int y) { return dib.getLineStart(dib.getHeight() - 1 - y); }

// A 24-bit .bmp whose pixel (x, y) is red y, green x, blue 77.
fs::path WriteBitmap(const TempFolder& folder, int width, int height)
{
    CDib dib;
    dib.Create(width, height, 24);
    const std::size_t stride = std::size_t(dib.GetStride());
    std::vector<std::byte> rows(stride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red goes first in this buffer, while the tests find blue first in the bitmap they
            // read back. Row and column numbers must fit one byte, so a page here has to stay
            // under 256 pixels each way.
            rows[y * stride + 3 * x] = std::byte(y);
            rows[y * stride + 3 * x + 1] = std::byte(x);
            rows[y * stride + 3 * x + 2] = std::byte(77);
        }
    dib.AppendRows(rows, CDib::kFlipRows);
    auto path = folder / "page.bmp";
    WriteDibFile(dib.Block(), path);
    return path;
}

TEST(BandReaders, BandsOfTenRowsEndAtTheAreasHeight)
{
    CScanArea area;
    area.SetResolution(100);
    const DoubleRect crop { 0.1, 0.2, 0.4, 0.45 }; // 30 x 25 pixels
    CBandReader reader(&area, &crop);
    EXPECT_EQ(reader.GetAreaRect(), IntRect(10, 20, 40, 45));
    EXPECT_EQ(reader.GetBandWidth(), 30);
    // The first band is current as soon as the reader exists, so it is noted before NextBand is
    // called. Bands are half-open: the third would run from 20 to 30 but is cut to 25, the crop's
    // height.
    std::vector<std::pair<int, int>> bands { { reader.GetBandFirstRow(), reader.GetBandEndRow() } };
    while (reader.NextBand()) bands.push_back({ reader.GetBandFirstRow(), reader.GetBandEndRow() });
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>> { { 0, 10 }, { 10, 20 }, { 20, 25 } }));
    auto band = reader.MakeBandDib();
    EXPECT_EQ(band->getDPI(), QSize(100, 100));
}

TEST(BandReaders, BitmapFileIsReadBandByBandIntoItsRows)
{
    TempFolder folder;
    auto path = WriteBitmap(folder, 7, 25);
    CScanArea area;
    area.SetResolution(100);
    // The callback plays the file dialog's part. With a null crop the area takes its size from the
    // file: 25 rows at 100 dpi become a bottom edge of 0.25 inch.
    CBmpFileBandReader reader(&area, nullptr, [&] { return std::optional(path); });
    ASSERT_TRUE(reader.HasBitmap());
    EXPECT_EQ(area.GetWidthPixels(), 7);
    EXPECT_EQ(area.GetHeightPixels(), 25);
    DoubleRect crop;
    area.GetCropRect(crop);
    EXPECT_NEAR(crop.bottom, 0.25, 1e-9);

    auto full = reader.MakeFullDib();
    ASSERT_EQ(full->getSize(), QSize(7, 25));
    EXPECT_EQ(reader.ReadAll(*full), 1);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 7; ++x) {
            const unsigned char* p = ImageRow(*full, y) + 3 * x;
            ASSERT_EQ(p[2], y) << x << "," << y; // red
            ASSERT_EQ(p[1], x);
            ASSERT_EQ(p[0], 77);
        }
}

// Heights whose trip through the scan area's inches came back a row short.
TEST(BandReaders, EveryRowOfTheFileIsRead)
{
    struct Case {
        int dpi, width, height;
    };
    // In double arithmetic 0.29 * 100 is 28.999999999999996, so plain truncation would turn 29
    // rows into 28. The same happens with 57 rows at 100 dpi.
    for (const Case& c : { Case { 360, 1, 13 }, Case { 360, 2, 49 }, Case { 100, 1, 29 }, Case { 100, 3, 57 } }) {
        TempFolder folder;
        auto path = WriteBitmap(folder, c.width, c.height);
        CScanArea area;
        area.SetResolution(c.dpi);
        CBmpFileBandReader reader(&area, nullptr, [&] { return std::optional(path); });
        ASSERT_TRUE(reader.HasBitmap());
        auto full = reader.MakeFullDib();
        ASSERT_EQ(full->getSize(), QSize(c.width, c.height)) << c.dpi << " dpi";
        EXPECT_EQ(reader.ReadAll(*full), 1);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const unsigned char* p = ImageRow(*full, y) + 3 * x;
                ASSERT_EQ(p[2], y) << x << "," << y << " at " << c.dpi << " dpi";
                ASSERT_EQ(p[1], x);
                ASSERT_EQ(p[0], 77);
            }
    }
}

TEST(BandReaders, CancelledDialogFillsNoRow)
{
    CScanArea area;
    area.SetResolution(100);
    const DoubleRect crop { 0, 0, 0.1, 0.1 };
    CBmpFileBandReader reader(&area, &crop, [] { return std::nullopt; });
    EXPECT_FALSE(reader.HasBitmap());
    auto band = reader.MakeBandDib();
    // Without a bitmap the read still reports 1 and leaves the band all zero. This differs from a
    // driver that did not start, where the result is 0.
    EXPECT_EQ(reader.ReadBand(band.get()), 1);
    for (int y = 0; y < band->getHeight(); ++y)
        for (int b = 0; b < band->getStride(); ++b) ASSERT_EQ(band->getLineStart(y)[b], 0);

    TempFolder folder;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file. It is shorter than a bitmap's headers.
    std::ofstream(folder / "bad.bmp") << "BM not a bitmap";
    CBmpFileBandReader unreadable(&area, &crop, [&] { return std::optional(folder / "bad.bmp"); });
    EXPECT_FALSE(unreadable.HasBitmap());
}

PMDriver::Loader FakeLoader()
{
    // The path is ignored and each call makes a new module, but all of them work on the one global
    // state, so a test can inspect it while the reader owns the module.
    return [](const fs::path&) { return std::make_unique<fake::FakeModule>(); };
}

TEST(BandReaders, DriverScansAtHalfAnUnlistedResolutionAndDoubles)
{
    fake::ResetState();
    fake::State().width = 20; // 0.4 inch at 50 dpi
    fake::State().height = 10;
    CScanArea area;
    area.SetResolution(100); // not listed; 50 is
    const DoubleRect crop { 0, 0, 0.4, 0.2 };
    CDriverBandReader reader(&area, crop, 100, false, false, FakeLoader());
    ASSERT_TRUE(reader.IsReady());
    EXPECT_TRUE(reader.IsHalfResolution());
    EXPECT_EQ(reader.GetSettings().resolution, 50);
    EXPECT_EQ(reader.GetSettings().scanMode, 1);

    CTarnDib target(QSize(40, 20), 24);
    EXPECT_EQ(reader.ReadAll(target), 1);
    const auto& sample = fake::State().sample;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned char* p = ImageRow(target, y) + 3 * x;
            // Each driver pixel covers a 2 x 2 block: target pixel (39, 19) comes from driver
            // pixel (19, 9). The driver's channels run red, green, blue, hence index 2 for the
            // blue byte at p[0].
            ASSERT_EQ(p[0], sample(x / 2, y / 2, 2)) << x << "," << y;
            ASSERT_EQ(p[1], sample(x / 2, y / 2, 1));
            ASSERT_EQ(p[2], sample(x / 2, y / 2, 0));
        }
}

TEST(BandReaders, DoubledLinesStayInsideAShortBand)
{
    fake::ResetState();
    fake::State().width = 20;
    fake::State().height = 3;
    CScanArea area;
    area.SetResolution(100);
    const DoubleRect crop { 0, 0, 0.4, 0.06 }; // 6 rows: one band shorter than ten
    CDriverBandReader reader(&area, crop, 100, true, true, FakeLoader());
    ASSERT_TRUE(reader.IsReady());
    EXPECT_EQ(reader.GetSettings().scanSpeed, 1);
    auto band = reader.MakeBandDib();
    ASSERT_EQ(band->getHeight(), 6);
    EXPECT_EQ(reader.ReadBand(band.get()), 1);
    // Three driver lines doubled make six rows, which is all this band can hold; a seventh would
    // be written past its end.
    EXPECT_EQ(band->GetLineCount(), 6);
    // Grey: the byte in all three.
    const unsigned char* top = band->getLineStart(5);
    EXPECT_EQ(top[3], fake::State().sample(0, 0, 0));
    EXPECT_EQ(top[4], top[3]);
}

TEST(BandReaders, ADriverThatDoesNotStartReadsNothing)
{
    fake::ResetState();
    fake::State().status = 0;
    CScanArea area;
    const DoubleRect crop { 0, 0, 0.5, 0.5 };
    CDriverBandReader reader(&area, crop, 100, false, false, FakeLoader());
    EXPECT_FALSE(reader.IsReady());
    auto band = reader.MakeBandDib();
    EXPECT_EQ(reader.ReadBand(band.get()), 0);
    // The area was given no resolution in this test, so the target takes its width from the band
    // rather than from a worked-out number.
    CTarnDib target(QSize(band->getWidth(), 10), 24);
    EXPECT_EQ(reader.ReadAll(target), 0);
}

// The crop's edges are whole hundredths of an inch: 0.29 inch at 100 dpi is
// 29 pixels, and the driver is sent 29 hundredths.
TEST(BandReaders, CropEdgesKeepTheirHundredths)
{
    fake::ResetState();
    CScanArea area;
    area.SetCropRect({ 0.29, 0.57, 0.58, 1.13 });
    DoubleRect crop;
    area.GetCropRect(crop);
    area.SetResolution(100);
    CBandReader band(&area, &crop);
    EXPECT_EQ(band.GetAreaRect(), IntRect(29, 57, 58, 113));
    EXPECT_EQ(band.GetBandWidth(), 29);

    area.SetResolution(300);
    CDriverBandReader driver(&area, crop, 100, false, false, FakeLoader());
    EXPECT_EQ(driver.GetAreaRect(), IntRect(87, 171, 174, 339));
    EXPECT_EQ(driver.GetBandWidth(), 87);
    const auto& calls = fake::State().calls;
    // The four numbers are width, height, left and top in hundredths: 58 - 29 = 29, 113 - 57 = 56,
    // then 29 and 57. They stay the same at 300 dpi, where the pixel edges are three times as
    // large.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PMSetImageSize 29 56 29 57"), calls.end());
}

// The driver's lines are as wide as the band at any zoom: 105 percent of
// 120 dpi is 126 pixels per inch.
TEST(BandReaders, ZoomedDriverLinesFillTheBand)
{
    fake::ResetState();
    fake::State().width = 126;
    fake::State().height = 12;
    CScanArea area;
    area.SetResolution(120);
    const DoubleRect crop { 0, 0, 1.0, 0.1 };
    CDriverBandReader reader(&area, crop, 105, false, false, FakeLoader());
    ASSERT_TRUE(reader.IsReady());
    ASSERT_EQ(reader.GetBandWidth(), 126);
    ASSERT_EQ(reader.GetAreaRect().Height(), 12);
    CTarnDib target(QSize(126, 12), 24);
    EXPECT_EQ(reader.ReadAll(target), 1);
    const auto& sample = fake::State().sample;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 126; ++x) {
            const unsigned char* p = ImageRow(target, y) + 3 * x;
            // Driver and target coordinates match one to one here, with no doubling. The sample
            // wraps at 256: the red of pixel (125, 11) is 875 + 33 = 908, stored as 140.
            ASSERT_EQ(p[0], sample(x, y, 2)) << x << "," << y;
            ASSERT_EQ(p[1], sample(x, y, 1));
            ASSERT_EQ(p[2], sample(x, y, 0));
        }
}

}
