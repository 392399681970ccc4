/*
 * Drives the wizard's pages without a printer, a scanner or anyone at the screen. Services gives
 * the program functions that record messages and answer from the fixture's members, read at the
 * time of the call, so a test can change them between two steps. The chart goes from PrintPaper
 * into printed_, by LayOnBed into paper_, and from there through CountedScanner into the wizard,
 * so those calls must come in that order before the Next that scans. CopierModes and CopierRecord
 * then read the stored files back from the copier's side.
 */
#pragma once

#include "ChartFixtures.h"
#include "DeleteModePage.h"
#include "FakeSpooler.h"
#include "ModePages.h"
#include "PrinterOptionsDialog.h"
#include "StartPages.h"
#include "TintoraApp.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/ScannerFileName.h"
#include "scanner/ScannerExceptions.h"

#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The wizard over a fake print queue, two listed scanners that can be open
// only one at a time (as a SANE device), recorded message boxes and a
// printed chart that the scanner sees page by page.
class WizardFixture : public ::testing::Test {
protected:
    static constexpr const char* kPrinter = "Oficina color";
    static constexpr const char* kDriver = "inkjet";
    static constexpr const char* kScannerA = "SANE: pnm:0";
    static constexpr const char* kScannerB = "SANE: test:1";

    // The program folder is redirected to the temporary one before store_ and app_ are built,
    // which keeps the tests' files out of a real installation.
    WizardFixture() : program_("COPIVA_PROGRAM_DIR", folder_.Path().c_str()), spoolerScope_(spooler_)
    {
        // Both resolutions are square pairs, and they are what the options dialog can offer for
        // this queue.
        spooler_.Add(kPrinter, kDriver, "usb://tinta").resolutions
            = std::vector<platform::ResolutionInfo> { { 360, 360 }, { 720, 720 } };
        spooler_.Add("Copiva PDF", "pdf", "file:");
        spooler_.defaultName = kPrinter;
        app_ = std::make_unique<CTintoraApp>(store_, Services());
        app_->CreateSheet();
        app_->AddPages();
        sheet_ = app_->Sheet();
    }

    WizardServices Services()
    {
        WizardServices services;
        services.message = [this](QWidget*, const std::string& text) { messages_.push_back(text); };
        services.messageWithDetails = [this](QWidget*, const std::string& text, const std::string& details) {
            messages_.push_back(text);
            details_.push_back(details);
        };
        services.askYesNo = [this](QWidget*, const std::string& question) {
            questions_.push_back(question);
            return answerYes_;
        };
        services.listPrinters = [this] {
            std::vector<PrinterInfo> printers;
            EnumeratePrinters(printers, spooler_);
            // Filtered at each listing, so a queue put into uninstalled_ during a test is gone the
            // next time the wizard asks.
            std::erase_if(printers, [this](const PrinterInfo& p) { return uninstalled_.count(p.name) > 0; });
            return printers;
        };
        services.defaultPrinterName = [this] { return spooler_.defaultName; };
        services.listScanners = [](auto) {
            return std::vector<DetectedScanner> {
                { DetectedScanner::TwainKind, kScannerA, "", "pnm:0", 0 },
                { DetectedScanner::TwainKind, kScannerB, "", "test:1", 1 },
            };
        };
        services.openScanner = [this](const DetectedScanner& entry, QObject*) -> std::unique_ptr<ScannerHandle> {
            // Checked before anything else: a page that opens a scanner while another handle is
            // still alive gets "device busy", even for the same source.
            if (*openDevices_ > 0) throw ScannerException("device busy");
            if (entry.twainProductName == refusedSource_) throw ScannerException("cannot open");
            // Counts successful opens only, as both refusals throw before this line.
            ++opened_;
            openedSources_.push_back(entry.twainProductName);
            return std::make_unique<ScannerHandle>(
                std::make_unique<CountedScanner>(openDevices_, paper_, scanFailure_));
        };
        services.runOptionsDialog = [this](PrinterOptionsDialog& dialog) {
            if (chooseOptions_) chooseOptions_(dialog);
            // True stands for OK and false for Cancel, so a dialog is accepted exactly when a test
            // has set chooseOptions_.
            return static_cast<bool>(chooseOptions_);
        };
        return services;
    }

