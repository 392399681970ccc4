/*
 * Takes cubes filled as if a scanner had measured a chart, turns them into profiles, and checks
 * three things: how the measured white sets the curve, how profile bytes are laid out and survive
 * reading and writing, and how the inverse is built. A profile has to be filled from a cube before
 * it is written or inverted. The inversion is tested step by step, in one call, and against a
 * fixed digest, so a change in its arithmetic shows even when the result still looks plausible.
 */
#include "InverseBuilder.h"
#include "PatchChart.h"
#include "Profile.h"
#include "TintedPrinterCube.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A plausible measured chart: a printer with a floor, a paper white and a
// gamma, seen by the scanner.
void FillMeasured(Cube& cube)
{
    // In a helper, a failed assertion returns from the helper alone; the calling test goes on with
    // whatever the cube then holds.
    ASSERT_EQ(1, cube.Create(3, 9));
    const int paper[3] = { 250, 255, 252 };
    for (int node = 0; node < cube.Size(); ++node) {
        const std::array<int, 3> in = cube.CoordinatesOf(node);
        // Black gives 28 and full input gives the paper's value. In between the curve is darker
        // than linear: an input of 128 gives green 28 + 227 * 0.332, or 103.
        for (int c = 0; c < 3; ++c)
            cube.Set(c, node,
                     static_cast<unsigned char>(std::lround(28 + (paper[c] - 28) * std::pow(in[c] / 255.0, 1.6))));
    }
}

TEST(ProfileTest, SetFromCubeNormalisesTheMeasuredWhite)
{
    Cube measured;
    ASSERT_EQ(1, measured.Create(3, 9));
    // The last node is the one with full input on all three axes, so it holds the measured white.
    const int last = measured.Size() - 1;
    measured.Set(0, last, 250);
    measured.Set(1, last, 255);
    measured.Set(2, last, 252);
    measured.Set(0, 5, 245);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    // The curve stretches 250 to 255. By the same factor 245 becomes 249.9, rounded to 250, and
    // 252 would pass 255 and is held there. Node 5 shows that the stored nodes go through the
    // curve too.
    EXPECT_EQ(255, profile.Lut()[250]);
    EXPECT_EQ(250, profile.Lut()[245]);
    EXPECT_EQ(255, profile.Lut()[252]);
    EXPECT_EQ(0, profile.Lut()[0]);
    EXPECT_EQ(250, profile.At(0, 5));
    EXPECT_EQ(255, profile.At(0, last));
    EXPECT_EQ(255, profile.At(1, last));

    // A white with an empty channel leaves the curve the identity.
    measured.Set(1, last, 0);
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(i, profile.Lut()[i]);
    EXPECT_EQ(0, profile.SetFromCube(nullptr));
}

TEST(ProfileTest, RecordIsTheCurveThenEveryNodeInIndexOrder)
{
    Cube measured;
    FillMeasured(measured);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    const auto record = profile.GetRecord();
    ASSERT_TRUE(record.has_value());
    // 256 bytes of curve and three for each of the 9 * 9 * 9 = 729 nodes: 256 + 2187 = 2443.
    ASSERT_EQ(2443u, record->size());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(profile.Lut()[i], (*record)[i]);
    // Nodes 1, 9 and 81 are one step along each of the three axes, so a mix-up of the axis order
    // would show. The channels of a node lie side by side: node 728 ends at byte 256 + 2184 + 2 =
    // 2442, the last.
    for (int node : { 0, 1, 9, 81, 400, 728 })
        for (int c = 0; c < 3; ++c) EXPECT_EQ(profile.At(c, node), (*record)[256 + 3 * node + c]) << node;
    EXPECT_EQ(profile.At(2, 728), record->back());

    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(profile.WriteToStream(out));
    EXPECT_EQ(std::string(record->begin(), record->end()), out.str());
}

