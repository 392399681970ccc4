/*
 * Checks the device page over a throwaway data tree: which printer, paper, scanner and media type
 * it shows, and what the printer and scan area objects hold after each choice. A test first builds
 * a `DataTree`, which points the program and Windows folders at temporary ones, writes modes or
 * capabilities into it, and then opens a `DevicePage`, which loads what is there. Choices go in
 * through clicks or `Choose`; results are read back from the page's controls and from the
 * `PrinterDevice` and `CScanArea` it shares with the test. The tree must exist before the page and
 * outlive it. Files changed later reach the page through `Refresh` or `ReadChosenModeAgain`.
 */
#include "CBitmapCombo.h"
#include "CDeviceSetupPanel.h"
#include "CRadioBitmap.h"
#include "PageTestSupport.h"
#include "PdfPrinterRecord.h"
#include "PrivateCupsServer.h"
#include "imaging/ColorChain.h"
#include "imaging/DataFolderReaders.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// One file name in two roles: the scanner's description under scanners and its profile records in
// the printer's folder. The scan area also reports it as the model name.
constexpr const char* kScannerFile = "FB2400.DAT";
constexpr const char* kScannerName = "Escáner FB 2400";

// Replaces a file that is already there, so a test can write the modes a second time. Binary mode
// keeps record bytes and line ends as given.
void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Profile record `mode`: every byte tells the mode it belongs to.
std::array<std::uint8_t, kProfileRecordSize> ProfileRecordOf(int mode)
{
    std::array<std::uint8_t, kProfileRecordSize> record {};
    // Mode 0 gives bytes 0 to 6, mode 2 gives 80 to 86. The ranges of different modes do not meet,
    // and up to mode 6 (240 to 246) the values fit in a byte, so a record read for the wrong mode
    // cannot compare equal.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(mode * 40 + i % 7);
    return record;
}

// A program folder whose data tree holds the PDF printer's folder and one
// scanner, with the PDF printer as the default printer.
class DataTree {
public:
    DataTree()
        : programEnvironment_("COPIVA_PROGRAM_DIR", program_.Path().c_str()),
          windowsEnvironment_("COPIVA_WINDOWS_DIR", windows_.Path().c_str())
    {
        // Both environment variables are set by the time the constructor's body runs, so the
        // default printer is written to the temporary Windows folder and not to the user's own.
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
        datatree::ScannerDescription scanner;
        scanner.name = kScannerName;
        scanner.sourceText = "KALDO   SCANNER FB 2400 v1.3";
        scanner.resolutions = { { 150, 150 }, { 300, 300 }, { 600, 600 } };
        scanner.width = 8.5;
        scanner.height = 11.7;
        WriteFile(program_.Path() / "data" / "scanners" / kScannerFile, datatree::WriteScannerFile(scanner));
    }
    fs::path PrinterFolder() const { return program_.Path() / "data" / "profiles" / "PDFWRT"; }

    // What the profile builder leaves for the scanner's modes: names,
    // printer settings at 150, 300, 600, ... dpi and profile records.
    void WriteModes(const std::vector<std::string>& names)
    {
        // An empty `names` still writes the whole set of files, with no modes in them. That is a
        // different case from never calling this, where the printer has no profile.
        WriteFile(PrinterFolder() / "caps.dat", datatree::WriteCapsFile(platform::kPdfPrinterDriver));
        WriteFile(PrinterFolder() / "FB2400.mod", datatree::WriteModeNames(names));
        std::string settings, profiles;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The shift stops at 2: modes 0, 1 and 2 get 150, 300 and 600 dpi, and mode 3 gets 600
            // again instead of 1200.
            const std::vector<std::uint8_t> printerRecord = PdfRecordAt(150 << std::min<std::size_t>(i, 2));
            settings.append(printerRecord.begin(), printerRecord.end());
            const auto record = ProfileRecordOf(static_cast<int>(i));
            // Growing the string fills any gap before the record with zero bytes, so the record
            // starts at the offset the file format gives for this mode.
            profiles.resize(datatree::ProfileRecordOffset(static_cast<int>(i)));
            profiles.append(reinterpret_cast<const char*>(record.data()), record.size());
        }
        WriteFile(PrinterFolder() / "FB2400.dm", settings);
        WriteFile(PrinterFolder() / kScannerFile, profiles);
    }

    // An installation's capability file with its own media names.
    void WriteVersion1Caps(int defaultMedia)
    {
        // Eight media names, two more than the page has buttons, with a zero-based default. No
        // mode names are written beside it, so the media list has to come from this file.
        std::string caps = std::string(platform::kPdfPrinterDriver) + "\r\n1\r\n1\r\n0\r\n";
        for (int i = 0; i < 16; ++i) caps += "0\r\n";
        caps += "8\r\n" + std::to_string(defaultMedia) + "\r\n";
        for (int i = 0; i < 8; ++i) caps += "Papel " + std::to_string(i) + "\r\n";
        WriteFile(PrinterFolder() / "caps.dat", caps);
    }

