// Every page as a person sees it, written into the build tree to be looked at.
#include "WizardFixture.h"
#include "testsupport/TestPictures.h"

#include "FailingFileSystem.h"

#include <QApplication>
#include <QMessageBox>

#include <QPixmap>

namespace {

// Saves the sheet, or a message box rebuilt from the recorded text, as a picture. The fixture's
// services only record messages, so no box is on screen to be grabbed.
class Screenshots : public WizardFixture {
protected:
    void Shoot(const char* name)
    {
        sheet_->show();
        // The size is fitted again for each shot, since the pages differ in what they need.
        sheet_->adjustSize();
        const QPixmap shot = sheet_->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString::fromStdString(TestPicturePath(std::string("wizard-") + name).string())));
    }
    // The last message as its box shows it over the sheet, details open.
    void ShootLastMessage(const char* name)
    {
        // back() on an empty list is undefined, so a step that gave no message has to stop here.
        ASSERT_FALSE(messages_.empty()) << name;
        sheet_->show();
        QMessageBox box(QMessageBox::Information, ProgramName(), QString::fromStdString(messages_.back()),
                        QMessageBox::Ok, sheet_);
        // messages_ grows with every message, details_ only with those that have details. Equal
        // sizes mean the two last entries belong together; one plain and one detailed message give
        // 2 against 1, and the details are left out.
        if (!details_.empty() && details_.size() == messages_.size())
            box.setDetailedText(QString::fromStdString(details_.back()));
        // show() returns at once, where exec() would wait for someone to press OK.
        box.show();
        // Lets Qt handle the pending layout and paint events before the box is grabbed.
        QApplication::processEvents();
        const QPixmap shot = box.grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString::fromStdString(TestPicturePath(std::string("wizard-box-") + name).string())));
        // Emptying both lists keeps their sizes comparable and makes the next shot depend on a new
        // message.
        messages_.clear();
        details_.clear();
    }
};

}

TEST_F(Screenshots, EveryPage)
{
    Shoot("1-welcome");
    ChooseAdd();
    Next();
    Shoot("2-printer");
    Next();
    ChooseScanner(kScannerA);
    Shoot("3-scanner");
    Next();
    NameMode("720ppp Papel Normal");
    Shoot("4-mode");
    Next();
    Shoot("5-print-chart");
    Next();
    Shoot("6-scan-chart-page-1");
    // The chart must carry the name typed on the mode page, and it must be printed before LayOnBed
    // can take a page from it.
    PrintPaper("720ppp Papel Normal");
    LayOnBed(0);
    Next();
    Shoot("7-scan-chart-page-2");
    LayOnBed(1);
    Next();
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    Shoot("8-finish");
    // With this choice Next goes back to the welcome page, where deleting can be chosen.
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    ChooseDelete();
    Next();
    Shoot("9-delete");
}

TEST_F(Screenshots, PrinterOptionsDialog)
{
    std::vector<QueueOption> options {
        { QueueOption::Kind::Resolution, "", "Resolución", { { "360", "360 ppp" }, { "720", "720 ppp" } }, "720" },
        { QueueOption::Kind::Colour, "", "Color", { { "2", "Color" }, { "1", "Blanco y negro" } }, "2" },
        { QueueOption::Kind::QueueKeyword,
          "media-type",
          "Tipo de papel",
          { { "stationery", "Papel normal" }, { "photographic-glossy", "Fotográfico brillante" } },
          "stationery" },
        { QueueOption::Kind::QueueKeyword, "print-quality", "Calidad", { { "4", "Normal" }, { "5", "Alta" } }, "4" },
    };
    PrinterOptionsDialog dialog(options, *spooler_.DefaultDevMode(kPrinter));
    dialog.show();
    dialog.adjustSize();
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(TestPicturePath("wizard-10-printer-options").string())));
}

TEST_F(Screenshots, TheNewMessages)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    // The second page lies on the bed while the first is awaited, so Next reports it and the
    // wizard stays where it was.
    LayOnBed(1);
    Next();
    ShootLastMessage("other-page");
    *paper_ = printed_.at(0).mirrored(true, true);
    // Mirrored both ways, the first page lies turned by 180 degrees.
    Next();
    ShootLastMessage("turned");
    LayOnBed(0);
    Next();
    LayOnBed(1);
    {
        // Writes fail with "no space on device" only inside these braces, so just this one Next
        // meets the full disk.
        FailingFileSystem full(1, std::make_error_code(std::errc::no_space_on_device), FailingFileSystem::Writes);
        ScopedStoreFileSystemForTesting scoped(full);
        Next();
    }
    ShootLastMessage("full-disk");
    // The same step again with the disk working: nothing is laid down anew, and the finish page
    // must follow.
    Next();
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    // A second mode for the same pair, so that shortening the files leaves names without a
    // profile.
    AddMode("Borrador");
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    for (const auto& folder : std::filesystem::directory_iterator(Root()))
        for (const auto& file : std::filesystem::directory_iterator(folder))
            if (file.path().extension() == ".dat" && file.path().filename() != "caps.dat")
                std::filesystem::resize_file(file.path(), 2443);
    RestartProgram();
    // Despite its name the helper ends on the mode page here, because the damaged pair is refused
    // at its last Next.
    ToPrintChart("Foto");
    ShootLastMessage("damaged-pair");
}
