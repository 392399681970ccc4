/*
 * Pins how colour spaces and in-memory colour cubes behave, without touching a disk. The cubes
 * come in two storages, bytes and doubles, and the same calls are run against both to show where
 * they agree and where bytes lose precision. Sizes and indexing come first, since the later tests
 * address entries by the index checked there. Refused calls are checked twice, once for their
 * error code and once for the state they leave behind. Loading is driven by a scripted reader that
 * records the order in which the cube calls it.
 */
#include "imaging/ColorCubeFamily.h"
#include "imaging/CubeFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ColorSpace, TypesSetChannelsAndRanges)
{
    CColorSpace lab(CS_LAB);
    EXPECT_EQ(lab.GetRecordSize(), 60);
    EXPECT_EQ(lab.GetChannels(), 3);
    EXPECT_EQ(lab.GetRange(0), (CColorSpace::Range { 0, 100 }));
    EXPECT_EQ(lab.GetRange(1), (CColorSpace::Range { -120, 120 }));
    EXPECT_EQ(lab.GetRange(2), (CColorSpace::Range { -120, 120 }));
    EXPECT_EQ(CColorSpace(CS_CMYK).GetChannels(), 4);
    EXPECT_EQ(CColorSpace(CS_CMYK).GetRange(3), (CColorSpace::Range { 0, 255 }));

    // An unknown type value keeps what was there.
    CColorSpace odd(CS_XYZ);
    odd.SetType(9);
    EXPECT_EQ(odd.GetType(), 9);
    EXPECT_EQ(odd.GetChannels(), 3);
    EXPECT_EQ(CColorSpace::TypeName(9), "Unknown");
    EXPECT_EQ(CColorSpace::TypeName(-1), "Unknown");
    // Names are matched with their case: "Lab" is found while "lab" gives CS_UNKNOWN, a rule the
    // text file reader shows as well.
    EXPECT_EQ(CColorSpace::TypeOfName("Lab"), CS_LAB);
    EXPECT_EQ(CColorSpace::TypeOfName("lab"), CS_UNKNOWN);
}

TEST(ColorCube, GridSizeAndIndexing)
{
    // The grid size is the largest n whose cube fits the count, so 730 still gives 9. The 1000
    // case matters because a cube root taken in floating point can come out just under 10 and be
    // cut to 9.
    EXPECT_EQ(GridSizeOfEntryCount(729), 9);
    EXPECT_EQ(GridSizeOfEntryCount(730), 9);
    EXPECT_EQ(GridSizeOfEntryCount(1000), 10);
    CColorCubeF64 cube(3, CubeGridSize { 9 });
    EXPECT_EQ(cube.GetEntryCount(), 729);
    EXPECT_EQ(cube.GetSize(), 729);
    // The last coordinate runs fastest: (1 * 9 + 2) * 9 + 3 = 102. Later tests write by
    // coordinates and read entry 102 by index, so both ways must agree.
    EXPECT_EQ(cube.IndexOf(1, 2, 3), 102);
    EXPECT_EQ(cube.GetBytesPerValue(), 8);
    EXPECT_EQ(cube.GetStorageKind(), 3);
    EXPECT_EQ(cube.GetValueBlock().size(), 729u * 3 * 8);

    CColorCubeU8 bytes(4, CubeEntryCount { 1000 });
    EXPECT_EQ(bytes.GetGridSize(), 10);
    EXPECT_EQ(bytes.GetStorageKind(), 0);
    EXPECT_EQ(bytes.GetValueBlock().size(), 4000u);

    // A cube built without a size answers -1, not 0, for its counts, so code that loops or
    // multiplies by them has to expect a negative number.
    CColorCubeU8 none;
    EXPECT_EQ(none.GetEntryCount(), -1);
    EXPECT_EQ(none.GetGridSize(), -1);
    EXPECT_TRUE(none.GetValueBlock().empty());
}