private:
    // The folders are declared before the variables that point at them: members are built in this
    // order and destroyed in reverse, so the paths exist when the variables are set and the
    // variables go before the folders do.
    TempFolder program_;
    TempFolder windows_;
    ScopedEnvironment programEnvironment_;
    ScopedEnvironment windowsEnvironment_;
};

DeviceSetupServices TwoScanners()
{
    // Starts from the installed services and replaces the scanner search alone, so the printers
    // listed are the real ones while the scanners do not depend on the machine. The second scanner
    // has no description file in the tree.
    DeviceSetupServices services = DeviceSetupServices::Installed();
    services.buildScannerList = [] {
        return std::vector<DetectedScanner> {
            { kScannerName, kScannerFile, "", -1 },
            { "Escáner sin perfil", "OTHER.DAT", "Fuente TWAIN", -4 },
        };
    };
    return services;
}

struct DevicePage {
    PrinterDevice printer;
    CScanArea scanArea;
    FormBackgroundHost host;
    // Declared last so that it is destroyed first, while the printer, scan area and host whose
    // addresses it was given still exist.
    CDeviceSetupPanel page;

    explicit DevicePage(DeviceSetupServices services = TwoScanners())
        : page(&scanArea, &printer, &host, std::move(services))
    {
        // An ASSERT cannot be used in a constructor, because it returns from the function; a
        // failure here is recorded and the test goes on.
        EXPECT_TRUE(page.Create());
        host.Place(page);
        host.ShowAndWait();
    }
    int Media() const
    {
        MediaType media(0);
        printer.GetMediaType(media);
        return media.Get();
    }
    // The index of the checked button, -1 when none is, and 99 when more than one is. With buttons
    // 1 and 3 checked, the first sets 1 and the next turns it into 99, which no test expects, so a
    // broken radio group shows up.
    int CheckedButton() const
    {
        int checked = -1;
        for (int i = 0; i < 6; ++i)
            if (page.MediaButton(i)->GetCheck()) checked = checked < 0 ? i : 99;
        return checked;
    }
    // Sets the entry and then emits the signal by hand, so the page handles the choice even when
    // that entry was already the current one. Callers process events afterwards where the page may
    // finish the change later.
    void Choose(CBitmapCombo* list, int entry)
    {
        list->SetCurSel(entry);
        emit list->selChange();
    }
};

TEST(DeviceSetupPanel, ListsTheRealPrintersAndTheDetectedScanners)
{
    DataTree tree;
    DevicePage f;
    QString text;
    f.page.PrinterList()->GetLBText(f.page.PrinterList()->GetCurSel(), text);
    EXPECT_EQ(text.toStdString(), platform::kPdfPrinterName);
    EXPECT_EQ(f.page.PrinterList()->Face().GetCaption().toStdString(), platform::kPdfPrinterName);
    // A new tree remembers no scanner, so the first one listed is taken.
    EXPECT_EQ(f.scanArea.GetModelName(), kScannerFile);
    EXPECT_EQ(f.scanArea.GetScannerId(), -1);
    EXPECT_GT(f.page.PaperList()->GetCount(), 0);
}

