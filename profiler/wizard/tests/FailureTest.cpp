// Failures keep the page where it is, say why, and store nothing.
#include "WizardFixture.h"

namespace {

using Failures = WizardFixture;

}

TEST_F(Failures, APrinterThatRefusesTheChartKeepsThePrintPage)
{
    const int refusals[][2] = { { -1, 1 }, { 1, -1 } }; // StartDoc, StartPage
    for (const auto& refusal : refusals) {
        spooler_.startDocAnswer = refusal[0];
        spooler_.startPageAnswer = refusal[1];
        messages_.clear();
        sheet_->SetActivePage(PageOf<CWelcomePage>());
        ToPrintChart("Normal");
        ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
        Next();
        EXPECT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_.front().rfind("Se ha producido un errorel enviar datos a la impresora.", 0), 0u);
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