TEST(ColorCube, HeaderStartsEmpty)
{
    CColorCubeF64 cube(3, CubeGridSize { 2 });
    EXPECT_EQ(cube.GetDescription(), "");
    EXPECT_EQ(cube.GetVersion(), 0);
    // Major goes into the high byte and minor into the low one: 2 and 7 give 0x0207.
    cube.SetVersion(2, 7);
    EXPECT_EQ(cube.GetVersion(), 0x0207);
    // The outputs start at values that differ from the expected defaults, so a getter that
    // returned 1 without writing would fail here.
    double white[3] = { 1, 1, 1 }, minimum = -1, maximum = -1;
    EXPECT_EQ(cube.GetPaperWhite(white), 1);
    EXPECT_EQ(white[0] + white[1] + white[2], 0);
    EXPECT_EQ(cube.GetLightnessRange(&minimum, &maximum), 1);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(cube.GetInputSpace().GetType(), CS_UNKNOWN);
}

TEST(ColorCube, AllocationRefusesCountsAndChannelsItCannotHold)
{
    struct Case {
        int channels, count;
        CBErr answer;
    } cases[]
        = { { 3, 0, CB_BAD_VALUE },    { 3, -729, CB_BAD_VALUE }, { 0, 729, CB_BAD_VALUE }, { 5, 729, CB_BAD_VALUE },
            { -3, 729, CB_BAD_VALUE }, { 3, 1, CB_OK },           { 4, 729, CB_OK } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.count);
        // Each cube already owns a 9-grid block when Allocate is called. A refused call must drop
        // that block too, so no entry stays reachable under a size that was turned down.
        CColorCubeF64 cube(3, CubeGridSize { 9 });
        EXPECT_EQ(cube.Allocate(c.channels, c.count), c.answer);
        if (c.answer == CB_OK) {
            EXPECT_EQ(cube.GetValueBlock().size(), std::size_t(c.channels) * c.count * 8);
        } else {
            EXPECT_TRUE(cube.GetValueBlock().empty());
            double values[4];
            EXPECT_EQ(cube.GetEntryDoubles(0, values), CB_INDEX_RANGE);
        }
    }
    // A grid whose n^3 does not fit the entry count.
    CColorCubeU8 huge(3, CubeGridSize { 5000 });
    EXPECT_TRUE(huge.GetValueBlock().empty());
}

TEST(ColorCube, CopyIntoTheBlockIsBoundedByIt)
{
    CColorCubeU8 cube(3, CubeGridSize { 2 });
    // A 2-grid of three byte channels holds 8 * 3 = 24 bytes. The 25-byte copy is refused as a
    // whole rather than cut to fit, which the last byte, still 7, shows.
    std::vector<std::byte> fits(24, std::byte { 7 }), more(25, std::byte { 9 });
    EXPECT_EQ(cube.SetValueBytes(fits), CB_OK);
    EXPECT_EQ(cube.SetValueBytes(more), CB_BAD_VALUE);
    EXPECT_EQ(cube.Values()[23], 7);
}

TEST(ColorCube, ByteEntriesParseTruncatedIntoTheirByte)
{
    CColorCubeU8 cube(3, CubeGridSize { 9 });
    // Numbers lose their fraction first and then keep only their low byte: 12.9 gives 12, 300.2
    // gives 300 - 256 = 44, and -1 gives 255. Nothing is clamped.
    EXPECT_EQ(cube.ParseEntry(1, 2, 3, "12.9 300.2 -1"), CB_OK);
    std::byte raw[3];
    EXPECT_EQ(cube.GetEntry(102, raw), CB_OK);
    EXPECT_EQ(std::to_integer<int>(raw[0]), 12);
    EXPECT_EQ(std::to_integer<int>(raw[1]), 44);
    EXPECT_EQ(std::to_integer<int>(raw[2]), 255);
    std::string text;
    EXPECT_EQ(cube.FormatEntry(102, text), CB_OK);
    EXPECT_EQ(text, "12 44 255");

    // Too few numbers, a word, or a number no byte can take: refused, entry kept.
    for (const char* bad : { "1 2", "1 x 3", "", "1e30 2 3", "nan 1 2" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cube.ParseEntry(102, bad), CB_BAD_VALUE);
        EXPECT_EQ(cube.FormatEntry(102, text), CB_OK);
        EXPECT_EQ(text, "12 44 255");
    }
}

