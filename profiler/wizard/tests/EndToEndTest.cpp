// A person's whole run on real parts: the built-in PDF printer prints the
// chart, Ghostscript turns each PDF page into paper (through a simulated
// printer and scanner response), SANE's pnm backend scans it through the
// TWAIN road, the wizard builds and stores the profile, and the copier's
// readers find the mode and correct through its stored record.
#include "ChartFixtures.h"
#include "ModePages.h"
#include "SaneTestConfiguration.h"
#include "ScannerKind.h"
#include "TwainSources.h"
#include "StartPages.h"
#include "TintoraApp.h"
#include "WizardEndSignals.h"

#include "imaging/ColorChain.h"
#include "imaging/CopySettings.h"
#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/DataTreeProfileReader.h"
#include "imaging/ProfileTransform.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "scanner/TwainScanner.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kScanDpi = 120;

// One PDF page at the scanner's resolution, as Ghostscript renders it.
std::optional<QImage> Rasterise(const fs::path& pdf, int page, const fs::path& ppm)
{
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             { QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
               QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r%1").arg(kScanDpi),
               QStringLiteral("-dFirstPage=%1").arg(page), QStringLiteral("-dLastPage=%1").arg(page),
               QStringLiteral("-sOutputFile=") + QString::fromStdString(ppm.string()),
               QString::fromStdString(pdf.string()) });
    if (!gs.waitForFinished(120000) || gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0)
        return std::nullopt;
    QImage image(QString::fromStdString(ppm.string()));
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_RGB888);
}

// What the scanner's bed area (0.1 to 8.1 by 0.1 to 11.0 inches) sees of the
// printed page: the printer's and the scanner's responses applied.
void WriteBed(const QImage& page, const fs::path& ppm)
{
    const PrinterModel printer;
    const ScannerModel scanner;
    const int left = kScanDpi / 10, top = kScanDpi / 10;
    const int width = 8 * kScanDpi, height = static_cast<int>(10.9 * kScanDpi);
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int px = x + left, py = y + top;
            const Rgb ink = px < page.width() && py < page.height() ? PixelOf(page, px, py) : Rgb { 255, 255, 255 };
            const Rgb seen = scanner.See(printer.Print(ink));
            for (int c = 0; c < 3; ++c) out.put(static_cast<char>(seen[c]));
        }
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
        : windowsEnv_("COPIVA_WINDOWS_DIR", (root_ / "windows").c_str()),
          programEnv_("COPIVA_PROGRAM_DIR", (root_ / "program").c_str()),
          saneEnv_("SANE_CONFIG_DIR", SaneTestConfiguration().Path().c_str())
    {
    }

    void SetUp() override
    {
        const char* build = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
        const fs::path built = fs::path(build ? build : "") / "windows";
        ASSERT_TRUE(build && fs::exists(built / "TWAIN_32.DLL")) << "the build's source manager is not there";
        for (const char* folder : { "windows", "program", "out" }) fs::create_directories(root_ / folder);
        fs::copy_file(built / "TWAIN_32.DLL", root_ / "windows/TWAIN_32.DLL");
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
        platform::WriteProfileString("Copiva PDF", "Folder", (root_ / "out").string());
        std::ofstream(SaneTestConfiguration() / "copiva-sources.conf")
            << "pnm:0 filename=" << (root_ / "bed.ppm").string() << "\n";
    }

    WizardServices Services()
    {
        WizardServices services = WizardServices::Installed();
        services.message = [this](QWidget*, const std::string& text) { messages_.push_back(text); };
        services.messageWithDetails
            = [this](QWidget*, const std::string& text, const std::string&) { messages_.push_back(text); };
        services.askYesNo = [](QWidget*, const std::string&) { return false; };
        const std::string source = TwainSourceContaining("PNM");
        services.listScanners = [source](auto) {
            return std::vector<DetectedScanner> { { DetectedScanner::TwainKind, "SANE: pnm:0: " + source, "", source,
                                                    0 } };
        };
        return services;
    }

    std::string LastMessage() const { return messages_.empty() ? std::string() : messages_.back(); }

    // The only scanner listed is the TWAIN source `source`.
    static void OnlyTheSource(WizardServices& services, const std::string& source)
    {
        services.listScanners = [source](auto) {
            return std::vector<DetectedScanner> { { DetectedScanner::TwainKind, source, "", source, 0 } };
        };
    }

    // Through the pages, with the PDF printer, the only scanner and the mode
    // "Normal", to the scan-chart page with the chart printed.
    void GoToTheScanChartPage(CTintoraApp& app)
    {
        app.CreateSheet();
        app.AddPages();
        CWizardSheet* sheet = app.Sheet();
        sheet->PressNext();
        QListWidget* printers = app.FindPage<CPrinterPage>()->List();
        const auto pdf = printers->findItems(QString::fromUtf8(platform::kPdfPrinterName.data()), Qt::MatchExactly);
        ASSERT_EQ(pdf.size(), 1);
        printers->setCurrentItem(pdf.front());
        sheet->PressNext();
        app.FindPage<CScannerPage>()->List()->setCurrentRow(0);
        sheet->PressNext();
        app.FindPage<CModePage>()->NameEdit()->setText(QStringLiteral("Normal"));
        sheet->PressNext();
        sheet->PressNext();
        ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CScanChartPage::kTemplate) << LastMessage();
        ASSERT_TRUE(messages_.empty()) << LastMessage();
    }

    TempFolder root_;
    ScopedEnvironment windowsEnv_;
    ScopedEnvironment programEnv_;
    ScopedEnvironment saneEnv_;
    std::vector<std::string> messages_;
};

}