TEST(DeviceSetupPanel, LayoutForZeroToSixMediaTypes)
{
    for (int n = 0; n <= 6; ++n) {
        DataTree tree;
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back("Modo " + std::to_string(i + 1));
        tree.WriteModes(names);
        DevicePage f;
        // Holds for n = 0 too: a profile without modes still counts as support, so the resolution
        // list stays hidden although no button takes its place.
        ASSERT_TRUE(f.printer.IsSupported()) << n;
        EXPECT_FALSE(f.page.ResolutionList()->isVisible()) << n;
        EXPECT_FALSE(f.page.ResolutionLabel()->isVisible()) << n;
        EXPECT_TRUE(f.page.MediaLabel()->isVisible()) << n;
        EXPECT_EQ(f.page.MediaLabel()->y(), f.page.ResolutionLabel()->y() + 2) << n;
        for (int i = 0; i < 6; ++i) {
            CRadioBitmap* button = f.page.MediaButton(i);
            EXPECT_EQ(button->isVisible(), i < n) << n << " types, button " << i;
            if (i >= n) continue;
            EXPECT_EQ(button->text().toStdString(), names[i]);
            // Button 0 sits 12 pixels below the label and button 5 sits 102 below it (12 + 18 *
            // 5); the next check makes sure that the last one still ends within the page.
            EXPECT_EQ(button->y(), f.page.MediaLabel()->y() + 12 + 18 * i);
            EXPECT_LE(button->geometry().bottom(), f.page.height());
        }
    }

    // Without a profile the printer is driven by its resolution.
    DataTree tree;
    DevicePage plain;
    EXPECT_FALSE(plain.printer.IsSupported());
    EXPECT_TRUE(plain.page.ResolutionList()->isVisible());
    EXPECT_FALSE(plain.page.MediaLabel()->isVisible());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(plain.page.MediaButton(i)->isVisible());
}

TEST(DeviceSetupPanel, ChosenMediaTypeIsWhatTheNextCopyReads)
{
    DataTree tree;
    tree.WriteModes({ "Papel normal", "Papel satinado", "Papel foto" });
    CopySettings settings;
    DevicePage f;
    ASSERT_TRUE(f.page.MediaButton(2)->isVisible());
    EXPECT_EQ(f.CheckedButton(), 0);

    // The click goes to the button itself, so the whole path from the mouse to the printer's media
    // type is covered, not just the setter.
    QTest::mouseClick(f.page.MediaButton(2), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(f.Media(), 2);
    EXPECT_EQ(f.printer.GetLogPixelsX(), 600); // the mode's stored printer settings

    // The copy's colour chain, as the print sink builds it, over the data tree.
    std::vector<int> modesRead;
    std::array<std::uint8_t, kProfileRecordSize> read {};
    // Wraps the real reader to note which modes are asked for and to keep the bytes delivered,
    // since the finished chain does not show which record it was built from.
    const ProfileRecordReader reader = [&](std::string_view folder, std::string_view model, int mode,
                                           std::span<std::uint8_t, kProfileRecordSize> out) {
        modesRead.push_back(mode);
        const bool found = bool(ReadProfile(folder, model, mode, out));
        std::copy(out.begin(), out.end(), read.begin());
        return found;
    };
    MediaType media(0);
    f.printer.GetMediaType(media);
    const auto chain = BuildCopyColorChain(settings, f.printer.GetProfileFolder(), f.scanArea.GetModelName(),
                                           media.Get(), f.printer.UseLutTransform(), reader);
    ASSERT_NE(chain, nullptr);
    // One read, of the chosen mode: a chain that tried the default mode first would leave { 0, 2 }
    // here.
    ASSERT_EQ(modesRead, std::vector<int> { 2 });
    EXPECT_EQ(read, ProfileRecordOf(2));

    // Other changes show the media type in use; RESET brings the default back.
    f.page.UpdateControls();
    EXPECT_EQ(f.CheckedButton(), 2);
    f.page.Refresh();
    EXPECT_EQ(f.Media(), 0);
    EXPECT_EQ(f.CheckedButton(), 0);
    // The stored settings of mode 0 come back together with its button, so the 600 dpi of mode 2
    // does not linger.
    EXPECT_EQ(f.printer.GetLogPixelsX(), 150);

    // Closing the printer list without a choice selects the same printer
    // again, back at its default media type.
    QTest::mouseClick(f.page.MediaButton(1), Qt::LeftButton, {}, QPoint(8, 10));
    ASSERT_EQ(f.Media(), 1);
    f.Choose(f.page.PrinterList(), f.page.PrinterList()->GetCurSel());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.printer.GetDeviceName(), platform::kPdfPrinterName);
    EXPECT_EQ(f.Media(), 0);
    EXPECT_EQ(f.CheckedButton(), 0);
}

