// The scanner list over the build tree as installed: the real source
// manager with its built-in source, the emulated driver library with
// "scanners.dat", the SCSI finder over an emulated bus, and the data
// folder's scanner descriptions. Only WIN.INI and the bus are the test's own.

#include "SaneTestConfiguration.h"
#include "ScriptedSourceManager.h"

#include "imaging/ProfileDataFormats.h"
#include "imaging/ScanArea.h"
#include "scanner/ScannerDetector.h"
#include "scanner/ScannerListLoader.h"
#include "scanner/TwainScanner.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::filesystem::path InstalledProgramFolder()
{
    if (const char* program = std::getenv("COPIVA_BUILD_PROGRAM_DIR"); program && *program) return program;
    return COPIVA_INSTALLED_PROGRAM_DIR;
}

DetectedScanner Listed(std::string display, std::string file, std::string product, int id)
{
    DetectedScanner entry;
#if COPIVA_PIXELS_ARE_RGB
    entry.kind = product.empty() ? DetectedScanner::DriverKind : DetectedScanner::TwainKind;
#endif
    entry.displayName = std::move(display);
    entry.scannerFile = std::move(file);
    entry.twainProductName = std::move(product);
    entry.id = id;
    return entry;
}

// What the built-in source always adds: its own entry, then the one that
// twainmap.dat gives it.
const std::vector<DetectedScanner>& SamplePageEntries()
{
    static const std::vector<DetectedScanner> entries {
        Listed("Sample Page", "Sample Page", "Sample Page", -1),
        Listed("Sample Page: Copiva Sample Page", "SAMPLE.DAT", "Sample Page", -1),
    };
    return entries;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A Windows folder of the test's own that holds the build's libraries (the
// source manager, the driver families) but its own WIN.INI.
class InstalledScannerListTest : public ::testing::Test {
protected:
    InstalledScannerListTest()
        : program_(InstalledProgramFolder()), programEnv_("COPIVA_PROGRAM_DIR", program_.c_str()),
          windowsEnv_("COPIVA_WINDOWS_DIR", windows_.Path().c_str()),
          busEnv_("COPIVA_SCSI_BUS", (machine_ / "bus.txt").c_str()),
          saneEnv_("SANE_CONFIG_DIR", SaneTestConfiguration().Path().c_str())
    {
    }

    void SetUp() override
    {
        EnsureCoreApplication();
        TwainSession::SetSourceManagerLoader({});
        ScannerDetector::ProcessTwainMap().clear();
        const auto installedWindows = program_ / "windows";
        ASSERT_TRUE(std::filesystem::exists(installedWindows / "TWAIN_32.DLL"));
        // The driver families are copied: a driver library stays loaded
        // once opened and finds its configuration beside the path it was
        // first opened by, so each test needs a copy of its own.
        for (const auto& entry : std::filesystem::directory_iterator(installedWindows)) {
            const auto target = windows_ / entry.path().filename().string();
            if (entry.is_directory())
                std::filesystem::copy(entry.path(), target, std::filesystem::copy_options::recursive);
            else if (entry.path().filename() != "WIN.INI")
                std::filesystem::create_symlink(entry.path(), target);
        }
        Bus("adapters 1\n");
        WinIni("");
    }
    void TearDown() override
    {
        // A listing a loader left running reads the map and the folders.
        EXPECT_TRUE(ScannerListLoader::WaitForListings(std::chrono::seconds(60)));
        ScannerDetector::ProcessTwainMap().clear();
    }

    void WinIni(const std::string& text) { std::ofstream(windows_ / "WIN.INI", std::ios::binary) << text; }
    void Bus(const std::string& text) { std::ofstream(machine_ / "bus.txt", std::ios::binary) << text; }

    std::filesystem::path program_;
    TempFolder windows_;
    TempFolder machine_;
    ScopedEnvironment programEnv_;
    ScopedEnvironment windowsEnv_;
    ScopedEnvironment busEnv_;
    ScopedEnvironment saneEnv_;
};

struct RouteCase {
    const char* what;
    const char* osKind; // null: the default kind
    std::string winIni;
    std::string bus;
    std::vector<DetectedScanner> driverEntries;
};

TEST_F(InstalledScannerListTest, ListsTheDriverRouteThenTheSamplePageSource)
{
    const std::vector<RouteCase> cases {
        { "no driver type: TWAIN sources only", nullptr, "", "adapters 1\n", {} },
        { "directly attached scanner named through scanners.dat",
          nullptr,
          "[KDFBDRV]\r\nDriverType=1\r\n",
          "adapters 1\n",
          { Listed("KALDO FB-850", "FB850.DAT", "", -1) } },
        { "SCSI scanner at the target WIN.INI names",
          "nt",
          "[KDFBDRV]\r\nDriverType=0\r\nDriverId=4\r\n",
          "adapters 1\ndevice 0 4 3 : KALDO   FB-850 SCANNER  1.00\n",
          { Listed("KALDO FB-850 SCSI", "FB850SC.DAT", "", 4) } },
        { "SCSI scanners through ASPI; an unknown model is left out",
          "windows95",
          "[KDSCDRV]\r\nDriverType=0\r\n",
          "adapters 1\ndevice 0 2 3 : KALDO   ZX-100 SCANNER  1.00\ndevice 0 5 3 : KALDO   FB-850 SCANNER  1.00\n",
          { Listed("KALDO FB-850 SCSI", "FB850SC.DAT", "", 5) } },
        { "SCSI route with an empty bus", "nt", "[KDFBDRV]\r\nDriverType=0\r\nDriverId=4\r\n", "adapters 1\n", {} },
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment os("COPIVA_OS_KIND", c.osKind);
        WinIni(c.winIni);
        Bus(c.bus);
        const std::vector<DetectedScanner> list = ScannerDetector().BuildScannerList();

        std::vector<DetectedScanner> expected = c.driverEntries;
        expected.insert(expected.end(), SamplePageEntries().begin(), SamplePageEntries().end());
        ASSERT_GE(list.size(), expected.size());
        EXPECT_EQ(std::vector(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
        // Whatever SANE adds after them comes through TWAIN.
        for (auto it = list.begin() + static_cast<std::ptrdiff_t>(expected.size()); it != list.end(); ++it) {
            EXPECT_FALSE(it->twainProductName.empty()) << it->displayName;
            EXPECT_LT(it->id, -1) << it->displayName;
        }
    }
}

// The profile builder's build never looks in the KDFB3 family.
TEST_F(InstalledScannerListTest, ADirectScannerOfTheKdfb3FamilyIsListedByTheCopiersBuildOnly)
{
    const auto families = windows_ / "TWAIN_32";
    std::filesystem::rename(families / "KDFB", families / "KDFB3");
    std::filesystem::rename(families / "KDFB3" / "HXDRV32B.DLL", families / "KDFB3" / "HXDRV32C.DLL");
    std::filesystem::rename(families / "KDFB3" / "HXDRV32B.INI", families / "KDFB3" / "HXDRV32C.INI");
    WinIni("[KDFB3DRV]\r\nDriverType=1\r\n");
    const std::vector<DetectedScanner> list = ScannerDetector().BuildScannerList();
    ASSERT_FALSE(list.empty());
#if COPIVA_PIXELS_ARE_RGB
    EXPECT_EQ(list.front(), SamplePageEntries().front());
#else
    EXPECT_EQ(list.front(), Listed("KALDO FB-850", "FB850.DAT", "", -1));
#endif
}

TEST_F(InstalledScannerListTest, UnidentifiedScsiScannerGetsTheBuildsUnknownText)
{
    WinIni("[KDFBDRV]\r\nDriverType=0\r\nDriverId=2\r\n");
    Bus("adapters 1\ndevice 0 2 3 : KALDO   ZX-100 SCANNER  1.00\n");
    ScopedEnvironment os("COPIVA_OS_KIND", "nt");
    const std::vector<FoundScsiScanner> found = ScannerListServices::Installed().identifyScsiScanners();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].target, 2);
#if COPIVA_PIXELS_ARE_RGB
    EXPECT_EQ(found[0].name, "(unknown scanner type)");
#else
    EXPECT_EQ(found[0].name, "(tipo de escáner desconocido)");
#endif
}

TEST_F(InstalledScannerListTest, InstalledServicesReadTheDataFolder)
{
    const ScannerListServices services = ScannerListServices::Installed();
    const std::vector<std::string> files = services.listScannerFiles();
    for (const char* file : { "FB850.DAT", "FB850SC.DAT", "SAMPLE.DAT" })
        EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;

    const auto sample = services.readScannerFile("SAMPLE.DAT");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->name, "Copiva Sample Page");
    EXPECT_EQ(sample->id, "Sample Page");
    EXPECT_TRUE(sample->usesTwain);
    EXPECT_FALSE(services.readScannerFile("MISSING.DAT"));
    EXPECT_FALSE(services.readScannerFile("../twainmap.dat"));

    // The emulated driver in the Windows folder answers with its identity.
    std::string name;
    EXPECT_TRUE(services.queryScannerName(name));
    EXPECT_EQ(name, "KALDO FB-850");
}

// The built-in source's description is what the profile builder would write
// for it: the resolutions and the bed that the source itself reports.
TEST_F(InstalledScannerListTest, SamplePageDescriptionMatchesWhatTheSourceReports)
{
    TwainScanner scanner("Sample Page", nullptr);
    std::vector<IntPair> resolutions;
    scanner.GetResolutions(resolutions);
    const ScanRect bed = scanner.GetMaxScanArea();

    datatree::ScannerDescription description;
    description.name = "Copiva Sample Page";
    description.sourceText = "Sample Page";
    for (const IntPair& r : resolutions) description.resolutions.emplace_back(r.First(), r.Second());
    description.width = bed.Right() - bed.Left();
    description.height = bed.Bottom() - bed.Top();
    description.twain = true;
    EXPECT_EQ(FileText(program_ / "data" / "Scanners" / "SAMPLE.DAT"), datatree::WriteScannerFile(description));

    // As the copier loads it when the mapped entry is chosen.
    CScanArea area("SAMPLE.DAT", "Sample Page");
    EXPECT_DOUBLE_EQ(area.GetWidth(), 8.5);
    EXPECT_DOUBLE_EQ(area.GetHeight(), 11.7);
    EXPECT_TRUE(area.UsesTwain());
    EXPECT_EQ(area.GetTwainSourceName(), "Sample Page");
    EXPECT_EQ(area.GetRecordName(), "Copiva Sample Page");
    EXPECT_EQ(area.GetResolutions().size(), resolutions.size());
    EXPECT_TRUE(area.HasResolution(300));
    EXPECT_EQ(area.GetResolution(), 600);
}

// The window's list: the built-in source at once, SANE's devices when the
// worker has listed them, the same entries as the list built in one go.
TEST_F(InstalledScannerListTest, LoaderAnswersWithTheBuiltInSourceThenTheFullList)
{
    ScannerListLoader loader;
    std::optional<std::vector<DetectedScanner>> delivered;
    const std::vector<DetectedScanner> first
        = loader.Start([&](const std::vector<DetectedScanner>& list) { delivered = list; });
    EXPECT_EQ(first, SamplePageEntries());
    for (QDeadlineTimer deadline(30000); !delivered && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(*delivered, ScannerDetector().BuildScannerList());
    const bool testDeviceListed = std::any_of(delivered->begin(), delivered->end(), [](const DetectedScanner& entry) {
        return entry.twainProductName == "Noname frontend-tester";
    });
    EXPECT_TRUE(testDeviceListed);
    // A second start answers with what the first one found.
    EXPECT_EQ(loader.Start({}), *delivered);
}

}
