/*
 * Checks chains that fold colour adjustments into a look-up grid, optionally starting from a
 * stored profile record. Expected values come from running the separate adjustment transforms one
 * after another on a single pixel. Records are supplied through a reader callback, replaced here
 * by a fake that knows one key, so the tests control what is found and what fails. A chain reports
 * through GetStatus whether it was built, and a failed one must refuse to touch pixels.
 */
#include "imaging/ColorChain.h"
#include "imaging/GrayBalanceTransform.h"
#include "imaging/ProfileTransform.h"
#include "imaging/SaturationTransform.h"
#include "imaging/ToneCurveTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;
using Record = std::array<std::uint8_t, kProfileRecordSize>;

// Converts between the red, green, blue order of Rgb and the blue, green, red order of a pixel in
// memory.
Rgb Apply(ColorTransform& t, Rgb in)
{
    std::uint8_t p[3]
        = { static_cast<std::uint8_t>(in[2]), static_cast<std::uint8_t>(in[1]), static_cast<std::uint8_t>(in[0]) };
    t.Apply(p, 3, 1);
    return { p[2], p[1], p[0] };
}

// A record with the identity input curve and random nodes.
Record RandomRecord(std::uint32_t seed)
{
    Record record {};
    // The first 256 bytes are the input curve; the rest are the nodes, three bytes each in the
    // order red, green, blue.
    for (int i = 0; i < 256; ++i) record[i] = static_cast<std::uint8_t>(i);
    std::mt19937 random(seed);
    for (std::size_t k = 256; k < record.size(); ++k) record[k] = static_cast<std::uint8_t>(random());
    return record;
}

// Answers `record` for one (folder, model, mode) and nothing else; counts calls.
struct FakeReader {
    Record record {};
    std::string folder = "INK";
    std::string model = "KS-300";
    int mode = 2;
    int calls = 0;

    // The returned callback refers to this object and does not copy it. The object must therefore
    // outlive the callback, and a later change to record is seen by the next call.
    ProfileRecordReader Reader()
    {
        return
            [this](std::string_view f, std::string_view m, int mode_, std::span<std::uint8_t, kProfileRecordSize> out) {
                ++calls;
                if (f != folder || m != model || mode_ != mode) return false;
                std::copy(record.begin(), record.end(), out.begin());
                return true;
            };
    }
};

// The adjustments in their folding order, run on one pixel.
Rgb Steps(Rgb in, const ChainAdjustments& a)
{
    // Each transform writes bytes that the next one reads, so rounding happens after every step
    // and the order matters.
    SaturationTransform saturation(a.saturation);
    ToneCurveTransform tone(a.contrast);
    BrightnessCurveTransform brightness(a.brightness);
    GrayBalanceTransform balance(a.cyan, a.magenta, a.yellow, a.black);
    for (ColorTransform* t : std::initializer_list<ColorTransform*> { &saturation, &tone, &brightness, &balance })
        in = Apply(*t, in);
    return in;
}

// Inputs that sit exactly on a node of the grid (offset 0 in the cell).
const int kNodeInputs[] = { 0, 32, 96, 160, 224 };

TEST(ProfileTransform, DefaultChainIsNotQuiteTheIdentity)
{
    ProfileTransform chain(ChainAdjustments {});
    EXPECT_EQ(chain.GetStatus(), 0);
    // 255 is offset 31 of 32 in the last cell, so white stops just short of the last node. Black
    // lies on a node and can be compared exactly.
    EXPECT_EQ(Apply(chain, { 255, 255, 255 }), (Rgb { 254, 254, 254 }));
    EXPECT_EQ(Apply(chain, { 0, 0, 0 }), Steps({ 0, 0, 0 }, {}));
}

TEST(ProfileTransform, NodesCarryEveryAdjustmentInOrder)
{
    const ChainAdjustments cases[] = {
        { 0, 0, 0, 0, 0, 0, 0 },
        { 40, -20, 30, 10, -15, 25, 12 },
        { -60, 50, -70, -30, 30, 0, -25 },
    };
    for (const ChainAdjustments& a : cases) {
        ProfileTransform chain(a);
        ASSERT_EQ(chain.GetStatus(), 0);
        // Exact equality holds only on nodes. Between them the chain interpolates adjusted nodes,
        // which need not equal adjusting the interpolated colour.
        for (int r : kNodeInputs)
            for (int g : kNodeInputs)
                for (int b : kNodeInputs)
                    ASSERT_EQ(Apply(chain, { r, g, b }), Steps({ r, g, b }, a))
                        << r << "," << g << "," << b << " contrast " << a.contrast;
    }
}

// Values far outside the controls' ranges (an unchecked caller) must still
// build a usable chain: no overflow on the way, every output a byte.
TEST(ProfileTransform, ExtremeAdjustmentsStayWellDefined)
{
    for (int v : { 32767, -32768, 1000, -1000 }) {
        ProfileTransform chain(ChainAdjustments { v, v, v, v, -v, v, v });
        ASSERT_EQ(chain.GetStatus(), 0) << v;
        std::vector<std::uint8_t> row(3 * 256);
        // 37 is odd, so the products run through all 256 byte values before they repeat.
        for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<std::uint8_t>(k * 37);
        EXPECT_EQ(chain.Apply(row.data(), static_cast<int>(row.size()), 1), 1);
    }
}

