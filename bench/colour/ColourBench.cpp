// Letter page at 300 dpi (2550 x 3300) in strips of 100 rows, through the
// copy's colour chain and through Little CMS doing the same input curve and
// 9 x 9 x 9 grid as a device link on 8-bit BGR.
#include "imaging/LutTransform.h"
#include "imaging/ProfileTransform.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kStripRows = 100;
// Rows are padded to a multiple of four bytes: 2550 * 3 = 7650, and (7650 + 3) / 4 * 4 = 7652, so
// two spare bytes end each row. Row offsets must use kStride, not kWidth * 3.
constexpr int kStride = (kWidth * 3 + 3) / 4 * 4;

struct Page {
    std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(static_cast<std::size_t>(kStride) * kHeight, 0);
    std::uint8_t* Row(int y) { return bits.data() + static_cast<std::size_t>(y) * kStride; }
};

// White paper with lines of dark text, a few colour patches and a
// photograph-like gradient.
Page DocumentPage()
{
    Page page;
    // The fixed seed makes each run measure the same page, so figures from different runs can be
    // compared.
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = page.Row(y);
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t b = 250, g = 250, r = 250;
            // Text fills the first 28 rows of each even band of 40: row 85 is in band 2 at offset
            // 5 and gets text, row 79 is in band 1 and stays paper.
            const bool textLine = (y / 40) % 2 == 0 && y % 40 < 28 && y < 1600;
            // Cells six pixels wide act as letters, and one in seven stays blank as a word gap
            // that shifts from line to line. About a quarter of the other pixels turn dark, with
            // values from 20 to 51. The generator is drawn last in the condition, so reordering
            // the tests would change the whole page.
            if (textLine && (x / 6 + y / 40) % 7 != 0 && (random() & 3) == 0)
                b = g = r = static_cast<std::uint8_t>(20 + (random() & 31));
            // Red runs across and green runs down, each from 0 to 254, while blue cycles through
            // 128 to 224, so neighbouring pixels nearly always differ.
            if (y >= 1700 && y < 2900 && x >= 200 && x < 2350) {
                r = static_cast<std::uint8_t>((x - 200) * 255 / 2150);
                g = static_cast<std::uint8_t>((y - 1700) * 255 / 1200);
                b = static_cast<std::uint8_t>(128 + ((x + y) % 97));
            }
            // Patches are 180 pixels wide, numbered 0 to 11, the last cut to 170. Patch 7 gets red
            // 259 % 256 = 3, green 637 % 256 = 125 and blue 371 % 256 = 115.
            if (y >= 3000 && y < 3200 && x >= 200 && x < 2350) {
                const int patch = (x - 200) / 180;
                r = static_cast<std::uint8_t>(patch * 37 % 256);
                g = static_cast<std::uint8_t>(patch * 91 % 256);
                b = static_cast<std::uint8_t>(patch * 53 % 256);
            }
            row[x * 3] = b;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
    return page;
}

Page RandomPage()
{
    Page page;
    std::mt19937 random(2);
    // The cast keeps the low eight bits of each draw. The padding bytes are filled as well, which
    // ChainIsBitExact relies on to notice a kernel that handles them differently.
    for (auto& byte : page.bits) byte = static_cast<std::uint8_t>(random());
    return page;
}

const Page& PageOf(int kind)
{
    // Both pages are built on the first call, whichever kind is asked for, and then shared.
    // Callers must work on a copy, as the in-place kernels would otherwise spoil the input of
    // later runs.
    static const Page document = DocumentPage();
    static const Page noise = RandomPage();
    return kind == 0 ? document : noise;
}

// A typical copy chain: a profile record with a bent input curve and grid,
// and some adjustments folded in.
ProfileTransform& Chain()
{
    // The lambda runs once, on first use. All the cases and both checks share this one chain, so
    // they measure and compare the same tables.
    static std::unique_ptr<ProfileTransform> chain = [] {
        const ProfileRecordReader reader
            = [](std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize> record) {
                  // The curve keeps both ends, 0 to 0 and 255 to 255, and lifts the middle: 128
                  // becomes 147. The 0.5 rounds to nearest before the cast cuts off the fraction.
                  for (int i = 0; i < 256; ++i)
                      record[i] = static_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, 0.8) + 0.5);
                  // Each node byte moves by -10 to 10 from the identity grid and is clamped, so a
                  // 0 moved by -7 stays 0. The remainder is cast to int before the subtraction, as
                  // an unsigned one would wrap below zero. The nodes follow directly after the 256
                  // curve bytes.
                  std::mt19937 random(3);
                  const auto identity = IdentityGridNodes();
                  for (std::size_t n = 0; n < identity.size(); ++n)
                      record[256 + n] = static_cast<std::uint8_t>(
                          std::clamp<int>(identity[n] + static_cast<int>(random() % 21) - 10, 0, 255));
                  return true;
              };
        return std::make_unique<ProfileTransform>("bench", "model", 0, ChainAdjustments { 10, 5, 20, -8, 4, 6, 3 },
                                                  reader);
    }();
    return *chain;
}