TEST_F(EndToEnd, ChartPrintedToPdfScannedThroughSaneBecomesTheCopiersMode)
{
    ASSERT_FALSE(TwainSourceContaining("PNM").empty());
    ProfileStore store;
    CTintoraApp app(store, Services());
    app.CreateSheet();
    app.AddPages();
    CWizardSheet* sheet = app.Sheet();

    sheet->PressNext(); // add
    QListWidget* printers = app.FindPage<CPrinterPage>()->List();
    const auto pdf = printers->findItems(QString::fromUtf8(platform::kPdfPrinterName.data()), Qt::MatchExactly);
    ASSERT_EQ(pdf.size(), 1);
    printers->setCurrentItem(pdf.front());
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CScannerPage::kTemplate) << LastMessage();
    app.FindPage<CScannerPage>()->List()->setCurrentRow(0);
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CModePage::kTemplate) << LastMessage();
    app.FindPage<CModePage>()->NameEdit()->setText(QString::fromUtf8("300ppp Papel Normal"));
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CPrintChartPage::kTemplate) << LastMessage();
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CScanChartPage::kTemplate) << LastMessage();

    std::vector<fs::path> pdfs;
    for (const auto& entry : fs::directory_iterator(root_ / "out")) pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    for (int page = 1; page <= 2; ++page) {
        const auto printed = Rasterise(pdfs.front(), page, root_ / "printed.ppm");
        ASSERT_TRUE(printed) << "Ghostscript could not read page " << page;
        WriteBed(*printed, root_ / "bed.ppm");
        sheet->PressNext();
        ASSERT_TRUE(messages_.empty()) << LastMessage();
    }
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CFinishPage::kTemplate);
    const auto built = app.Data().mode->chart.GetRecord();
    ASSERT_TRUE(built);

    // The copier: the printer's folder, the scanner's description (found by
    // the TWAIN source's name, which has colons of its own), the mode
    // among the media types, its record, and the chain built from it.
    const auto folder = FindPrinterFolder(platform::kPdfPrinterDriver);
    ASSERT_TRUE(folder);
    std::string scannerFile;
    ASSERT_TRUE(LookupScannerFileById(TwainSourceContaining("PNM"), scannerFile));
    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps(*folder, caps));
    ASSERT_TRUE(ReadModeNames(caps, scannerFile));
    int media = -1;
    for (int i = 0; i < caps.GetMediaCount(); ++i)
        if (caps.mediaNames[std::size_t(i)] == "300ppp Papel Normal") media = i;
    ASSERT_GE(media, 0);
    std::array<std::uint8_t, datatree::kProfileRecordSize> read {};
    ASSERT_TRUE(ReadProfile(*folder, scannerFile, media, read));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), built->begin()));

    CopySettings settings;
    ProfileTransform stored(*folder, scannerFile, media, ColorChainAdjustments(settings), ReadDataTreeProfile);
    ASSERT_EQ(stored.GetStatus(), 0);
    // The copier's scan area names a TWAIN source by its product name.
    const std::string copierModel = ProductNameAsFileName(TwainSourceContaining("PNM"));
    ProfileTransform asTheCopierAsks(*folder, copierModel, media, ColorChainAdjustments(settings), ReadDataTreeProfile);
    EXPECT_EQ(asTheCopierAsks.GetStatus(), 0) << copierModel;
    // Copies of colours through the stored profile come back from this
    // printer and scanner clearly closer to the originals than uncorrected
    // ones (saturated colours outside the printer's range stay off).
    const PrinterModel printer;
    const ScannerModel scanner;
    const auto seen = [&](const Rgb& in) { return scanner.See(printer.Print(in)); };
    const Rgb originals[] = { { 128, 128, 128 }, { 200, 60, 40 }, { 40, 150, 210 }, { 230, 220, 90 } };
    double plainError = 0, correctedError = 0;
    for (const Rgb& original : originals) {
        // The copier's rows are blue, green, red.
        std::uint8_t row[3] = { std::uint8_t(original[2]), std::uint8_t(original[1]), std::uint8_t(original[0]) };
        ASSERT_EQ(stored.Apply(row, 3, 1), 1);
        const Rgb corrected = seen({ row[2], row[1], row[0] });
        const Rgb plain = seen(original);
        for (int c = 0; c < 3; ++c) {
            plainError += std::abs(plain[c] - original[c]);
            correctedError += std::abs(corrected[c] - original[c]);
        }
    }
    EXPECT_LT(correctedError, plainError * 0.75) << "plain " << plainError << ", corrected " << correctedError;
}

