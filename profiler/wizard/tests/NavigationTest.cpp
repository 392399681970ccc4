// The wizard's moves from page to page, driven as a person drives them.
#include "WizardFixture.h"

#include "platform/WinHelp.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

namespace {

using Nav = WizardFixture;

// A missing page gives 0, so a test fails on a comparison instead of crashing on a null pointer.
int Template(CWizardPage* page) { return page ? page->TemplateId() : 0; }

}

// One row per press: the page it leaves the sheet on and the buttons offered.
TEST_F(Nav, AddBranchVisitsThePagesInOrderAndBackRetraces)
{
    struct Step {
        const char* press;
        int page;
    };
    // The walk turns back at several depths, so a page is entered both from the front and from
    // behind. The "name" row expects the page it is already on, because typing does not move the
    // sheet; without it the next press would be refused for want of a mode name.
    const Step steps[] = {
        { "next", CPrinterPage::kTemplate },    { "next", CScannerPage::kTemplate },
        { "back", CPrinterPage::kTemplate },    { "back", CWelcomePage::kTemplate },
        { "next", CPrinterPage::kTemplate },    { "next", CScannerPage::kTemplate },
        { "next", CModePage::kTemplate },       { "back", CScannerPage::kTemplate },
        { "next", CModePage::kTemplate },       { "name", CModePage::kTemplate },
        { "next", CPrintChartPage::kTemplate }, { "back", CModePage::kTemplate },
        { "next", CPrintChartPage::kTemplate }, { "next", CScanChartPage::kTemplate },
        { "back", CPrintChartPage::kTemplate }, { "next", CScanChartPage::kTemplate },
    };
    ChooseAdd();
    for (const Step& step : steps) {
        const std::string press = step.press;
        if (press == "next") Next();
        if (press == "back") Back();
        if (press == "name") NameMode("720ppp Papel Normal");
        EXPECT_EQ(Template(Active()), step.page) << "after " << press;
    }
    // The streamed text is evaluated only when the check fails, which means there is a message, so
    // front() is not called on an empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(Nav, WelcomeOffersOnlyNextAndDeleteLeadsToTheTree)
{
    // The whole button mask is compared, so a Back or Finish offered by mistake fails as well as a
    // missing Next.
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_NEXT);
    EXPECT_EQ(Template(Active()), CWelcomePage::kTemplate);
    ChooseDelete();
    Next();
    EXPECT_EQ(Template(Active()), CDeleteModePage::kTemplate);
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    Next(); // nothing selected: stays, asks nothing
    EXPECT_EQ(Template(Active()), CDeleteModePage::kTemplate);
    EXPECT_TRUE(questions_.empty());
    Back();
    EXPECT_EQ(Template(Active()), CWelcomePage::kTemplate);
    // The delete page had added Back, so this shows that the buttons are set again when a page is
    // returned to, not just on the first visit.
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_NEXT);
}

TEST_F(Nav, ScanChartStaysForTheSecondPageAndBackReturnsToTheFirst)
{
    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kScannerA);
    Next();
    NameMode("Normal");
    Next();
    Next();
    PrintPaper("Normal");
    LayOnBed(0);
    Next();
    ASSERT_EQ(Template(Active()), CScanChartPage::kTemplate);
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 1);
    EXPECT_TRUE(PageOf<CScanChartPage>()->Request()->text().contains("página 2"));
    // The first Back stays on the same template and only takes ChartPage from 1 to 0; the second
    // one leaves for the print page.
    Back();
    EXPECT_EQ(Template(Active()), CScanChartPage::kTemplate);
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 0);
    Back();
    EXPECT_EQ(Template(Active()), CPrintChartPage::kTemplate);
    // A scan of page 1 alone is kept in memory; files appear only once page 2 has been read too.
    EXPECT_EQ(FilesOnDisk(), 0u);
}