// Every size a cube takes is written whole, to a stream and to a file, and
// read back; only the 9-node profile is the data tree's record.
TEST(ProfileTest, EverySizeIsWrittenWholeAndOnlyNineIsTheRecord)
{
    TempFolder folder;
    for (short dim : { 3, 5, 9, 17 }) {
        SCOPED_TRACE(dim);
        Cube measured;
        ASSERT_EQ(1, measured.CreateIdentity(dim));
        // Gives green a pattern that differs between neighbouring nodes, so a shifted or cut
        // record cannot pass. The white's green becomes 182, 100, 232 and 80 for the four sizes; a
        // zero there would leave the curve the identity.
        for (int node = 0; node < measured.Size(); ++node)
            measured.Set(1, node, static_cast<unsigned char>((node * 7) & 0xFF));
        measured.Set(0, measured.Size() - 1, 250); // the white patch, so that the curve is not the identity
        Profile profile;
        ASSERT_EQ(1, profile.SetFromCube(&measured));
        // From 337 bytes for 3 nodes an axis to 14995 for 17.
        const std::size_t size = 256 + 3 * std::size_t(dim) * dim * dim;
        std::ostringstream out(std::ios::binary);
        ASSERT_TRUE(profile.WriteToStream(out));
        const std::string bytes = out.str();
        ASSERT_EQ(bytes.size(), size);
        // The cast matters because plain char may be signed, and a byte above 127 would then
        // compare as negative.
        EXPECT_EQ(std::uint8_t(bytes[250]), profile.Lut()[250]);
        EXPECT_EQ(std::uint8_t(bytes[256 + 3 * 5 + 1]), profile.At(1, 5));
        EXPECT_EQ(std::uint8_t(bytes.back()), profile.At(2, profile.Size() - 1));
        EXPECT_EQ(profile.GetRecord().has_value(), dim == 9);

        const std::string path = (folder / ("p" + std::to_string(dim) + ".dat")).string();
        ASSERT_EQ(1, profile.Write(path));
        std::ifstream file(path, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), bytes);

        Profile back;
        // The bytes are curve and nodes with no size among them, so the reader must be created at
        // the right size first.
        ASSERT_EQ(1, back.Create(3, dim));
        std::istringstream in(bytes, std::ios::binary);
        ASSERT_TRUE(back.ReadFromStream(in));
        std::ostringstream again(std::ios::binary);
        ASSERT_TRUE(back.WriteToStream(again));
        EXPECT_EQ(again.str(), bytes);
    }
    // A profile without nodes is refused before anything is written: the stream stays empty and no
    // file is created.
    Profile empty;
    std::ostringstream out(std::ios::binary);
    EXPECT_FALSE(empty.WriteToStream(out));
    EXPECT_TRUE(out.str().empty());
    const std::string path = (folder / "empty.dat").string();
    EXPECT_EQ(0, empty.Write(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileTest, AShortRecordChangesNothing)
{
    Cube measured;
    FillMeasured(measured);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    const auto before = profile.GetRecord();
    // 2000 bytes would cover the whole curve and 581 nodes, so a reader that stored values as they
    // came would be caught by the comparison below.
    std::string bytes(2000, '\x11');
    std::istringstream in(bytes, std::ios::binary);
    EXPECT_FALSE(profile.ReadFromStream(in));
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(before, profile.GetRecord());
}

TEST(ProfileTest, ChartRecordsSurviveReadingAndWritingByteForByte)
{
    std::string bytes(2443 * 2, '\0');
    // The pattern repeats every 256 bytes, and 2443 is not a multiple of that, so the two records
    // differ and swapping them would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    std::istringstream in(bytes, std::ios::binary);
    std::ostringstream out(std::ios::binary);
    // Two records back to back in one stream: each chart has to consume exactly its own 2443
    // bytes, or the second would start in the wrong place.
    for (int k = 0; k < 2; ++k) {
        PatchChart chart;
        ASSERT_TRUE(chart.Read(in));
        ASSERT_TRUE(chart.Write(out));
    }
    EXPECT_EQ(bytes, out.str());
}

TEST(ProfileTest, WriteToFileMatchesTheRecord)
{
    Cube measured;
    FillMeasured(measured);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    TempFolder folder;
    const std::string path = (folder / "p.dat").string();
    ASSERT_EQ(1, profile.Write(path));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto record = profile.GetRecord();
    EXPECT_EQ(std::string(record->begin(), record->end()), written);
}

TEST(InverseBuilderTest, RunsOneStepPerNodeAndAFinishingStep)
{
    Cube measured;
    FillMeasured(measured);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    profile.SetBrightness(0.15f);
    profile.SetGreyBlend(0.25f);
    // Kept to show that the inversion replaces the nodes and leaves the curve alone.
    const auto lut = profile.Lut();

    CInverseBuilder builder(&profile, 9);
    int steps = 0;
    // Below any real percentage, so the first comparison holds even at 0.
    int lastPercent = -1;
    while (builder.IsRunning()) {
        const int percent = builder.GetPercent();
        EXPECT_GE(percent, lastPercent);
        lastPercent = percent;
        builder.Step();
        ++steps;
    }
    // 729 nodes and one step to finish. The percentage is read before each step, so 100 was
    // already reached with that finishing step still to come.
    EXPECT_EQ(730, steps);
    EXPECT_EQ(100, lastPercent);
    EXPECT_TRUE(builder.Finished());
    EXPECT_FALSE(builder.Failed());
    EXPECT_EQ(lut, profile.Lut());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(0, profile.At(c, 0));
        EXPECT_EQ(255, profile.At(c, 728));
    }
    // The inverted grey ramp undoes the printer's gamma: mid greys are
    // asked for lighter than they are wanted.
    EXPECT_GT(profile.At(1, 4 * 81 + 4 * 9 + 4), 128);

    // The one-call form gives the same profile.
    Profile again;
    // Starts again from the measured cube, since the first profile now holds the inverse. The same
    // two settings are needed for the results to match.
    ASSERT_EQ(1, again.SetFromCube(&measured));
    again.SetBrightness(0.15f);
    again.SetGreyBlend(0.25f);
    ASSERT_EQ(1, again.BuildInverse(9));
    EXPECT_EQ(profile.GetRecord(), again.GetRecord());
}