    // A scanner over whichever sheet of paper lies on the bed now.
    class CountedScanner : public FunctionScanner {
    public:
        // A scan throws `failure` when it is not empty.
        CountedScanner(std::shared_ptr<int> open, std::shared_ptr<QImage> paper, std::shared_ptr<std::string> failure)
            : FunctionScanner(8 * 120, static_cast<int>(10.9 * 120), IntPair(120),
                              [paper, failure](int y, std::vector<Rgb>& line) {
                                  // Looked up for every line through the shared string, so a test
                                  // can make a scanner fail that is already open.
                                  if (!failure->empty()) throw ScannerException(*failure);
                                  for (int x = 0; x < static_cast<int>(line.size()); ++x) {
                                      // Takes the middle of a 120 dpi pixel, moves it 0.1 inch
                                      // into the sheet and finds the 300 dpi pixel there. For x =
                                      // 0 that is (0.1 + 0.5 / 120) * 300 = 31.25, so column 31;
                                      // for the last, x = 959, it is column 2428.
                                      const int px = static_cast<int>((0.1 + (x + 0.5) / 120.0) * 300.0);
                                      const int py = static_cast<int>((0.1 + (y + 0.5) / 120.0) * 300.0);
                                      // Beyond the sheet the bed reads as an even light grey. With
                                      // the empty image paper_ starts with, that is the whole
                                      // scan.
                                      line[static_cast<std::size_t>(x)] = px < paper->width() && py < paper->height()
                                          ? PixelOf(*paper, px, py)
                                          : Rgb { 250, 250, 250 };
                                  }
                              }),
              open_(std::move(open))
        {
            ++*open_;
        }
        // Only destroying the scanner frees the device for the next open, so a handle kept too
        // long shows up as a busy device.
        ~CountedScanner() override { --*open_; }

    private:
        std::shared_ptr<int> open_;
    };

    // The program ended and started again over the same folder.
    void RestartProgram() { RestartProgram(Services()); }
    // Taking the services as a parameter lets a test replace some of them before the new program
    // starts.
    void RestartProgram(WizardServices services)
    {
        // The old program goes first, because it was built on store_, which the next line
        // replaces. Messages, counters and the paper on the bed live in the fixture and outlast
        // the restart.
        app_.reset();
        store_ = ProfileStore {};
        app_ = std::make_unique<CTintoraApp>(store_, std::move(services));
        app_->CreateSheet();
        app_->AddPages();
        // The old sheet went with the old program, so the pointer has to be fetched again.
        sheet_ = app_->Sheet();
    }

    // The modes the copier lists for the fixture's printer with a TWAIN
    // source, as its device set-up page reads them.
    std::vector<std::string> CopierModes(const std::string& source = "pnm:0") const
    {
        const auto folder = FindPrinterFolder(kDriver);
        // An empty list stands for a missing folder as well as for files that can't be read.
        if (!folder) return {};
        PrinterCaps caps;
        if (!ReadPrinterCaps(*folder, caps) || !ReadModeNames(caps, ProductNameAsFileName(source))) return {};
        // Only the first GetMediaCount() entries are taken, not the whole of mediaNames.
        return std::vector<std::string>(caps.mediaNames.begin(), caps.mediaNames.begin() + caps.GetMediaCount());
    }
    // The profile record the copier's chain reads for the mode at `index`.
    std::optional<std::array<std::uint8_t, datatree::kProfileRecordSize>>
    CopierRecord(int index, const std::string& source = "pnm:0") const
    {
        const auto folder = FindPrinterFolder(kDriver);
        if (!folder) return std::nullopt;
        std::array<std::uint8_t, datatree::kProfileRecordSize> record {};
        // A failed read gives no value, so it can't be mistaken for a record of zeros.
        if (!ReadProfile(*folder, ProductNameAsFileName(source), index, record)) return std::nullopt;
        return record;
    }