TEST_F(Nav, AddStoresTheModeAndContinueStartsASecondPass)
{
    AddMode("Normal");
    ASSERT_EQ(Template(Active()), CFinishPage::kTemplate) << (messages_.empty() ? "" : messages_.back());
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_NEXT | PSWIZB_FINISH);
    EXPECT_GT(FilesOnDisk(), 0u);

    // Choosing to continue takes Finish away, so the next press can only lead to another pass.
    PageOf<CFinishPage>()->ContinueChoice()->click();
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_NEXT);
    Next();
    EXPECT_EQ(Template(Active()), CWelcomePage::kTemplate);
    EXPECT_EQ(sheet_->WizardButtons(), PSWIZB_NEXT);

    // The same name for the same pair is refused; a second name is stored,
    // and its scan starts at chart page 1 again.
    ChooseAdd();
    Next();
    Next();
    // The scanner has to be the same as in the first pass, because a name is refused only within
    // its own printer and scanner pair.
    ChooseScanner(kScannerA);
    Next();
    NameMode("Normal");
    Next();
    // The duplicate is caught on leaving the mode page, before any paper is spent on a chart.
    ASSERT_EQ(Template(Active()), CModePage::kTemplate);
    EXPECT_EQ(messages_.back(), "Ya existe un nombre de mod Normal. Por favor, entre otro nombre de modo.");
    NameMode("Borrador");
    Next();
    ASSERT_EQ(Template(Active()), CPrintChartPage::kTemplate) << messages_.back();
    Next();
    ASSERT_EQ(Template(Active()), CScanChartPage::kTemplate) << messages_.back();
    // The first pass left the counter on the second chart page, so the new pass has to set it
    // back.
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 0);
    PrintPaper("Borrador");
    LayOnBed(0);
    Next();
    LayOnBed(1);
    Next();
    ASSERT_EQ(Template(Active()), CFinishPage::kTemplate) << messages_.back();
    EXPECT_EQ(CopierModes(), (std::vector<std::string> { "Normal", "Borrador" }));
}

// Further modes of one printer, in the same run and after the program was
// started again: each is printed on the chosen queue, stored, and listed by
// the copier with its own record.
TEST_F(Nav, ThreeModesOfOnePrinterInOneRunAndAcrossRuns)
{
    const std::string names[] = { "Normal", "Borrador", "Foto" };
    std::vector<Profile::Record> built;
    // Run 0 adds three modes without leaving the program; run 1 adds three more with a restart
    // after each. The six records land in built at run * 3 + i.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "one run" : "across runs");
        for (int i = 0; i < 3; ++i) {
            // The suffix keeps the second run's names apart from those already stored for the
            // pair, which would be refused.
            const std::string name = names[i] + (run == 0 ? "" : " 2");
            AddMode(name);
            ASSERT_EQ(Template(Active()), CFinishPage::kTemplate)
                << name << ": " << (messages_.empty() ? "" : messages_.back());
            ASSERT_TRUE(messages_.empty()) << messages_.back();
            // The chart named the queue the person chose, not the folder's
            // driver text.
            const std::string label = app_->Data().mode->chart.Label();
            // rfind with position 0 looks only at the start of the text, so this is a prefix check
            // and whatever follows the mode's name in the label is left open.
            EXPECT_EQ(label.rfind(std::string("Impresora: ") + kPrinter + ", Modo: " + name, 0), 0u) << label;
            // The record is copied out here, before a restart or a new pass replaces the mode
            // being worked on.
            built.push_back(*app_->Data().mode->chart.GetRecord());
            // In run 0 this continues after the first two modes; the third is followed by the
            // restart below the inner loop. In run 1 the program restarts after each mode, the
            // last included.
            if (run == 1 || i < 2) {
                if (run == 1) {
                    RestartProgram();
                } else {
                    PageOf<CFinishPage>()->ContinueChoice()->click();
                    Next();
                }
            }
        }
        if (run == 0) RestartProgram();
    }
    const std::vector<std::string> listed = CopierModes();
    ASSERT_EQ(listed.size(), 6u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The copier lists modes in the order they were stored: i = 4 gives names[1] and the
        // suffix, "Borrador 2".
        EXPECT_EQ(listed[i], names[i % 3] + (i < 3 ? "" : " 2"));
        // The position in the list is also the number the record is read by, so a later mode that
        // displaced an earlier record would show up here.
        const auto record = CopierRecord(static_cast<int>(i));
        ASSERT_TRUE(record) << i;
        EXPECT_TRUE(std::equal(record->begin(), record->end(), built[i].begin())) << listed[i];
    }
    // One folder for the printer, named by its driver text in caps.dat.
    std::size_t folders = 0;
    // is_directory counts as 1 or 0, so plain files beside the printer's folder are left out.
    for (const auto& entry : std::filesystem::directory_iterator(Root())) folders += entry.is_directory();
    EXPECT_EQ(folders, 1u);
}