TEST(ProfileTransform, ProfileRecordGivesCurveAndGridBeforeTheAdjustments)
{
    FakeReader fake;
    fake.record = RandomRecord(17);
    const ChainAdjustments a { 20, 10, 15, -5, 5, 10, 3 };
    ProfileTransform chain(fake.folder, fake.model, fake.mode, a, fake.Reader());
    ASSERT_EQ(chain.GetStatus(), 0);
    for (int r : kNodeInputs)
        for (int g : kNodeInputs)
            for (int b : kNodeInputs) {
                // Skips the curve and then counts nodes with red as the slowest axis. For (32, 96,
                // 160) the node is 81 + 27 + 5 = 113, and its bytes start at 256 + 339 = 595.
                const std::size_t n = 256 + static_cast<std::size_t>((r / 32) * 81 + (g / 32) * 9 + b / 32) * 3;
                const Rgb node = { fake.record[n], fake.record[n + 1], fake.record[n + 2] };
                ASSERT_EQ(Apply(chain, { r, g, b }), Steps(node, a)) << r << "," << g << "," << b;
            }

    // The input curve runs before the grid: halving the inputs reads the
    // nodes of half the value.
    for (int i = 0; i < 256; ++i) fake.record[i] = static_cast<std::uint8_t>(i / 2);
    ProfileTransform halved(fake.folder, fake.model, fake.mode, ChainAdjustments {}, fake.Reader());
    // This reader hands out the same nodes with an identity curve, so the two chains differ in the
    // curve alone.
    ProfileTransform plain(fake.folder, fake.model, fake.mode, ChainAdjustments {}, [&](auto, auto, int, auto out) {
        Record copy = fake.record;
        for (int i = 0; i < 256; ++i) copy[i] = static_cast<std::uint8_t>(i);
        std::copy(copy.begin(), copy.end(), out.begin());
        return true;
    });
    // The curve turns 128, 64, 192 into 64, 32, 96, which is what the plain chain is given
    // directly.
    EXPECT_EQ(Apply(halved, { 128, 64, 192 }), Apply(plain, { 64, 32, 96 }));
}

TEST(ProfileTransform, MissingRecordFailsAndLeavesPixelsAlone)
{
    FakeReader fake;
    fake.record = RandomRecord(1);
    const ProfileRecordReader throwing = [](auto, auto, int, auto) -> bool { throw std::runtime_error("disk"); };
    const ProfileRecordReader cases[] = { fake.Reader(), throwing };
    for (const ProfileRecordReader& reader : cases) {
        // The fake refuses because the mode is off by one, and the other reader throws. Both must
        // end as status -1, with no exception leaving the constructor.
        ProfileTransform chain(fake.folder, fake.model, fake.mode + 1, ChainAdjustments {}, reader);
        EXPECT_EQ(chain.GetStatus(), -1);
        std::uint8_t pixel[3] = { 10, 20, 30 };
        EXPECT_EQ(chain.Apply(pixel, 3, 1), -1);
        EXPECT_EQ(pixel[0], 10);
        EXPECT_EQ(pixel[2], 30);
    }
}

TEST(ProfileTransform, DefaultReaderIsNoneUntilOneIsInstalled)
{
    ProfileTransform none("INK", "KS-300", 3, ChainAdjustments {});
    EXPECT_EQ(none.GetStatus(), -1);

    FakeReader fake;
    fake.record = RandomRecord(3);
    // The callback points into a local object, so the previous reader is put back as soon as the
    // chain is built; a test running later would otherwise call into a dead object.
    const ProfileRecordReader previous = DefaultProfileRecordReader();
    SetDefaultProfileRecordReader(fake.Reader());
    ProfileTransform found(fake.folder, fake.model, fake.mode, ChainAdjustments {});
    SetDefaultProfileRecordReader(previous);
    EXPECT_EQ(found.GetStatus(), 0);
    // Building one chain reads the record exactly once.
    EXPECT_EQ(fake.calls, 1);
}

TEST(ProfileTransform, GivenLookUpIsUsedButNotOwned)
{
    const auto nodes = IdentityGridNodes();
    auto lut = std::make_unique<CurveLutTransform>(9, nodes, IdentityTable());
    {
        // The inner scope destroys the chain while the unique_ptr still owns the grid. If the
        // chain deleted it too, the use below would read freed memory and the grid would be freed
        // twice.
        ProfileTransform chain(lut.get(), ChainAdjustments { 30, 0, 0, 0, 0, 0, 0 });
        EXPECT_EQ(chain.LookUp(), lut.get());
    }
    // The adjustments went into the caller's grid, which outlives the chain.
    ProfileTransform same(ChainAdjustments { 30, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ(Apply(*lut, { 96, 32, 160 }), Apply(same, { 96, 32, 160 }));
}

TEST(ProfileCurveTransform, CurvesWithContrastAndBrightness)
{
    ProfileCurveTransform plain(25, -10);
    EXPECT_EQ(plain.GetStatus(), 0);
    EXPECT_EQ(plain.IsTableTransform(), 1);
    ToneCurveTransform tone(25);
    BrightnessCurveTransform brightness(-10);
    // Contrast is applied first, and its result is the index into the brightness table.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(plain.RedTable()[i], brightness.RedTable()[tone.RedTable()[i]]);

    FakeReader fake;
    fake.record = RandomRecord(4);
    for (int i = 0; i < 256; ++i) fake.record[i] = static_cast<std::uint8_t>(255 - i);
    ProfileCurveTransform profiled(fake.folder, fake.model, fake.mode, 0, 0, fake.Reader());
    EXPECT_EQ(profiled.GetStatus(), 0);
    BrightnessCurveTransform zero(0);
    // The expected value has no contrast step, so a contrast of 0 must leave the curve unchanged.
    // Brightness 0 is still looked up and not assumed to be the identity.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(profiled.BlueTable()[i], zero.BlueTable()[255 - i]);

    ProfileCurveTransform missing("", fake.model, fake.mode, 0, 0, fake.Reader());
    EXPECT_EQ(missing.GetStatus(), -1);
}

} // namespace
