// The time to invert one measured chart into a profile (normalising curve,
// 729 node inversions, the final adjustment), as the chart code builds it.

#include "InverseBuilder.h"
#include "Profile.h"
#include "TintedPrinterCube.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BuildOneProfile(benchmark::State& state)
{
    Cube measured;
    FillTintedPrinter(measured);
    for (auto _ : state) {
        Profile profile;
        profile.SetFromCube(&measured);
        profile.SetBrightness(0.15f);
        profile.SetSaturation(1.0f);
        profile.SetGreyBlend(0.25f);
        CInverseBuilder builder(&profile, 9);
        while (builder.IsRunning()) builder.Step();
        benchmark::DoNotOptimize(profile.GetRecord());
    }
}

}

BENCHMARK(BuildOneProfile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
