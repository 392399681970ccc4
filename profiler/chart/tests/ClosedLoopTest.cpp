// The chart printed by a simulated printer, scanned back by a simulated
// flatbed and inverted into a profile; the profile is stored in a data tree
// the way the builder stores its modes, and the copier finds it there and
// corrects copies with its own colour chain, all without hardware.

#include "ChartFixtures.h"
#include "PatchChart.h"

#include "imaging/ColorChain.h"
#include "imaging/CopySettings.h"
#include "imaging/DataFolderReaders.h"
#include "imaging/DataTreeProfileReader.h"
#include "imaging/ProfileDataFormats.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

struct Lab {
    double l, a, b;
};

Lab ToLab(const Rgb& rgb)
{
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return { 116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z)) };
}

double DeltaE(const Rgb& p, const Rgb& q)
{
    const Lab a = ToLab(p), b = ToLab(q);
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

struct Differences {
    double mean = 0, p95 = 0;
};

Differences Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Differences d;
    for (double v : values) d.mean += v;
    d.mean /= static_cast<double>(values.size());
    d.p95 = values[static_cast<std::size_t>(0.95 * static_cast<double>(values.size() - 1))];
    return d;
}

// The files the builder leaves for one printer and one scanner: the
// printer's caps.dat, the pair's mode names and profile records, and the
// scanner's description. The chart's mode follows a draft mode, so its
// record is not the first one of the file.
struct StoredMode {
    static constexpr const char* kPrinterName = "Inkjet";
    static constexpr const char* kPrinterFolder = "tinta";
    static constexpr const char* kScannerBase = "flatbed";
    static constexpr const char* kScannerIdentity = "SIMULATED FLATBED 1.0";
    static constexpr const char* kModeName = "Normal";
};

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.flush()) << path;
}

void WriteDataTree(const std::filesystem::path& programFolder, const PatchChart& chart)
{
    namespace fs = std::filesystem;
    const fs::path data = programFolder / std::string(datatree::kDataFolder);
    const fs::path printer = data / std::string(datatree::kProfilesFolder) / StoredMode::kPrinterFolder;
    const fs::path scanners = data / "Scanners";
    fs::create_directories(printer);
    fs::create_directories(scanners);
    const std::string base = StoredMode::kScannerBase;

    WriteText(printer / std::string(datatree::kCapsFileName), datatree::WriteCapsFile(StoredMode::kPrinterName));
    const std::vector<std::string> modes = { "Borrador", StoredMode::kModeName };
    WriteText(printer / (base + std::string(datatree::kModeNamesExtension)), datatree::WriteModeNames(modes));

    std::ofstream records(printer / (base + std::string(datatree::kProfileExtension)), std::ios::binary);
    // A black draft record: reading the wrong record darkens every copy.
    const std::vector<char> draft(datatree::kProfileRecordSize, 0);
    records.write(draft.data(), static_cast<std::streamsize>(draft.size()));
    ASSERT_TRUE(chart.GetProfile().WriteToStream(records));
    ASSERT_TRUE(records.flush());

    datatree::ScannerDescription scanner;
    scanner.name = "Simulated flatbed";
    scanner.sourceText = StoredMode::kScannerIdentity;
    scanner.resolutions = { { 100, 100 }, { 300, 300 } };
    scanner.width = 8.5;
    scanner.height = 11.7;
    WriteText(scanners / (base + std::string(datatree::kProfileExtension)), datatree::WriteScannerFile(scanner));
}

// What the copier takes from the data tree for a copy on this printer with
// this scanner in this mode.
struct CopierProfileChoice {
    std::string profileFolder;
    std::string scannerModel;
    int mediaIndex = -1;
};

CopierProfileChoice ChooseAsTheCopier()
{
    CopierProfileChoice choice;
    choice.profileFolder = FindPrinterFolder(StoredMode::kPrinterName).value_or("");
    LookupScannerFileById(StoredMode::kScannerIdentity, choice.scannerModel);
    PrinterCaps caps;
    if (ReadPrinterCaps(choice.profileFolder, caps) && ReadModeNames(caps, choice.scannerModel))
        for (int i = 0; i < caps.GetMediaCount(); ++i)
            if (caps.mediaNames[std::size_t(i)] == StoredMode::kModeName) choice.mediaIndex = i;
    return choice;
}

// Profile builder pixels are red, green, blue; the copier's rows are blue,
// green, red.
void PutCopierPixel(std::vector<std::uint8_t>& row, std::size_t pixel, const Rgb& rgb)
{
    row[3 * pixel + 0] = std::uint8_t(rgb[2]);
    row[3 * pixel + 1] = std::uint8_t(rgb[1]);
    row[3 * pixel + 2] = std::uint8_t(rgb[0]);
}

