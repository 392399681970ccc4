// The chart printed by a simulated printer, scanned back by a simulated
// flatbed, inverted into a profile, and the profile applied the way the
// copier applies it, all without hardware.

#include "ChartFixtures.h"
#include "PatchChart.h"
#include "TetrahedralApplier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct Lab {
    double l, a, b;
};

// Converts sRGB levels from 0 to 255 to CIE L*a*b*: the gamma is undone, a matrix gives XYZ, and
// the cube root step gives lightness and the two colour axes. Equal distances there match
// perceived differences far better than equal steps in RGB do.
Lab ToLab(const Rgb& rgb)
{
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    // Dividing by the D65 white point brings white to about 1 on each axis, so 255, 255, 255 gives
    // l = 100 with a and b near 0.
    const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    // Near black the cube root is too steep, so a straight line takes over below 216/24389, about
    // 0.0089, where the two meet. For t = 0 it gives 16/116, which makes l exactly 0.
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// The plain Euclidean distance in L*a*b*, known as the CIE 1976 colour difference.
double DeltaE(const Rgb& p, const Rgb& q)
{
    const Lab a = ToLab(p), b = ToLab(q);
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

struct Differences {
    double mean = 0, p95 = 0;
};

// Takes a copy because it sorts. The list must not be empty: the mean divides by its size, and
// size() - 1 would wrap around. For 400 values the 95th percentile is at index 0.95 * 399 = 379,
// rounded down.
Differences Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Differences d;
    for (double v : values)
        d.mean += v;
    d.mean /= static_cast<double>(values.size());
    d.p95 = values[static_cast<std::size_t>(0.95 * static_cast<double>(values.size() - 1))];
    return d;
}

// How the sheet lies on the glass: its offset from the left and top, and its turn in degrees.
struct Setup {
    const char* name;
    double paperLeft, paperTop, skewDegrees;
};

class ClosedLoopTest : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override
    {
        flatbed.paperLeft = GetParam().paperLeft;
        flatbed.paperTop = GetParam().paperTop;
        flatbed.skewDegrees = GetParam().skewDegrees;
    }

    PrinterModel printer;
    FlatbedModel flatbed;

    // What the scanner reports of a printer input, without blur or noise.
    Rgb Seen(const Rgb& input) const { return flatbed.response.See(printer.Print(input)); }
};

TEST_P(ClosedLoopTest, MeasuresTheChartAndItsProfileBringsCopiesCloserToTheOriginals)
{
    PatchChart chart;
    SimulatedPrinter device(printer);
    chart.PrintChart(device, "Inkjet", "Normal", "18/12/26");
    // An ASSERT, because the loop below indexes both pages.
    ASSERT_EQ(2u, device.Pages().size());

    for (int page = 0; page < 2; ++page) {
        ScannerHandle scanner(FlatbedScanner(device.Pages()[std::size_t(page)], flatbed, 7u + unsigned(page)));
        ASSERT_EQ(PatchChart::PageScan::Complete, chart.ScanPage(scanner, page)) << "page " << page;
    }

    const MeasuredCube& measured = chart.Measured();
    ASSERT_TRUE(measured.IsComplete());
    int worst = 0;
    // 729 is 9 * 9 * 9, nine levels for each of three channels. Every node is compared with what
    // the models give for the same colour without blur or noise, so the two levels allowed are the
    // whole error that printing, scanning and finding the patches may add.
    for (int node = 0; node < 729; ++node) {
        int values[3];
        PatchChart::ColourValues(node, values);
        const Rgb model = Seen({values[0], values[1], values[2]});
        for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(model[c] - measured.At(c, node));
            worst = std::max(worst, difference);
            EXPECT_LE(difference, 2) << "node " << node << " channel " << c;
        }
    }
    std::cout << "largest measuring error: " << worst << " levels\n";

    ASSERT_TRUE(chart.BuildProfile());
    const auto record = chart.GetRecord();
    ASSERT_TRUE(record.has_value());
    const TetrahedralApplier chain(*record);

    // Originals the printer can reproduce: what the scanner sees of printed
    // colours. A copy scans the original, corrects it, and prints it.
    std::mt19937 random(2026);
    // The generator has a fixed seed, so repeated runs of one build draw the same 400 colours.
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<double> plain, corrected;
    for (int i = 0; i < 400; ++i) {
        const Rgb original = Seen({level(random), level(random), level(random)});
        // The uncorrected copy: the colours already seen once go through printer and scanner a
        // second time, which shows the shift the profile should take out.
        plain.push_back(DeltaE(original, Seen(original)));

        // Apply works in place on bytes in blue, green, red order, so the channels are reversed
        // going in and again coming out.
        std::uint8_t bgr[3] = {std::uint8_t(original[2]), std::uint8_t(original[1]), std::uint8_t(original[0])};
        chain.Apply(bgr);
        corrected.push_back(DeltaE(original, Seen({bgr[2], bgr[1], bgr[0]})));
    }
    const Differences without = Summarise(plain);
    const Differences with = Summarise(corrected);
    std::cout << "colour difference without profile: mean " << without.mean << ", 95th percentile " << without.p95
              << "\ncolour difference with profile:    mean " << with.mean << ", 95th percentile " << with.p95 << '\n';
    // The limits are relative to the uncorrected copies: with a mean difference of 10 without the
    // profile, the corrected mean must be below 6.
    EXPECT_LT(with.mean, without.mean * 0.6);
    EXPECT_LT(with.p95, without.p95 * 0.6);
}

// Two sheets shifted and turned in opposite directions and one lying straight, so finding the
// patches is tried for both signs of the angle and for none.
INSTANTIATE_TEST_SUITE_P(Flatbeds, ClosedLoopTest,
                         ::testing::Values(Setup {"TurnedLeft", 0.06, 0.09, 0.5}, Setup {"TurnedRight", 0.12, 0.03, -0.5},
                                           Setup {"Square", 0.0, 0.0, 0.0}),
                         [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

}