TEST(ColorCube, FourChannelTextNeedsFourNumbers)
{
    CColorCubeF64 cube(4, CubeGridSize { 2 });
    EXPECT_EQ(cube.ParseEntry(0, "1 2 3"), CB_BAD_VALUE);
    // Leading blanks, tabs and a plus sign are accepted, and text after the fourth number is
    // ignored.
    EXPECT_EQ(cube.ParseEntry(0, " 1.5\t-2 +3 4.25 trailing"), CB_OK);
    std::string text;
    cube.FormatEntry(0, text);
    EXPECT_EQ(text, "1.500000 -2.000000 3.000000 4.250000");
}

TEST(ColorCube, EntryDoublesGoTheSameWayInBothStorages)
{
    const double in[3] = { 10.7, 20.2, 250 };
    CColorCubeU8 bytes(3, CubeGridSize { 2 });
    CColorCubeF64 doubles(3, CubeGridSize { 2 });
    // Node (1, 1, 1) of a 2-grid is entry (1 * 2 + 1) * 2 + 1 = 7, the last one, which makes 8 the
    // first index out of range below.
    EXPECT_EQ(bytes.SetEntryDoubles(1, 1, 1, in), CB_OK);
    EXPECT_EQ(doubles.SetEntryDoubles(1, 1, 1, in), CB_OK);
    double out[3] = {};
    EXPECT_EQ(bytes.GetEntryDoubles(7, out), CB_OK);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 250);
    EXPECT_EQ(doubles.GetEntryDoubles(7, out), CB_OK);
    EXPECT_EQ(out[0], 10.7);

    // One past the last entry changes nothing.
    const double other[3] = { 1, 2, 3 };
    // A copy is needed, since comparing the cube's values with a view of themselves could not show
    // a change.
    auto before = std::vector<double>(doubles.Values().begin(), doubles.Values().end());
    EXPECT_EQ(doubles.SetEntryDoubles(8, other), CB_INDEX_RANGE);
    EXPECT_EQ(doubles.SetEntryDoubles(-1, other), CB_INDEX_RANGE);
    EXPECT_EQ(doubles.GetEntryDoubles(8, out), CB_INDEX_RANGE);
    EXPECT_EQ(std::vector<double>(doubles.Values().begin(), doubles.Values().end()), before);
    std::string text;
    EXPECT_EQ(bytes.FormatEntry(8, text), CB_INDEX_RANGE);
    EXPECT_EQ(bytes.ParseEntry(8, "1 2 3"), CB_INDEX_RANGE);
}

// A reader that does no reading: each step adds its letter to steps and returns the code set for
// it, so a test can make one step fail. Close reports CB_OK, which means any error from Load comes
// from an earlier step.
class ScriptedReader : public CCubeReader {
public:
    CBErr open = CB_OK, header = CB_OK, data = CB_OK;
    int closes = 0;
    std::string steps;
    CBErr Open() override { return steps += 'o', open; }
    CBErr ReadHeader(CColorCube&) override { return steps += 'h', header; }
    CBErr ReadData(CColorCube&, CCubeProgress*) override { return steps += 'd', data; }
    CBErr Close() override { return ++closes, steps += 'c', CB_OK; }
};

TEST(ColorCube, LoadStopsAtTheFirstFailingStepAndCloses)
{
    CColorCubeF64 cube;
    ScriptedReader header;
    header.header = CB_BAD_VALUE;
    EXPECT_EQ(cube.Load(header), CB_BAD_VALUE);
    EXPECT_EQ(header.steps, "ohc");
    ScriptedReader fine;
    EXPECT_EQ(cube.Load(fine), CB_OK);
    EXPECT_EQ(fine.steps, "ohdc");
    ScriptedReader unopened;
    unopened.open = CB_INPUT_FILE;
    // Close is called even when Open failed, so a real reader's Close must cope with a file that
    // was never opened.
    EXPECT_EQ(cube.Load(unopened), CB_INPUT_FILE);
    EXPECT_EQ(unopened.steps, "oc");
}

}