TEST(InverseBuilderTest, AColourWithoutInverseStopsAndLeavesNothingToStore)
{
    // Every node the same colour: nothing but that colour can be inverted,
    // and the very first node (black) fails.
    Cube measured;
    ASSERT_EQ(1, measured.Create(3, 9));
    for (int c = 0; c < 3; ++c)
        for (int node = 0; node < measured.Size(); ++node) measured.Set(c, node, 100);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    CInverseBuilder builder(&profile, 9);
    ASSERT_TRUE(builder.IsRunning());
    builder.Step();
    EXPECT_FALSE(builder.IsRunning());
    EXPECT_TRUE(builder.Failed());
    EXPECT_FALSE(builder.Finished());
    // A build that failed halfway offers no record, so half-inverted nodes cannot be stored by
    // mistake.
    EXPECT_FALSE(profile.GetRecord().has_value());

    Profile oneCall;
    ASSERT_EQ(1, oneCall.SetFromCube(&measured));
    EXPECT_EQ(0, oneCall.BuildInverse(9));
    EXPECT_FALSE(oneCall.GetRecord().has_value());
}

TEST(InverseBuilderTest, FailedConstructionClearsTheProfileAndNeverRuns)
{
    Cube measured;
    FillMeasured(measured);
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    // 10 is refused by the constructor. The builder is then failed from the start, so a loop on
    // IsRunning does not enter, and the caller must check Failed to tell this from success.
    CInverseBuilder builder(&profile, 10);
    EXPECT_FALSE(builder.IsRunning());
    EXPECT_TRUE(builder.Failed());
    EXPECT_TRUE(profile.IsEmpty());
    std::ostringstream out(std::ios::binary);
    EXPECT_FALSE(profile.WriteToStream(out));
    EXPECT_TRUE(out.str().empty());
}

}

namespace {

std::uint64_t Digest(const Profile::Record& record)
{
    std::uint64_t hash = 1469598103934665603ull;
    // Order counts, since each byte is mixed in before a multiplication. The product wraps modulo
    // 2 to the 64th, which is well defined for unsigned numbers. Start value and multiplier belong
    // to the expected digest.
    for (std::uint8_t byte : record) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

TEST(InverseBuilderTest, InversionOfAReferencePrinterIsStable)
{
    // The digest of the profile that the plain exhaustive search builds:
    // every faster search must build exactly the same bytes.
    Cube measured;
    ASSERT_TRUE(FillTintedPrinter(measured));
    Profile profile;
    ASSERT_EQ(1, profile.SetFromCube(&measured));
    // Both settings influence the digest, as does the reference cube, so changing any of them
    // calls for a new expected value.
    profile.SetBrightness(0.15f);
    profile.SetGreyBlend(0.25f);
    ASSERT_EQ(1, profile.BuildInverse(9));
    const auto record = profile.GetRecord();
    ASSERT_TRUE(record.has_value());
    // A single changed byte gives another digest. On failure the new one is printed in
    // hexadecimal, ready to compare with the constant.
    EXPECT_EQ(0xde29030ed29f6cb0ull, Digest(*record)) << std::hex << Digest(*record);
}

}