TEST_F(Nav, TheDeleteTreeNamesAStoredPrinterByItsQueue)
{
    AddMode("Normal");
    ASSERT_EQ(Template(Active()), CFinishPage::kTemplate);
    // After a restart the tree can rely only on what was stored, not on the printer chosen in the
    // pass before.
    RestartProgram();
    ChooseDelete();
    Next();
    CModeTree* tree = PageOf<CDeleteModePage>()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), kPrinter);
    // A folder whose printer is no longer installed keeps its driver text.
    uninstalled_.insert(kPrinter);
    RestartProgram();
    ChooseDelete();
    Next();
    // The tree has to be fetched again: the earlier pointer belongs to the program that was just
    // replaced.
    tree = PageOf<CDeleteModePage>()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), kDriver);
}

TEST_F(Nav, DeleteAfterAnAddPassDeletesTheStoredFiles)
{
    AddMode("Normal");
    ASSERT_EQ(Template(Active()), CFinishPage::kTemplate);
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    ChooseDelete();
    Next();
    CModeTree* tree = PageOf<CDeleteModePage>()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* printer = tree->topLevelItem(0);
    ASSERT_EQ(printer->childCount(), 1);
    ASSERT_EQ(printer->child(0)->childCount(), 1);

    answerYes_ = false;
    // Selecting the top item asks for the whole printer, with its scanners and modes, and not for
    // one mode.
    tree->setCurrentItem(printer);
    Next();
    EXPECT_EQ(Template(Active()), CDeleteModePage::kTemplate);
    EXPECT_EQ(questions_.back(),
              "¿Borrar todos los escáneres y modos para la impresora " + printer->text(0).toStdString() + "?");
    // Taken after the refused question, so it also shows that answering no left files in place.
    const std::size_t stored = FilesOnDisk();
    EXPECT_GT(stored, 0u);

    answerYes_ = true;
    // The printer is still selected after the refusal, so pressing again puts the same question.
    Next();
    EXPECT_EQ(Template(Active()), CFinishPage::kTemplate);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // Both a removed folder and an empty one are accepted. The order matters, since is_empty
    // throws on a path that does not exist.
    EXPECT_FALSE(std::filesystem::exists(Root()) && !std::filesystem::is_empty(Root()));
    EXPECT_LT(FilesOnDisk(), stored);
}

TEST_F(Nav, CancelOnAnyPageWritesNothing)
{
    // From 0 to 5 presses, the sheet is cancelled on the welcome, printer, scanner, mode, print
    // and scan pages in turn. With 5 the chart has already been printed but not yet scanned.
    const int pressesBeforeCancel[] = { 0, 1, 2, 3, 4, 5 };
    for (int presses : pressesBeforeCancel) {
        // A cancelled sheet is finished, so each round builds a new program on the same store.
        app_ = std::make_unique<CTintoraApp>(store_, Services());
        app_->CreateSheet();
        app_->AddPages();
        // The helpers must drive the new sheet, so this has to follow the replacement of the
        // program and come before the first choice.
        sheet_ = app_->Sheet();
        ChooseAdd();
        for (int i = 0; i < presses; ++i) {
            // An empty name would hold the sheet on the mode page, and the later rounds would not
            // reach the chart.
            if (Template(Active()) == CModePage::kTemplate) NameMode("Normal");
            Next();
        }
        sheet_->PressCancel();
        EXPECT_EQ(sheet_->result(), QDialog::Rejected);
        EXPECT_EQ(FilesOnDisk(), 0u) << "cancelled after " << presses << " presses";
    }
}

// A SANE device opens once at a time: going back and forward again on the
// same scanner keeps the open handle, and another scanner is opened only
// after the first is let go.
TEST_F(Nav, BackAndNextOnTheSameScannerReusesItsHandle)
{
    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kScannerA);
    Next();
    Back();
    Next();
    EXPECT_EQ(Template(Active()), CModePage::kTemplate);
    EXPECT_EQ(opened_, 1);
    Back();
    ChooseScanner(kScannerB);
    Next();
    EXPECT_EQ(Template(Active()), CModePage::kTemplate);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // Two entries for three visits to the scanner page's Next: the repeated choice of the first
    // scanner opened nothing.
    EXPECT_EQ(openedSources_, (std::vector<std::string> { "pnm:0", "test:1" }));
    EXPECT_EQ(app_->Data().scanner->GetSourceName(), "test:1");
}