// The profile builder changes the modes while the copier is open: RESET
// reads them again and the buttons show what it read; a copy that finds the
// chosen mode gone has the buttons show the list it read.
TEST(DeviceSetupPanel, TheModesTheBuilderChangedShowAfterResetAndAfterACopy)
{
    DataTree tree;
    tree.WriteModes({ "Papel A", "Papel B", "Papel C" });
    DevicePage f;
    const auto shown = [&f] {
        std::vector<std::string> labels;
        for (int i = 0; i < 6; ++i)
            if (f.page.MediaButton(i)->isVisible()) labels.push_back(f.page.MediaButton(i)->text().toStdString());
        return labels;
    };
    ASSERT_EQ(shown(), (std::vector<std::string> { "Papel A", "Papel B", "Papel C" }));

    tree.WriteModes({ "Papel B", "Papel C", "Papel D", "Papel E" });
    f.page.Refresh();
    EXPECT_EQ(shown(), (std::vector<std::string> { "Papel B", "Papel C", "Papel D", "Papel E" }));
    EXPECT_EQ(f.CheckedButton(), 0);

    // Button 2 is "Papel D" in the list just read. The next write leaves two modes, so index 2 no
    // longer exists and the name returned below is that of the lost mode.
    QTest::mouseClick(f.page.MediaButton(2), Qt::LeftButton, {}, QPoint(8, 10));
    tree.WriteModes({ "Papel B", "Papel C" });
    EXPECT_EQ(f.printer.ReadChosenModeAgain(), std::optional<std::string>("Papel D"));
    // The buttons are looked at after pending events have run, as the page may follow the
    // printer's new list through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), (std::vector<std::string> { "Papel B", "Papel C" }));
    EXPECT_EQ(f.CheckedButton(), 0);
}

TEST(DeviceSetupPanel, DefaultMediaTypeBeyondTheSixButtonsChecksNone)
{
    // 5 is the last media type with a button; 6 and 7 have none. The printer must keep such a
    // default, and no button may be checked in its place.
    for (const int defaultMedia : { 5, 6, 7 }) {
        DataTree tree;
        tree.WriteVersion1Caps(defaultMedia);
        DevicePage f;
        // Asked of the class and not of an object: the count belongs to the list that the page
        // just loaded.
        ASSERT_EQ(MediaType::GetCount(), 8);
        EXPECT_EQ(f.Media(), defaultMedia);
        EXPECT_EQ(f.CheckedButton(), defaultMedia < 6 ? defaultMedia : -1) << defaultMedia;
        f.page.Refresh();
        EXPECT_EQ(f.CheckedButton(), defaultMedia < 6 ? defaultMedia : -1) << defaultMedia;
    }
}

TEST(DeviceSetupPanel, RemembersTheChosenScanner)
{
    DataTree tree;
    {
        // This page is gone before the next one opens, so the choice can pass between them only
        // through the settings in the tree. What is stored is the display name, not the file name
        // or the id.
        DevicePage f;
        f.Choose(f.page.ScannerList(), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.scanArea.GetModelName(), "OTHER.DAT");
        EXPECT_EQ(f.scanArea.GetScannerId(), -4);
        EXPECT_EQ(f.scanArea.GetTwainSourceName(), "Fuente TWAIN");
        EXPECT_EQ(platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", "tovrin40.ini"),
                  "Escáner sin perfil");
    }
    DevicePage again;
    EXPECT_EQ(again.page.ScannerList()->GetCurSel(), 1);
    EXPECT_EQ(again.scanArea.GetModelName(), "OTHER.DAT");
}