    // Looked up at each call, so it finds the new program's page after a restart.
    template <typename Page> Page* PageOf() const { return app_->FindPage<Page>(); }
    CWizardPage* Active() const { return sheet_->GetActivePage(); }

    void Next() { sheet_->PressNext(); }
    void Back() { sheet_->PressBack(); }

    void ChooseAdd() { PageOf<CWelcomePage>()->AddChoice()->setChecked(true); }
    void ChooseDelete() { PageOf<CWelcomePage>()->DeleteChoice()->setChecked(true); }
    void ChooseScanner(const char* name)
    {
        QListWidget* list = PageOf<CScannerPage>()->List();
        // The scanner page must already list this name, since front() of an empty result is
        // undefined.
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).front());
    }
    void NameMode(const std::string& name) { PageOf<CModePage>()->NameEdit()->setText(QString::fromStdString(name)); }

    // The chart as a 300 dpi printer puts it on paper, for the scanner.
    void PrintPaper(const std::string& mode)
    {
        SimulatedPrinter device;
        PatchChart chart;
        chart.PrintChart(device, kPrinter, mode, PatchChart::TodayText());
        // Replaces the pages of any earlier chart; the sheet on the bed stays until LayOnBed is
        // called.
        printed_ = device.Pages();
    }
    // Writes into the shared image instead of replacing the pointer, so a scanner opened earlier
    // sees the new sheet too. Pages count from 0, and at() throws when PrintPaper has not run.
    void LayOnBed(int page) { *paper_ = printed_.at(static_cast<std::size_t>(page)); }

    // From the welcome page to the print-chart page of a new mode.
    void ToPrintChart(const std::string& name, const char* scanner = kScannerA)
    {
        ChooseAdd();
        Next();
        // The second Next accepts the printer page as it stands, with the choice it starts from.
        Next();
        ChooseScanner(scanner);
        Next();
        NameMode(name);
        // When the mode page refuses the name or the settings, the wizard stays there; callers
        // check the active page.
        Next();
    }

    // From the welcome page: a new mode, printed and scanned page by page.
    void AddMode(const std::string& name, const char* scanner = kScannerA)
    {
        ToPrintChart(name, scanner);
        Next();
        // Printed under the same name as the new mode, as a person would bring the sheets from the
        // printer.
        PrintPaper(name);
        LayOnBed(0);
        Next();
        LayOnBed(1);
        // The second page completes the chart, and the finish page follows if the mode could be
        // stored.
        Next();
    }

    std::filesystem::path Root() const { return folder_.Path() / "data" / "profiles"; }
    std::size_t FilesOnDisk() const
    {
        std::size_t count = 0;
        // Before anything is stored the folder may not exist, and the iterator below would throw.
        if (!std::filesystem::exists(folder_.Path() / "data")) return 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path() / "data"))
            count += entry.is_regular_file();
        return count;
    }

    // Members are built from here down and destroyed from the bottom up, so app_ ends before the
    // store, the spooler and the folder it works with.
    TempFolder folder_;
    ScopedEnvironment program_;
    FakeSpooler spooler_;
    platform::ScopedSpoolerForTesting spoolerScope_;
    ProfileStore store_;
    std::vector<std::string> messages_;
    // The detailed texts of the messages that have them.
    std::vector<std::string> details_;
    std::vector<std::string> questions_;
    // Queues the printer list leaves out, as if they were removed.
    std::set<std::string> uninstalled_;
    bool answerYes_ = true;
    // Shared with the scanners, which count themselves in and out.
    std::shared_ptr<int> openDevices_ = std::make_shared<int>(0);
    int opened_ = 0;
    std::vector<std::string> openedSources_;
    std::function<void(PrinterOptionsDialog&)> chooseOptions_;
    std::string refusedSource_;
    std::shared_ptr<QImage> paper_ = std::make_shared<QImage>();
    std::shared_ptr<std::string> scanFailure_ = std::make_shared<std::string>();
    std::vector<QImage> printed_;
    std::unique_ptr<CTintoraApp> app_;
    // Belongs to the program in app_ and is valid only as long as that one lives.
    CWizardSheet* sheet_ = nullptr;
};
