// A mode made for a scanner reached through the maker's driver (the emulated
// driver library, found by the real scanner list) is stored where the copier
// looks for it: under the base of the description file that the list names
// the scanner by, so that the copier lists the mode and its chain reads the
// record.
#include "WizardFixture.h"

#include "imaging/ColorChain.h"
#include "imaging/CopySettings.h"
#include "imaging/DataTreeProfileReader.h"
#include "imaging/ProfileTransform.h"
#include "platform/Profile.h"
#include "scanner/DriverScanner.h"
#include "scanner/ScannerDetector.h"

#include <fstream>

namespace {

constexpr int kBedDpi = 120;
// The description's line 1 (the name the list shows) differs from its line 2
// (the model name the scanner answers), as in most descriptions.
constexpr const char* kDisplayName = "Kaldo FB-850 plano";
constexpr const char* kDescriptionFile = "FB850.DAT";

class DriverScannerMode : public WizardFixture {
protected:
    DriverScannerMode() : windows_("COPIVA_WINDOWS_DIR", (folder_.Path() / "windows").c_str()) { }

    void SetUp() override
    {
        const auto family = folder_.Path() / "windows/TWAIN_32/KDFB";
        std::filesystem::create_directories(family);
        std::filesystem::copy_file(COPIVA_EMULATED_DRIVER, family / "HXDRV32B.DLL");
        std::ofstream(family / "HXDRV32B.INI") << "Resolutions = 120 300\nBedWidth = 850\nBedHeight = 1170\n"
                                                  "Identity = 4B 44 46 42 38 35 30 20 31 2E 30 30 00 00 02 58\n"
                                                  "Page = page.ppm\n";
        // The scanner is attached directly; the model table and the
        // description come with the installation.
        platform::WriteProfileString("KDFBDRV", "DriverType", "3");
        std::filesystem::copy_file(std::filesystem::path(std::getenv("COPIVA_BUILD_PROGRAM_DIR")) / "scanners.dat",
                                   folder_.Path() / "scanners.dat");
        std::filesystem::create_directories(folder_.Path() / "data/Scanners");
        std::ofstream(folder_.Path() / "data/Scanners" / kDescriptionFile, std::ios::binary)
            << kDisplayName << "\r\nKALDO FB-850\r\n2\r\n120 120\r\n300 300\r\n1\r\n1\r\n8.5\r\n11.7\r\n";

        WizardServices services = Services();
        services.listScanners = [](auto) { return ScannerDetector().BuildScannerList(); };
        services.openScanner = WizardServices::Installed().openScanner;
        RestartProgram(std::move(services));
    }

    // The printed sheet on the emulated scanner's bed, as its page file.
    void LaySheet(int page)
    {
        const QImage& paper = printed_.at(static_cast<std::size_t>(page));
        const int width = 850 * kBedDpi / 100, height = 1170 * kBedDpi / 100;
        std::ofstream out(folder_.Path() / "windows/TWAIN_32/KDFB/page.ppm", std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int px = x * 300 / kBedDpi, py = y * 300 / kBedDpi;
                const Rgb seen
                    = px < paper.width() && py < paper.height() ? PixelOf(paper, px, py) : Rgb { 250, 250, 250 };
                for (int c : seen) out.put(static_cast<char>(c));
            }
    }

    ScopedEnvironment windows_;
};

}

TEST_F(DriverScannerMode, IsListedByTheCopierAndReadByItsChain)
{
    // The scanner as both programs list it.
    const std::vector<DetectedScanner> listed = ScannerDetector().BuildScannerList();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed.front().kind, DetectedScanner::DriverKind);
    EXPECT_EQ(listed.front().displayName, kDisplayName);
    const std::string copierModel = listed.front().scannerFile;
    EXPECT_EQ(copierModel, kDescriptionFile);

    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kDisplayName);
    Next();
    ASSERT_EQ(Active()->TemplateId(), CModePage::kTemplate) << (messages_.empty() ? "" : messages_.back());
    NameMode("Normal");
    Next();
    ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate) << (messages_.empty() ? "" : messages_.back());
    Next();
    PrintPaper("Normal");
    LaySheet(0);
    Next();
    ASSERT_TRUE(messages_.empty()) << messages_.back() << " / " << (details_.empty() ? "" : details_.back());
    ASSERT_EQ(PageOf<CScanChartPage>()->ChartPage(), 1);
    // The emulated scanner reads its page once a session: it is opened
    // again for the second sheet.
    LaySheet(1);
    app_->Data().scannerHandle.reset();
    app_->Data().scannerHandle = CreateDriverScannerHandle();
    Next();
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate)
        << (messages_.empty() ? "" : messages_.back()) << " / " << (details_.empty() ? "" : details_.back());
    const auto built = app_->Data().mode->chart.GetRecord();
    ASSERT_TRUE(built);

    // The copier: the printer's folder by its driver, the mode among the
    // media of this scanner, its record, and the chain built from it.
    const auto folder = FindPrinterFolder(kDriver);
    ASSERT_TRUE(folder);
    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps(*folder, caps));
    const auto names = ReadModeNames(caps, copierModel);
    ASSERT_TRUE(names) << names.Reason();
    ASSERT_EQ(caps.GetMediaCount(), 1);
    EXPECT_EQ(caps.mediaNames[0], "Normal");
    std::array<std::uint8_t, datatree::kProfileRecordSize> read {};
    const auto readRecord = ReadProfile(*folder, copierModel, 0, read);
    ASSERT_TRUE(readRecord) << readRecord.Reason();
    EXPECT_TRUE(std::equal(read.begin(), read.end(), built->begin()));
    CopySettings settings;
    ProfileTransform chain(*folder, copierModel, 0, ColorChainAdjustments(settings), ReadDataTreeProfile);
    EXPECT_EQ(chain.GetStatus(), 0);
    // The installation's description is kept, and no other is written.
    std::size_t descriptions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "data/Scanners"))
        descriptions += entry.is_regular_file();
    EXPECT_EQ(descriptions, 1u);

    // A second mode in the same run goes to the same pair.
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    ToPrintChart("Borrador", kDisplayName);
    ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate) << (messages_.empty() ? "" : messages_.back());
}
