// Failures keep the page where it is, say why, and store nothing.
#include "WizardFixture.h"

#include "FailingFileSystem.h"

#include <system_error>

namespace {

using Failures = WizardFixture;

}

TEST_F(Failures, APrinterThatRefusesTheChartKeepsThePrintPageAndSaysWhy)
{
    struct Case {
        int startDoc, startPage, endDoc;
        // The message's details: what the printer refused, and its reason.
        std::string details;
    };
    const Case cases[] = {
        { -1, 1, 1, "la impresora rechazó el documento: the test refused the document" },
        { 1, -1, 1, "la impresora rechazó una página: the test refused the page" },
        // A stopped queue answers only when the finished chart is sent.
        { 1, 1, -1, "la impresora rechazó el documento: the test's queue is stopped" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        spooler_.startDocAnswer = c.startDoc;
        spooler_.startPageAnswer = c.startPage;
        spooler_.endDocAnswer = c.endDoc;
        messages_.clear();
        details_.clear();
        sheet_->SetActivePage(PageOf<CWelcomePage>());
        ToPrintChart("Normal");
        ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
        Next();
        EXPECT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_.front(),
                  "Se ha producido un errorel enviar datos a la impresora. Asegúrese que la impresora está configurada "
                  "correctamente e inténtelo de nuevo.");
        EXPECT_EQ(details_, std::vector<std::string> { c.details });
    }
}

TEST_F(Failures, AScanThatMissesPatchesKeepsTheChartPageAndStoresNothing)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    LayOnBed(1); // the second page first
    Next();
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(FilesOnDisk(), 0u);
    LayOnBed(0);
    Next();
    LayOnBed(1);
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
}

TEST_F(Failures, AScannerThatFailsKeepsTheChartPageAndSaysWhy)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    LayOnBed(0);
    *scanFailure_ = "lamp failure";
    Next();
    EXPECT_EQ(Active()->TemplateId(), CScanChartPage::kTemplate);
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 0);
    EXPECT_EQ(messages_,
              std::vector<std::string> { "Se ha producido un error al leer datos del escáner. Reinicie el "
                                         "escáner e inténtelo de nuevo." });
    EXPECT_EQ(details_, std::vector<std::string> { "lamp failure" });
    EXPECT_EQ(FilesOnDisk(), 0u);
    scanFailure_->clear();
    Next();
    LayOnBed(1);
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
}

// A full disk at the last step: the store's reason reaches the person, the
// page stays at the last chart page, and scanning it again stores the mode.
TEST_F(Failures, AFullDiskWhileStoringSaysSoAndKeepsThePage)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    LayOnBed(0);
    Next();
    LayOnBed(1);
    {
        FailingFileSystem full(1, std::make_error_code(std::errc::no_space_on_device), FailingFileSystem::Writes);
        ScopedStoreFileSystemForTesting scoped(full);
        Next();
        EXPECT_TRUE(full.Failed());
    }
    EXPECT_EQ(Active()->TemplateId(), CScanChartPage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_.front().find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos)
        << messages_.front();
    EXPECT_EQ(FilesOnDisk(), 0u);
    EXPECT_TRUE(PageOf<CScanChartPage>()->Request()->text().contains("página 2"));
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_GT(FilesOnDisk(), 0u);
}

TEST_F(Failures, ADeletionTheDiskRefusesIsReportedAndKeepsThePage)
{
    AddMode("Normal");
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    ChooseDelete();
    Next();
    CModeTree* tree = PageOf<CDeleteModePage>()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    const std::size_t stored = FilesOnDisk();
    {
        FailingFileSystem refusing(1, std::make_error_code(std::errc::read_only_file_system));
        ScopedStoreFileSystemForTesting scoped(refusing);
        Next();
    }
    EXPECT_EQ(Active()->TemplateId(), CDeleteModePage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_.front().rfind("Se ha producido un error al eliminar el modo/perfil seleccionado.", 0), 0u);
    EXPECT_EQ(FilesOnDisk(), stored);
}