// Rebuilds the chain's own curve and nodes as a Little CMS transform, so both sides do the same
// work. It owns a raw handle that the destructor deletes, so an instance must not be copied; both
// users keep it as a function static.
struct LittleCms {
    cmsHTRANSFORM transform = nullptr;
    LittleCms()
    {
        const CurveLutTransform& lut = *Chain().LookUp();
        cmsUInt16Number curve16[256];
        // Multiplying by 257 stretches 8 bits to 16 exactly: 0 stays 0, 128 becomes 32896 and 255
        // becomes 65535.
        for (int i = 0; i < 256; ++i) curve16[i] = static_cast<cmsUInt16Number>(lut.Curve()[i] * 257);
        cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 256, curve16);
        cmsToneCurve* curves[3] = { curve, curve, curve };
        std::vector<cmsUInt16Number> table(729 * 3);
        const auto nodes = lut.Nodes();
        // The clamp comes before the scaling because a value such as 300 would give 77100, which
        // does not fit in 16 bits.
        for (std::size_t k = 0; k < table.size(); ++k)
            table[k] = static_cast<cmsUInt16Number>(std::clamp<int>(nodes[k], 0, 255) * 257);

        // The curves must go in before the grid, since stages run in the order they are inserted.
        // The pipeline takes ownership of its stages, so only the pipeline itself is freed below.
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 9, 3, 3, table.data()));
        // The profile lives in memory only. With the link class and RGB on both sides, Little CMS
        // runs the AToB0 pipeline straight from device to device and needs no output profile.
        cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(link, 4.3);
        cmsSetDeviceClass(link, cmsSigLinkClass);
        cmsSetColorSpace(link, cmsSigRgbData);
        cmsSetPCS(link, cmsSigRgbData);
        cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
        // TYPE_BGR_8 swaps the bytes on the way in and out, so the pipeline sees red first and the
        // nodes have to be in that order too. Flags of 0 leave the library's usual optimisations
        // on.
        transform = cmsCreateTransform(link, TYPE_BGR_8, nullptr, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        // The tag holds its own copy of the pipeline and the finished transform no longer needs
        // the profile, so all three can be released here.
        cmsPipelineFree(pipeline);
        cmsFreeToneCurve(curve);
        cmsCloseProfile(link);
    }
    ~LittleCms() { cmsDeleteTransform(transform); }
};

void SetPageCounters(benchmark::State& state)
{
    // One iteration is a full page of 8.415 megapixels; at 20 ms per iteration the counter shows
    // about 421 MP/s. RatioReporter finds the figure by the name "MP/s", so the two must change
    // together.
    const double pixels = static_cast<double>(kWidth) * kHeight;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The scanner hands over each strip; the chain corrects it in place.
void OurChain(benchmark::State& state, int kind, LutKernel kernel)
{
    const Page& page = PageOf(kind);
    ProfileTransform& chain = Chain();
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(kStride) * kStripRows);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += kStripRows) {
            // The kernel overwrites the strip, so fresh pixels are copied in each time and the
            // copy counts in the measured time. The strip height has to divide the page height
            // (3300 / 100 = 33), or the last copy would read past the page.
            std::memcpy(strip.data(), page.bits.data() + static_cast<std::size_t>(y) * kStride, strip.size());
            chain.LookUp()->ApplyWith(kernel, strip.data(), kStride, kStripRows);
            benchmark::DoNotOptimize(strip.data());
        }
    }
    SetPageCounters(state);
}

// Same loop as OurChain, but through Apply, which chooses the kernel itself, so this is the rate
// of the normal route.
void ApplyChain(benchmark::State& state, int kind)
{
    const Page& page = PageOf(kind);
    ProfileTransform& chain = Chain();
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(kStride) * kStripRows);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += kStripRows) {
            std::memcpy(strip.data(), page.bits.data() + static_cast<std::size_t>(y) * kStride, strip.size());
            chain.Apply(strip.data(), kStride, kStripRows);
            benchmark::DoNotOptimize(strip.data());
        }
    }
    SetPageCounters(state);
}

void LittleCmsChain(benchmark::State& state, int kind)
{
    // The library may call this function several times while it settles on an iteration count. The
    // static keeps building the transform out of the timed loop and does it once.
    static LittleCms cms;
    const Page& page = PageOf(kind);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(kStride) * kStripRows);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += kStripRows) {
            // Input and output are separate buffers, so no copy of the strip is needed here. The
            // two zeros are plane strides, which matter only for planar formats.
            cmsDoTransformLineStride(cms.transform, page.bits.data() + static_cast<std::size_t>(y) * kStride,
                                     strip.data(), kWidth, kStripRows, kStride, kStride, 0, 0);
            benchmark::DoNotOptimize(strip.data());
        }
    }
    SetPageCounters(state);
}

