/*
 * Checks the cache file mostly against the raw bytes on disk, so the layout is proved separately
 * from the class's own Read. Rows gives each image row a recognisable byte value, which shows
 * where a row landed in the file, and Recorder collects the messages that would otherwise appear
 * in a box. The cases go from header fields and strip order to reused, temporary and refused
 * files. Each test works in its own temporary folder.
 */
#include "imaging/CacheFile.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Assembles a little-endian value from its highest byte down: 16 0C 00 00 in hex gives 0x0C16,
// which is 3094. The cast to an unsigned byte prevents sign extension from spoiling the upper
// bits.
std::uint32_t Field32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(bytes[at + i]);
    return v;
}

// Rows whose every byte says which image row they are.
std::vector<std::byte> Rows(int first, int count, std::int64_t stride)
{
    // Adding one keeps row 0 apart from the zeros a gap in the file would show.
    std::vector<std::byte> rows;
    for (int r = first; r < first + count; ++r) rows.insert(rows.end(), std::size_t(stride), std::byte(r + 1));
    return rows;
}

// The lambda keeps a pointer to this object, so the recorder must outlive any use of the box. It
// copies the text into strings because the views belong to the caller.
struct Recorder {
    std::vector<std::string> shown;
    CCacheFile::MessageBox Box()
    {
        return [this](std::string_view text, std::string_view caption) {
            shown.push_back(std::string(caption) + ": " + std::string(text));
        };
    }
};