TEST(DeviceSetupPanel, NoSelectionChangesNothing)
{
    DataTree tree;
    tree.WriteModes({ "Papel normal" });
    // No printer listed: a scanner change keeps the printer and its folder.
    DeviceSetupServices noPrinters = TwoScanners();
    noPrinters.listPrinters = [] { return std::vector<std::string> {}; };
    DevicePage f(noPrinters);
    const std::string folder = f.printer.GetProfileFolder();
    ASSERT_FALSE(folder.empty());
    // With an empty printer list there is no current printer entry. The scanner change must not
    // take that for a choice and clear the printer or its profile folder.
    f.Choose(f.page.ScannerList(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.printer.GetDeviceName(), platform::kPdfPrinterName);
    EXPECT_EQ(f.printer.GetProfileFolder(), folder);

    // The printer takes the paper its list shows.
    const int shown = f.page.PaperList()->GetCurSel();
    PaperIndex paper;
    f.printer.GetPaper(paper);
    // The item data of a paper entry is the printer's paper index, which need not equal the
    // entry's position in the list.
    EXPECT_EQ(static_cast<quintptr>(paper.Get()), f.page.PaperList()->GetItemData(shown));

    // A stale paper index after the entries went: paper and zoom stay.
    const unsigned zoom = f.scanArea.GetZoom();
    // Deletes the first entry until the list reports a negative result, which means that nothing
    // was left to delete. The signal that follows then arrives with no entry behind it.
    while (f.page.PaperList()->DeleteString(0) >= 0) { }
    emit f.page.PaperList()->selChange();
    PaperIndex after;
    f.printer.GetPaper(after);
    EXPECT_EQ(after, paper);
    EXPECT_EQ(f.scanArea.GetZoom(), zoom);

    // The empty-scanner entry has no scanner behind it.
    DeviceSetupServices noScanners = DeviceSetupServices::Installed();
    noScanners.buildScannerList = [] { return std::vector<DetectedScanner> {}; };
    DevicePage none(noScanners);
    QString text;
    none.page.ScannerList()->GetLBText(0, text);
    EXPECT_EQ(text.toStdString(), "[No se ha encontrado ninguno]");
    // Entry 0 is the placeholder text here, so choosing it must leave the model as it was.
    const std::string model = none.scanArea.GetModelName();
    none.Choose(none.page.ScannerList(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(none.scanArea.GetModelName(), model);
}

TEST(DeviceSetupPanel, EnterAndEscDoNothing)
{
    DataTree tree;
    DevicePage f;
    QSignalSpy closes(&f.page, &CDeviceSetupPanel::closeRequested);
    QSignalSpy invalidations(&f.page, &CDeviceSetupPanel::previewInvalidated);
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) QTest::keyClick(&f.page, key);
    EXPECT_TRUE(f.page.isVisible());
    // Neither key may invalidate the preview. Alt+Q is sent afterwards to show that keys do reach
    // the page, so the silence before it means something.
    EXPECT_EQ(invalidations.count(), 0);
    QTest::keyClick(&f.page, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(closes.count(), 1);
}

TEST(DeviceSetupPanel, Screenshots)
{
    {
        DataTree tree;
        tree.WriteModes({ "Papel normal", "Papel satinado", "Papel foto brillante" });
        DevicePage f;
        QTest::mouseClick(f.page.MediaButton(1), Qt::LeftButton, {}, QPoint(8, 10));
        QCoreApplication::processEvents();
        // Checks that the picture was written, not what it looks like.
        EXPECT_TRUE(fs::exists(f.host.WriteScreenshot("device-page-media")));
    }
    DataTree tree;
    DevicePage f;
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(f.host.WriteScreenshot("device-page-resolution")));
}

}

// Over a print server: the page starts on the queue's own paper; on a later
// start, with the queue gone, it shows the printer that took its place, with
// that printer's paper and a page that copies fit on.
TEST(DeviceSetupPanel, AQueuesOwnPaperAndThePrinterThatTakesAGoneQueuesPlace)
{
    DataTree tree;
    TempFolder work;
    PrivateCupsServer server(work.Path() / "cups");
    ScopedEnvironment serverAddress("CUPS_SERVER", nullptr);
    if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << "no private print server here: " << why;
    constexpr const char* kQueue = "copiva_a4";
    ASSERT_TRUE(server.AddQueue(kQueue));
    // Name, driver and port separated by commas, as in the tree's own entry. This replaces the PDF
    // printer as the default before the page opens.
    platform::WriteProfileString("windows", "device",
                                 std::string(kQueue) + ",winspool,file://" + server.OutputOf(kQueue).string());
    const auto shown = [](CBitmapCombo* list) { return list->Face().GetCaption().toStdString(); };
    {
        DevicePage f;
        EXPECT_EQ(shown(f.page.PrinterList()), kQueue);
        EXPECT_EQ(shown(f.page.PaperList()), "A4");
        PaperIndex paper;
        f.printer.GetPaper(paper);
        EXPECT_EQ(paper.GetName(), "A4");
        // A4 is about 11.7 inches high and Letter 11, so a Letter page cannot pass even without
        // margins.
        EXPECT_GT(f.printer.GetMaxImageHeight(), 11.0) << "the A4 page, taller than Letter";
        QCoreApplication::processEvents();
        EXPECT_TRUE(fs::exists(f.host.WriteScreenshot("device-page-a4-queue")));
    }
    // The queue goes while the profile still names it as the default printer, which is what the
    // second page finds when it starts.
    ASSERT_TRUE(server.RemoveQueue(kQueue));
    {
        DevicePage f;
        EXPECT_EQ(shown(f.page.PrinterList()), platform::kPdfPrinterName);
        EXPECT_EQ(shown(f.page.PaperList()), "Letter");
        // Letter is 8.5 inches wide, so this leaves an inch for the printer's margins.
        EXPECT_GT(f.printer.GetMaxImageWidth(), 7.5) << "not the 0.01 inch of a printer that is not there";
        EXPECT_GT(f.printer.GetLogPixelsX(), 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(fs::exists(f.host.WriteScreenshot("device-page-queue-gone")));
    }
    // libcups keeps the server address in the process; null brings back the default, so later
    // tests do not ask the private server.
    cupsSetServer(nullptr);
}

// SANE devices arrive after the page is up: the remembered scanner is taken
// from the late list, a choice the user made meanwhile is kept, and a list
// that arrives while a job runs (form disabled) waits until the job ends.
TEST(DeviceSetupPanel, ALateScannerListSelectsTheRememberedScannerOnceTheFormIsFree)
{
    DataTree tree;
    const DetectedScanner builtIn { kScannerName, kScannerFile, "", -1 };
    const DetectedScanner late { "Escáner sin perfil", "OTHER.DAT", "Fuente TWAIN", -4 };
    // The remembered scanner is missing from the first list, so the page has to start on another
    // one without forgetting this name.
    platform::WritePrivateProfileString("Scanner", "Selected Scanner", late.displayName, "tovrin40.ini");

    DeviceSetupServices::ScannersListed deliver;
    DeviceSetupServices services = TwoScanners();
    // Without the direct listing the page has to use the start function, which returns a first
    // list at once and hands over a callback. The test keeps the callback and so decides when the
    // late list arrives.
    services.buildScannerList = nullptr;
    services.startScannerList = [&](DeviceSetupServices::ScannersListed listed) {
        deliver = std::move(listed);
        return std::vector { builtIn };
    };
    DevicePage f(services);
    ASSERT_TRUE(deliver);
    EXPECT_EQ(f.page.ScannerList()->GetCount(), 1);
    EXPECT_EQ(f.scanArea.GetModelName(), kScannerFile) << "the built-in source at once";

    // Stands for a running job: disabling a Qt parent widget disables its children too.
    f.host.setEnabled(false);
    deliver({ builtIn, late });
    EXPECT_EQ(f.scanArea.GetModelName(), kScannerFile) << "nothing changes under a running job";
    // The waiting list is taken within this call. Qt reports the enabled change directly, and no
    // events are processed before the checks.
    f.host.setEnabled(true);
    EXPECT_EQ(f.page.ScannerList()->GetCount(), 2);
    EXPECT_EQ(f.page.ScannerList()->GetCurSel(), 1);
    EXPECT_EQ(f.scanArea.GetModelName(), "OTHER.DAT");
    EXPECT_EQ(f.scanArea.GetTwainSourceName(), "Fuente TWAIN");

    // The user goes back to the first scanner; a later list keeps that choice.
    f.Choose(f.page.ScannerList(), 0);
    // The same list as before, so the selection would move to entry 1 again if the page went by
    // the scanner remembered at the start rather than by the user's last choice.
    deliver({ builtIn, late });
    EXPECT_EQ(f.page.ScannerList()->GetCurSel(), 0);
    EXPECT_EQ(f.scanArea.GetModelName(), kScannerFile);
}