// Collects MP/s per run and prints our chain against Little CMS at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour escapes only for a terminal: piped or saved output stays text.
    RatioReporter() : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Defaults : OO_Tabular) { }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; the machine
        // may be shared.
        for (const Run& run : runs) {
            const auto it = run.counters.find("MP/s");
            if (it == run.counters.end()) continue;
            // Single runs fill in a rate until a median arrives; from then on later single runs of
            // that name are ignored. The run name carries no "_median" suffix, so both kinds of
            // run share one key.
            if (run.run_type == Run::RT_Iteration && !medianSeen_.count(run.run_name.str()))
                rates_[run.run_name.str()] = it->second.value;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                rates_[run.run_name.str()] = it->second.value;
                medianSeen_.insert(run.run_name.str());
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The names are put together again from the ones registered in main. A pair is skipped
        // when a filter left out either side. A ratio above 1 means our chain is faster: 840
        // against 210 MP/s prints 4.00.
        for (const char* kind : { "document", "random" }) {
            const std::string cms = std::string("LittleCms/") + kind;
            if (!rates_.count(cms)) continue;
            for (const char* ours : { "ProfileTransform::Apply/", "PlainKernel/", "TableKernel/", "VectorKernel/" }) {
                const std::string name = ours + std::string(kind);
                if (rates_.count(name))
                    std::printf("%-32s %8.1f MP/s   Little CMS %8.1f MP/s   ratio %.2f\n", name.c_str(), rates_[name],
                                rates_[cms], rates_[name] / rates_[cms]);
            }
        }
    }

private:
    std::map<std::string, double> rates_;
    std::set<std::string> medianSeen_;
};

// The chosen kernel must give the plain kernel's bytes on both pages.
bool ChainIsBitExact()
{
    for (int kind : { 0, 1 }) {
        std::vector<std::uint8_t> plain = PageOf(kind).bits;
        std::vector<std::uint8_t> fast = plain;
        // The whole page goes through in one call, and the comparison covers the padding bytes
        // too, so a kernel that touches them differently from the plain one fails.
        Chain().LookUp()->ApplyWith(LutKernel::Plain, plain.data(), kStride, kHeight);
        Chain().Apply(fast.data(), kStride, kHeight);
        if (plain != fast) return false;
    }
    return true;
}

// How far Little CMS lands from our chain on the random page (it rounds
// differently, so a few steps are expected): shows both do the same job.
int LargestDifferenceFromLittleCms()
{
    static LittleCms cms;
    std::vector<std::uint8_t> ours = PageOf(1).bits;
    std::vector<std::uint8_t> theirs(ours.size());
    Chain().Apply(ours.data(), kStride, kHeight);
    cmsDoTransformLineStride(cms.transform, PageOf(1).bits.data(), theirs.data(), kWidth, kHeight, kStride, kStride, 0,
                             0);
    int largest = 0;
    // Only the 7650 pixel bytes of a row are compared: the padding is random in one buffer and
    // zero in the other.
    for (int y = 0; y < kHeight; ++y)
        for (int b = 0; b < kWidth * 3; ++b) {
            const std::size_t k = static_cast<std::size_t>(y) * kStride + b;
            largest = std::max(largest, std::abs(ours[k] - theirs[k]));
        }
    return largest;
}

} // namespace

int main(int argc, char** argv)
{
    const char* kinds[] = { "document", "random" };
    for (int kind : { 0, 1 }) {
        // Finalize looks the results up by these prefixes and suffixes, so a renamed case drops
        // out of the ratio table without an error.
        const std::string suffix = kinds[kind];
        benchmark::RegisterBenchmark(("ProfileTransform::Apply/" + suffix).c_str(), ApplyChain, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlainKernel/" + suffix).c_str(), OurChain, kind, LutKernel::Plain)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TableKernel/" + suffix).c_str(), OurChain, kind, LutKernel::Table)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("VectorKernel/" + suffix).c_str(), OurChain, kind, LutKernel::Vector)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LittleCms/" + suffix).c_str(), LittleCmsChain, kind)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Both checks run before the benchmarks, which also builds the pages and the chain ahead of
    // any timing. A mismatch does not stop the run, but it becomes the exit status.
    const bool exact = ChainIsBitExact();
    std::printf("chosen kernel %s the plain kernel bit for bit on both pages\n", exact ? "matches" : "DOES NOT match");
    std::printf("Little CMS differs from our chain by at most %d per channel\n", LargestDifferenceFromLittleCms());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return exact ? 0 : 1;
}
