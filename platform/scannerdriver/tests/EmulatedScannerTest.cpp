/*
 * Checks the emulator from the bottom up: page parsing, configuration parsing, the command and
 * reply channel, line delivery, and the mapping from scan to page. The page fixtures store
 * coordinates as colours, so an expected byte directly names the page pixel it must have come
 * from. Acquisition tests write a small page file, open an acquisition with InitAcquire and then
 * follow the record through successive AcquireImage calls.
 */
#include "EmulatedScanner.h"
#include "EmulatorConfig.h"
#include "PageImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/TempFolder.h"

#include <fstream>
#include <string>

using namespace scannerdriver;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// The caller must pass a sampleBytes that agrees with maxValue, 2 when it is above 255, or the
// data will not have the length the header promises.
std::string Ppm(int width, int height, int maxValue, std::size_t sampleBytes)
{
    std::string text
        = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxValue) + "\n";
    return text + std::string(std::size_t(width) * height * 3 * sampleBytes, '\x10');
}

struct BadPage {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string bytes;
};

class PageImageRefuses : public ::testing::TestWithParam<BadPage> { };

TEST_P(PageImageRefuses, ADamagedFile)
{
    std::string error;
    EXPECT_FALSE(PageImage::Parse(GetParam().bytes, &error));
    EXPECT_FALSE(error.empty());
}

// Each case stops at a different check. 4000000000 still fits in 32 bits, so it is the side limit
// that refuses it, and 20001 is one past that limit. In "cutShort" an 11-byte header leaves 29 of
// the 48 samples; in "cutShortWide" a 13-byte header leaves 87 bytes, or 43 whole samples of 48.
INSTANTIATE_TEST_SUITE_P(Cases, PageImageRefuses,
                         ::testing::Values(BadPage { "empty", "" }, BadPage { "ascii", "P3\n1 1\n255\n0 0 0\n" },
                                           BadPage { "noSize", "P6\n" }, BadPage { "zeroWidth", Ppm(0, 5, 255, 1) },
                                           BadPage { "hugeSide", "P6\n4000000000 1\n255\n" },
                                           BadPage { "tooWide", "P6\n20001 1\n255\n" },
                                           BadPage { "zeroRange", "P6\n1 1\n0\n" },
                                           BadPage { "cutShort", Ppm(4, 4, 255, 1).substr(0, 40) },
                                           BadPage { "cutShortWide", Ppm(4, 4, 65535, 2).substr(0, 100) }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageImage, ReadsColourGreyAndWideSamples)
{
    // The comment line sits between the magic number and the width, where the header parser has to
    // skip it.
    auto colour = PageImage::Parse(std::string("P6\n# made by hand\n2 1\n255\n") + "\x01\x02\x03\x04\x05\x06");
    ASSERT_TRUE(colour);
    EXPECT_THAT(std::vector<int>(colour->Pixel(1, 0), colour->Pixel(1, 0) + 3), ElementsAre(4, 5, 6));

    auto grey = PageImage::Parse(std::string("P5 1 1 255 ") + "\x80");
    ASSERT_TRUE(grey);
    EXPECT_THAT(std::vector<int>(grey->Pixel(0, 0), grey->Pixel(0, 0) + 3), ElementsAre(128, 128, 128));

    // The full 16-bit value must scale to 255, not merely lose its low byte or overflow.
    auto wide = PageImage::Parse(std::string("P5 1 1 65535\n") + std::string("\xFF\xFF", 2));
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide->Pixel(0, 0), 255);
}

// One zero spoils the whole list: "300, 0" does not keep the 300 but leaves the default
// resolutions in place.
TEST(EmulatorConfig, AResolutionOfNothingIsRefused)
{
    for (const char* text : { "Resolutions = 0\n", "Resolutions = 300, 0\n" }) {
        std::vector<std::string> problems;
        const auto config = EmulatorConfig::Parse(text, "/cfg", &problems);
        EXPECT_EQ(problems.size(), 1u) << text;
        // Needed before the next check, since an empty list would also contain no zero.
        ASSERT_FALSE(config.resolutions.empty());
        EXPECT_THAT(config.resolutions, Not(Contains(0))) << text;
    }
}