Rgb CopierPixel(const std::vector<std::uint8_t>& row, std::size_t pixel)
{
    return { row[3 * pixel + 2], row[3 * pixel + 1], row[3 * pixel + 0] };
}

struct Setup {
    const char* name;
    double paperLeft, paperTop, skewDegrees;
};

void PrintTo(const Setup& setup, std::ostream* out) { *out << setup.name; }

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
    ASSERT_EQ(2u, device.Pages().size());

    for (int page = 0; page < 2; ++page) {
        ScannerHandle scanner(FlatbedScanner(device.Pages()[std::size_t(page)], flatbed, 7u + unsigned(page)));
        ASSERT_EQ(PatchChart::PageScan::Complete, chart.ScanPage(scanner, page)) << "page " << page;
    }

    const MeasuredCube& measured = chart.Measured();
    ASSERT_TRUE(measured.IsComplete());
    int worst = 0;
    for (int node = 0; node < 729; ++node) {
        int values[3];
        PatchChart::ColourValues(node, values);
        const Rgb model = Seen({ values[0], values[1], values[2] });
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

    TempFolder program;
    ASSERT_NO_FATAL_FAILURE(WriteDataTree(program.Path(), chart));
    ScopedEnvironment programDir("COPIVA_PROGRAM_DIR", program.Path().c_str());

    const CopierProfileChoice choice = ChooseAsTheCopier();
    EXPECT_EQ(StoredMode::kPrinterFolder, choice.profileFolder);
    EXPECT_EQ(std::string(StoredMode::kScannerBase) + ".dat", choice.scannerModel);
    ASSERT_EQ(1, choice.mediaIndex);
    std::array<std::uint8_t, datatree::kProfileRecordSize> read {};
    ASSERT_TRUE(ReadProfile(choice.profileFolder, choice.scannerModel, choice.mediaIndex, read));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), record->begin()));

    // A copy with default settings, as the copy sink builds its chain.
    CopySettings settings;
    const auto chain = BuildCopyColorChain(settings, choice.profileFolder, choice.scannerModel, choice.mediaIndex, true,
                                           ReadDataTreeProfile);
    ASSERT_NE(nullptr, chain);
    // The same record handed over directly: the chain above must be this one,
    // not the fallback without a profile.
    const ProfileRecordReader handsTheRecord
        = [&record](std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize> out) {
              std::copy(record->begin(), record->end(), out.begin());
              return true;
          };
    ProfileTransform direct("any", "any", 0, ColorChainAdjustments(settings), handsTheRecord);
    ASSERT_EQ(0, direct.GetStatus());

    // Originals the printer can reproduce: what the scanner sees of printed
    // colours. A copy scans the original, corrects it, and prints it.
    constexpr int kRows = 20, kPixelsPerRow = 20, kBytesPerRow = 3 * kPixelsPerRow;
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<Rgb> originals;
    std::vector<std::uint8_t> rows(std::size_t(kRows * kBytesPerRow));
    for (int i = 0; i < kRows * kPixelsPerRow; ++i) {
        originals.push_back(Seen({ level(random), level(random), level(random) }));
        PutCopierPixel(rows, std::size_t(i), originals.back());
    }
    std::vector<std::uint8_t> directRows = rows;
    ASSERT_EQ(1, chain->Apply(rows.data(), kBytesPerRow, kRows));
    ASSERT_EQ(1, direct.Apply(directRows.data(), kBytesPerRow, kRows));
    EXPECT_EQ(directRows, rows);

    std::vector<double> plain, corrected;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        plain.push_back(DeltaE(originals[i], Seen(originals[i])));
        corrected.push_back(DeltaE(originals[i], Seen(CopierPixel(rows, i))));
    }
    const Differences without = Summarise(plain);
    const Differences with = Summarise(corrected);
    std::cout << "colour difference without profile: mean " << without.mean << ", 95th percentile " << without.p95
              << "\ncolour difference with profile:    mean " << with.mean << ", 95th percentile " << with.p95 << '\n';
    // The copier's chain adds its zero-setting brightness and grey-balance
    // curves to the profile; the profile still has to remove at least half of
    // the printer's error. Swapping red and blue misses this.
    EXPECT_LT(with.mean, without.mean * 0.5);
    EXPECT_LT(with.p95, without.p95 * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Flatbeds, ClosedLoopTest,
                         ::testing::Values(Setup { "TurnedLeft", 0.06, 0.09, 0.5 },
                                           Setup { "TurnedRight", 0.12, 0.03, -0.5 },
                                           Setup { "Square", 0.0, 0.0, 0.0 }),
                         [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

}