TEST(CacheFile, HeadersAndSizesOfColourAndGrey)
{
    TempFolder folder;
    // The rectangle is 101 by 10. Colour rows take 303 bytes padded to 304, so the file has 54 +
    // 3040 = 3094; grey rows take 104, and a table of 256 * 4 bytes moves the pixels to 1078,
    // giving 2118.
    struct Case {
        bool colour;
        std::int64_t stride;
        std::uint32_t fileSize, pixelOffset, bits;
    } cases[] = { { true, 304, 3094, 54, 24 }, { false, 104, 2118, 1078, 8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        Recorder recorder;
        auto path = folder / "cache.bmp";
        {
            // The inner block closes the cache before the file is examined.
            CCacheFile cache(20, 5, 121, 15, path, false, c.colour, recorder.Box());
            EXPECT_EQ(cache.GetStride(), c.stride);
            ASSERT_TRUE(cache.Write(Rows(0, 10, c.stride)));
        }
        EXPECT_TRUE(recorder.shown.empty());
        auto bytes = ReadText(path);
        ASSERT_EQ(bytes.size(), c.fileSize);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(Field32(bytes, 2), c.fileSize);
        EXPECT_EQ(Field32(bytes, 10), c.pixelOffset);
        EXPECT_EQ(Field32(bytes, 14), 40u);
        EXPECT_EQ(Field32(bytes, 18), 101u);
        EXPECT_EQ(Field32(bytes, 22), 10u);
        // Two 16-bit fields are read as one: the planes in the low half and the depth in the high
        // half.
        EXPECT_EQ(Field32(bytes, 26), 1u | c.bits << 16);
        if (!c.colour) {
            EXPECT_EQ(Field32(bytes, 54 + 4 * 200), 0xC8C8C8C8u);
        }
        // Last image row first.
        EXPECT_EQ(std::uint8_t(bytes[c.pixelOffset]), 10);
        // The top image row comes last in the file, and its padding carries the row value too,
        // because Rows fills the whole stride.
        EXPECT_EQ(std::uint8_t(bytes.back()), 1);
    }
}

TEST(CacheFile, RowsWrittenInStripsLandAtTheirBottomUpPlace)
{
    TempFolder folder;
    auto path = folder / "cache.bmp";
    CCacheFile cache(0, 0, 7, 5, path, false, true);
    const auto stride = cache.GetStride(); // 24
    ASSERT_EQ(stride, 24);
    // Two strips of different height show that the row cursor carries over from one call to the
    // next.
    ASSERT_TRUE(cache.Write(Rows(0, 2, stride)));
    ASSERT_TRUE(cache.Write(Rows(2, 3, stride)));
    EXPECT_FALSE(cache.Write(Rows(5, 1, stride))); // below the image

    // The cache is still open here; its rows go straight to the file with pwrite, so they can be
    // seen without closing it.
    auto bytes = ReadText(path);
    ASSERT_EQ(bytes.size(), 54u + 5 * 24);
    for (int fileRow = 0; fileRow < 5; ++fileRow)
        EXPECT_EQ(std::uint8_t(bytes[54 + fileRow * 24]), 5 - fileRow) << "file row " << fileRow;

    cache.SeekToPixels();
    // The five extra bytes are less than a row, so Read must stop after three rows.
    std::vector<std::byte> back(std::size_t(stride) * 3 + 5);
    EXPECT_EQ(cache.Read(back), std::size_t(stride) * 3);
    EXPECT_EQ(std::vector<std::byte>(back.begin(), back.begin() + 3 * stride), Rows(0, 3, stride));
    // There is room for four rows, but two are left in the image.
    std::vector<std::byte> rest(std::size_t(stride) * 4);
    EXPECT_EQ(cache.Read(rest), std::size_t(stride) * 2);
    EXPECT_EQ(std::vector<std::byte>(rest.begin(), rest.begin() + 2 * stride), Rows(3, 2, stride));
}

TEST(CacheFile, HeightZeroPassesBytesThrough)
{
    TempFolder folder;
    auto path = folder / "flat.bmp";
    // Top and bottom are equal, so the height is 0 and the file is not bottom-up. Bytes then pass
    // in amounts that need not be whole rows: three are written although the stride is 4.
    CCacheFile cache(0, 4, 3, 4, path, false, false);
    EXPECT_FALSE(cache.IsBottomUp());
    const std::vector<std::byte> bytes = { std::byte { 1 }, std::byte { 2 }, std::byte { 3 } };
    EXPECT_TRUE(cache.Write(bytes));
    cache.SeekToPixels();
    std::vector<std::byte> back(3);
    EXPECT_EQ(cache.Read(back), 3u);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(ReadText(path).substr(1078), "\x01\x02\x03");
}

TEST(CacheFile, ReusedFileIsEmptiedFirst)
{
    TempFolder folder;
    auto path = folder / "reused.bmp";
    // The old content is far longer than the 78 bytes expected, so a file that was not truncated
    // would show in its size.
    std::ofstream(path) << std::string(10000, 'x');
    {
        CCacheFile cache(0, 0, 4, 2, path, false, true);
        ASSERT_TRUE(cache.Write(Rows(0, 2, cache.GetStride())));
    }
    EXPECT_EQ(fs::file_size(path), 54u + 2 * 12);
}

TEST(CacheFile, TemporaryFileIsNamedLmAndDeletedOnClose)
{
    TempFolder folder;
    // Points the temporary folder at the test's own, so the file's parent can be compared.
    ScopedEnvironment tmp("TMPDIR", folder.Path().c_str());
    fs::path name;
    {
        CCacheFile cache(0, 0, 2, 2, std::nullopt, true, true);
        name = cache.GetFileName();
        EXPECT_EQ(name.parent_path(), folder.Path());
        EXPECT_EQ(name.filename().string().substr(0, 2), "lm");
        // Without rows written, the file consists of the colour headers alone.
        EXPECT_EQ(fs::file_size(name), 54u);
    }
    EXPECT_FALSE(fs::exists(name));
}

TEST(CacheFile, UnwritableFileIsReportedAndEveryOperationFails)
{
    TempFolder folder;
    Recorder recorder;
    // The parent folders do not exist, and opening a file does not create them.
    CCacheFile cache(0, 0, 4, 4, folder / "no" / "such" / "c.bmp", false, true, recorder.Box());
    EXPECT_EQ(recorder.shown, (std::vector<std::string> { "Lumo Copy: Can't write to the cache file" }));
    EXPECT_FALSE(cache.Write(Rows(0, 1, cache.GetStride())));
    std::vector<std::byte> buffer(64);
    EXPECT_EQ(cache.Read(buffer), 0u);
}

// The file's size field has 32 bits and its sides 31: a rectangle beyond
// them is refused when it is given, before any size is computed from it.
TEST(CacheFile, RectanglesNoBitmapFileCanHoldAreRefused)
{
    TempFolder folder;
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // The first two exceed the side limit, with a width of 4294967295. The colour square needs
    // 40000 * 120000 = 4800000000 bytes, and the grey one 65536 * 65536 = 4294967296, one more
    // than the size field holds even before the headers.
    struct Case {
        const char* what;
        int left, top, right, bottom;
        bool colour;
    } cases[] = {
        { "32-bit extremes", lo, lo, hi, hi, true },
        { "upside-down extremes", lo, hi, hi, lo, true },
        { "a file of 4 GiB", 0, 0, 40000, 40000, true },
        { "grey just beyond 4 GiB", 0, 0, 65536, 65536, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        const auto path = folder / "big.bmp";
        CCacheFile cache(c.left, c.top, c.right, c.bottom, path, false, c.colour, recorder.Box());
        EXPECT_EQ(recorder.shown, (std::vector<std::string> { "Lumo Copy: Can't write to the cache file" }));
        // The size is checked before the file is opened, so not even an empty file may appear.
        EXPECT_FALSE(fs::exists(path));
        std::vector<std::byte> buffer(64);
        EXPECT_FALSE(cache.Write(buffer));
        EXPECT_EQ(cache.Read(buffer), 0u);
    }
    // A wide rectangle inside the limits is still written.
    Recorder recorder;
    {
        // A single grey row of 65000 bytes shows that a large width alone is no reason for
        // refusal.
        CCacheFile cache(0, 0, 65000, 1, folder / "wide.bmp", true, false, recorder.Box());
        EXPECT_TRUE(recorder.shown.empty());
        EXPECT_TRUE(cache.Write(Rows(0, 1, cache.GetStride())));
    }
}

}