// Mixes CRLF and LF line ends on purpose. The second ShortDelivery is refused, so the earlier 3
// must survive it, and problems are expected in file order as trimmed lines.
TEST(EmulatorConfig, ReadsItsKeysAndReportsTheRest)
{
    std::vector<std::string> problems;
    const auto config = EmulatorConfig::Parse("# comment\r\nResolutions = 75, 150\r\nBedWidth=400\nIdentity = 0A ff\n"
                                              "Page = pages\\one.ppm\nShortDelivery = 3\nBadHeader = 1\n"
                                              "BedHeight = tall\nColour = 1\nShortDelivery = -2\n",
                                              "/cfg", &problems);
    EXPECT_THAT(config.resolutions, ElementsAre(75, 150));
    EXPECT_EQ(config.bedWidth, 400);
    EXPECT_EQ(config.bedHeight, 1170);
    EXPECT_THAT(config.identity, ElementsAre(0x0A, 0xFF));
    EXPECT_EQ(config.page, std::filesystem::path("/cfg/pages/one.ppm"));
    EXPECT_EQ(config.shortDelivery, 3);
    EXPECT_TRUE(config.badHeader);
    EXPECT_THAT(problems, ElementsAre("BedHeight = tall", "Colour = 1", "ShortDelivery = -2"));
}

class EmulatedScannerTest : public ::testing::Test {
protected:
    EmulatedScanner Make(EmulatorConfig config = {}) { return EmulatedScanner(std::move(config)); }
};

TEST_F(EmulatedScannerTest, ReadsAreAllOrNothing)
{
    EmulatorConfig config;
    config.identity = { 7, 8, 9 };
    auto scanner = Make(config);
    const std::uint8_t identify[2] = { kEscape, kCommandIdentity };
    ASSERT_EQ(scanner.Write(identify, 2), 1);
    std::uint8_t bytes[8] = {};
    // The reply is 4 header bytes plus 3 identity bytes. The refused read must not consume
    // anything, or the header would be missing from the read that follows.
    EXPECT_EQ(scanner.Read(bytes, 8), 0); // 7 queued
    ASSERT_EQ(scanner.Read(bytes, 4), 1);
    // The third and fourth bytes give the identity's length, 3, low byte first.
    EXPECT_THAT(std::vector<int>(bytes, bytes + 4), ElementsAre(kStx, 0, 3, 0));
    ASSERT_EQ(scanner.Read(bytes, 3), 1);
    EXPECT_THAT(std::vector<int>(bytes, bytes + 3), ElementsAre(7, 8, 9));
    EXPECT_EQ(scanner.Read(bytes, 1), 0);

    const std::uint8_t reset[2] = { kEscape, kCommandReset };
    ASSERT_EQ(scanner.Write(reset, 2), 1);
    ASSERT_EQ(scanner.Read(bytes, 1), 1);
    EXPECT_EQ(bytes[0], kAck);

    const std::uint8_t unknown[2] = { kEscape, 'Z' };
    // An unknown command and an escape with no command byte after it are both refused with 0.
    EXPECT_EQ(scanner.Write(unknown, 2), 0);
    EXPECT_EQ(scanner.Write(reset, 1), 0);
}

// InitAcquire returns nothing, so the record's status is the only sign that the acquisition was
// refused.
TEST_F(EmulatedScannerTest, WithoutAPageNothingIsAcquired)
{
    EmulatorConfig config;
    config.bedWidth = 100; // 1 x 0.5 inch
    config.bedHeight = 50;
    config.resolutions = { 5 };
    auto scanner = Make(config);
    // No page configured: not ready to acquire.
    AcquisitionRecord record;
    scanner.InitAcquire(&record);
    EXPECT_EQ(record.status, 0);
}

// A 3 x 10 pixel page on a 0.3 x 1 inch bed (10 dpi); pixel (x, y) is
// (x, y, 100).
class EmulatedAcquisition : public EmulatedScannerTest {
protected:
    EmulatedScanner MakeWithPage(int shortDelivery = 0)
    {
        // Binary mode matters: where text mode writes '\n' as two bytes, the parser would skip
        // only the first and every sample would shift by one.
        std::ofstream out(folder_ / "page.ppm", std::ios::binary);
        out << "P6 3 10 255\n";
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x) out << static_cast<char>(x) << static_cast<char>(y) << static_cast<char>(100);
        // Flushes the page to disk before a scanner can try to read it.
        out.close();
        EmulatorConfig config;
        config.bedWidth = 30;
        config.bedHeight = 100;
        config.resolutions = { 10 };
        config.page = folder_ / "page.ppm";
        config.shortDelivery = shortDelivery;
        EmulatedScanner scanner(std::move(config));
        // Scanning at the page's own 10 dpi makes one scan pixel equal one page pixel, so
        // delivered bytes can be compared with page coordinates.
        scanner.SetResolution(10);
        return scanner;
    }

    TempFolder folder_;
};