TEST_F(Nav, AScannerThatCannotOpenKeepsThePageAndAnotherThenWorks)
{
    // This is the source behind the first scanner, so only that one refuses to open.
    refusedSource_ = "pnm:0";
    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kScannerA);
    Next();
    EXPECT_EQ(Template(Active()), CScannerPage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u);
    // The refusal must leave nothing behind that would stop the other scanner from opening.
    ChooseScanner(kScannerB);
    Next();
    EXPECT_EQ(Template(Active()), CModePage::kTemplate);
}

TEST_F(Nav, PagesRefuseMissingChoices)
{
    ChooseAdd();
    Next();
    PageOf<CPrinterPage>()->List()->clearSelection();
    // The printer page has a name field beside its list, and both are emptied so that no printer
    // is left to go on with.
    PageOf<CPrinterPage>()->NameEdit()->clear();
    Next();
    EXPECT_EQ(Template(Active()), CPrinterPage::kTemplate);
    EXPECT_EQ(messages_.back(), "Por favor, seleccione una impresora.");
    PageOf<CPrinterPage>()->List()->setCurrentRow(0);
    Next();
    PageOf<CScannerPage>()->List()->clearSelection();
    Next();
    EXPECT_EQ(messages_.back(), "Por favor, seleccione un escáner.");
    ChooseScanner(kScannerA);
    Next();
    // The first press reaches the mode page; this one tries to leave it with the name still empty.
    Next();
    EXPECT_EQ(Template(Active()), CModePage::kTemplate);
    EXPECT_EQ(messages_.back(), "Por favor, entre el nombre del modo.");
}

TEST_F(Nav, HelpOpensTheContentsPageOnEveryPage)
{
    std::vector<platform::HelpRequest> requests;
    // The hook keeps a reference to the local list, so it must be removed before the test ends.
    platform::SetHelpHook([&requests](const platform::HelpRequest& request) {
        requests.push_back(request);
        return true;
    });
    platform::SetApplicationHelpFile(
        (std::filesystem::path(std::getenv("COPIVA_BUILD_PROGRAM_DIR")) / "Tintvo.hlp").string());
    ChooseAdd();
    // The three rounds ask for help on the welcome, printer and scanner pages.
    for (int page = 0; page < 3; ++page) {
        sheet_->helpRequested();
        Next();
    }
    // Removed before the checks, because a failed ASSERT returns at once and would leave the hook
    // pointing at a dead list.
    platform::SetHelpHook({});
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.command, platform::HELP_CONTENTS);
        EXPECT_FALSE(request.page.empty());
    }
}

// The sheet and every box are captioned with the program's name, the
// program file's own.
TEST_F(Nav, TheSheetAndItsBoxesAreCaptionedWithTheProgramsName)
{
    // The application name is shared by the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("velkar32"));
    RestartProgram();
    EXPECT_EQ(sheet_->windowTitle().toStdString(), "velkar32");
    // The installed services show real boxes, whereas the fixture's own only record the texts.
    const WizardServices installed = WizardServices::Installed();
    const std::function<void()> boxes[] = {
        [&] { installed.message(sheet_, "Por favor, seleccione una impresora."); },
        [&] { installed.messageWithDetails(sheet_, "Se ha producido un error al leer datos del escáner.", "lamp"); },
        [&] { installed.askYesNo(sheet_, "¿Borrar el modo Normal?"); },
    };
    for (const auto& show : boxes) {
        QString caption;
        // Showing a box blocks until it is closed, so the timer is set first and fires inside the
        // box's own event loop. There it reads the caption and closes the box, which lets show()
        // return while caption is still alive.
        QTimer::singleShot(0, [&caption] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            caption = box->windowTitle();
            box->close();
        });
        show();
        EXPECT_EQ(caption.toStdString(), "velkar32");
    }
    QCoreApplication::setApplicationName(before);
}