// A scanner that answers the end of its image at the first read sent no
// line: the scan-chart page says so, with the reason, and stays.
TEST_F(EndToEnd, AChartScanOfNoLineIsToldAndKeepsThePage)
{
    COPIVA_RUN_AS_SCANNER_KIND("read-status-code \"SANE_STATUS_EOF\"\n");
    const std::string source = TwainSourceContaining("frontend-tester");
    ASSERT_FALSE(source.empty());
    WizardServices services = Services();
    std::vector<std::string> details;
    services.messageWithDetails = [&](QWidget*, const std::string& text, const std::string& why) {
        messages_.push_back(text);
        details.push_back(why);
    };
    OnlyTheSource(services, source);
    ProfileStore store;
    CTintoraApp app(store, services);
    ASSERT_NO_FATAL_FAILURE(GoToTheScanChartPage(app));
    CWizardSheet* sheet = app.Sheet();
    sheet->PressNext();
    EXPECT_EQ(sheet->GetActivePage()->TemplateId(), CScanChartPage::kTemplate);
    EXPECT_EQ(messages_,
              std::vector<std::string> { "Se ha producido un error al leer datos del escáner. Reinicie el "
                                         "escáner e inténtelo de nuevo." });
    EXPECT_EQ(details, std::vector<std::string> { "el escáner terminó el escaneo sin enviar ninguna línea" });
}

// SANE's test device sets SIGTERM back to its default in the reader thread
// it starts with each scan: after a chart scan through it, SIGTERM still
// ends the sheet through the program's end, not the process outright.
TEST_F(EndToEnd, ASigtermAfterAChartScanThroughABackendThatResetsItEndsTheSheet)
{
    COPIVA_RUN_AS_SCANNER_KIND("");
    const std::string source = TwainSourceContaining("frontend-tester");
    ASSERT_FALSE(source.empty());
    WizardServices services = Services();
    OnlyTheSource(services, source);
    ProfileStore store;
    CTintoraApp app(store, services);
    const WizardEndSignals endSignals(app);
    ASSERT_NO_FATAL_FAILURE(GoToTheScanChartPage(app));
    CWizardSheet* sheet = app.Sheet();
    // The test device's picture is no chart page: the page says so and stays.
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActivePage()->TemplateId(), CScanChartPage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u) << "the page was scanned";

    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    // A bounded wait: the end must come from the signal.
    bool guarded = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guarded = true;
        sheet->reject();
    });
    guard.start(20000);
    app.RunSheet();
    EXPECT_FALSE(guarded) << "the sheet did not end on SIGTERM";
    EXPECT_TRUE(app.Data().ending);
}