// Ten lines through a four-line buffer arrive as 4, 4 and 2, with lastLines set only on the final
// delivery.
TEST_F(EmulatedAcquisition, DeliversPaddedLinesAndFlagsTheLast)
{
    auto scanner = MakeWithPage();
    AcquisitionRecord record;
    scanner.InitAcquire(&record);
    ASSERT_EQ(record.status, 1);
    EXPECT_EQ(record.width, 3);
    EXPECT_EQ(record.height, 10);
    // The 0xEE filler shows that the padding bytes are really written as zero and not just left
    // alone.
    std::vector<std::uint8_t> buffer(12 * 4, 0xEE); // 9 bytes a line, padded to 12
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.linesDelivered, 4);
    EXPECT_EQ(record.lastLines, 0);
    EXPECT_THAT(std::vector<int>(buffer.begin() + 12, buffer.begin() + 24),
                ElementsAre(0, 1, 100, 1, 1, 100, 2, 1, 100, 0, 0, 0));
    scanner.AcquireImage(buffer.data(), 11, &record); // not one whole line
    EXPECT_EQ(record.status, 0);
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    EXPECT_EQ(record.linesDelivered, 2);
    EXPECT_EQ(record.lastLines, 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 8);
}

// Three grey pixels are padded to 4 bytes, so pixel (2, 5) is at 5 x 4 + 2. Its value is (598 +
// 2935 + 11400 + 500) / 1000 = 15.
TEST_F(EmulatedAcquisition, GreyLinesAreOneBytePerPixel)
{
    auto scanner = MakeWithPage();
    scanner.SetPixelType(kPixelGrey);
    AcquisitionRecord record;
    scanner.InitAcquire(&record);
    std::vector<std::uint8_t> buffer(4 * 10, 0xEE);
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    EXPECT_EQ(record.linesDelivered, 10);
    EXPECT_EQ(record.lastLines, 1);
    const std::uint8_t x2y5[3] = { 2, 5, 100 };
    EXPECT_EQ(buffer[5 * 4 + 2], GreyOf(x2y5));
    EXPECT_EQ(buffer[5 * 4 + 3], 0);
}

// The buffer has room for all ten lines, so the 3 comes from shortDelivery alone. After Abort the
// next call still succeeds, with no lines but lastLines set, so a caller looping until lastLines
// comes to an end.
TEST_F(EmulatedAcquisition, ShortDeliveriesAndAbortEndTheImage)
{
    auto scanner = MakeWithPage(3);
    AcquisitionRecord record;
    scanner.InitAcquire(&record);
    std::vector<std::uint8_t> buffer(12 * 10);
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    EXPECT_EQ(record.linesDelivered, 3);
    scanner.Abort();
    scanner.AcquireImage(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &record);
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.linesDelivered, 0);
    EXPECT_EQ(record.lastLines, 1);
}

TEST(PageSampler, TakesThePixelUnderEachScanPixelsCentre)
{
    // A 10 x 10 page on a 1 x 1 inch bed (10 dpi), scanned at 5 dpi from
    // (0.2, 0.4) inch: scan pixel x covers page pixels 2 + 2x and 3 + 2x.
    std::string bytes = "P6 10 10 255\n";
    // Red holds the column and green the row, so index 0 of a sampled pixel checks x and index 1
    // checks y.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) bytes += { static_cast<char>(x), static_cast<char>(y), 0 };
    const auto page = PageImage::Parse(bytes);
    ASSERT_TRUE(page);
    PageSampler sampler(*page, 100, 100, 20, 40, 5, 100);
    // Covers x = 0 to 3, the columns read below. An x past the prepared width would fall back to
    // column 0.
    sampler.Prepare(4);
    EXPECT_THAT((std::vector<int> { sampler.At(0, 0)[0], sampler.At(1, 0)[0], sampler.At(3, 0)[0] }),
                ElementsAre(3, 5, 9));
    // For y = 9 the position is 40000 + 180000 + 10000 = 230000, which gives row 23 and is clamped
    // to 9.
    EXPECT_THAT((std::vector<int> { sampler.At(0, 0)[1], sampler.At(0, 2)[1], sampler.At(0, 9)[1] }),
                ElementsAre(5, 9, 9)); // beyond the page: its last row
    // Magnification 200 doubles the pixels: 10 dpi on the page.
    PageSampler enlarged(*page, 100, 100, 0, 0, 5, 200);
    enlarged.Prepare(10);
    // The scale is 5 x 200 = 1000, so x = 7 gives 150000 x 10 / 200000 = 7.5, truncated to 7.
    EXPECT_EQ(enlarged.At(7, 0)[0], 7);
}

}
