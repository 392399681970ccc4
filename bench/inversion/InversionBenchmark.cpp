// The time to invert one measured chart into a profile (normalising curve,
// 729 node inversions, the final adjustment), as the chart code builds it.

#include "InverseBuilder.h"
#include "Profile.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A measured chart of a printer with a floor, a tinted paper white, a gamma
// and some cross-talk between its inks, so that part of the grid lies
// outside its gamut and takes the boundary walk.
void FillMeasured(Cube& cube)
{
    cube.Create(3, 9);
    const double paper[3] = {246, 241, 232}, black[3] = {34, 30, 40};
    for (int node = 0; node < cube.Size(); ++node) {
        const std::array<int, 3> in = cube.CoordinatesOf(node);
        double lin[3];
        for (int c = 0; c < 3; ++c)
            lin[c] = std::pow(in[c] / 255.0, 1.7);
        for (int c = 0; c < 3; ++c) {
            const double mixed = 0.82 * lin[c] + 0.12 * lin[(c + 1) % 3] + 0.06 * lin[(c + 2) % 3];
            cube.Set(c, node, static_cast<unsigned char>(std::lround(black[c] + (paper[c] - black[c]) * mixed)));
        }
    }
}

void BuildOneProfile(benchmark::State& state)
{
    Cube measured;
    FillMeasured(measured);
    for (auto _ : state) {
        Profile profile;
        profile.SetFromCube(&measured);
        profile.SetBrightness(0.15f);
        profile.SetSaturation(1.0f);
        profile.SetGreyBlend(0.25f);
        CInverseBuilder builder(&profile, 9);
        while (builder.IsRunning())
            builder.Step();
        benchmark::DoNotOptimize(profile.GetRecord());
    }
}

}

BENCHMARK(BuildOneProfile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
