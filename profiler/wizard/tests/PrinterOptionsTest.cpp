// The printer settings a mode stands for: the queue's defaults unless the
// person chose others in the options dialog.
#include "WizardFixture.h"

#include <QPushButton>

namespace {

using PrinterOptions = WizardFixture;

}

TEST_F(PrinterOptions, WithoutTheDialogTheModeKeepsThePrintersDefaults)
{
    // These steps don't press SetupButton, so no options dialog runs and the mode page alone must
    // have given the mode its settings.
    ToPrintChart("Normal");
    ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
    const auto& settings = app_->Data().mode->GetDevMode();
    ASSERT_TRUE(settings);
    const auto defaults = spooler_.DefaultDevMode(kPrinter);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(settings->Public().dmPrintQuality, defaults->Public().dmPrintQuality);
    EXPECT_NE(app_->Data().mode->GetPrinterDC(), nullptr);
}

TEST_F(PrinterOptions, TheChosenResolutionAndColourGoIntoTheModesRecord)
{
    // The fixture calls this function when SetupButton is clicked, and a function being set also
    // makes the dialog count as accepted.
    chooseOptions_ = [](PrinterOptionsDialog& dialog) {
        // The boxes are picked by position, resolution first and colour second, and the entries by
        // their stored key instead of the label shown.
        dialog.Choice(0)->setCurrentIndex(dialog.Choice(0)->findData(QStringLiteral("720")));
        dialog.Choice(1)->setCurrentIndex(dialog.Choice(1)->findData(QStringLiteral("1")));
    };
    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kScannerA);
    Next();
    ASSERT_EQ(Active()->TemplateId(), CModePage::kTemplate);
    // The click has to come before Next, because the mode is made with the settings the page holds
    // at that moment.
    PageOf<CModePage>()->SetupButton()->click();
    NameMode("720ppp Papel Normal");
    Next();
    ASSERT_EQ(Active()->TemplateId(), CPrintChartPage::kTemplate);
    const platform::DevMode fields = app_->Data().mode->GetDevMode()->Public();
    // One key, "720", must reach both directions of the resolution, like the 720 x 720 pair the
    // fixture gives the queue.
    EXPECT_EQ(fields.dmPrintQuality, 720);
    EXPECT_EQ(fields.dmYResolution, 720);
    EXPECT_EQ(fields.dmColor, platform::DMCOLOR_MONOCHROME);
}

TEST_F(PrinterOptions, CancellingTheDialogChangesNothing)
{
    // With no function set, the fixture leaves the dialog untouched and answers false, which the
    // page takes as Cancel.
    chooseOptions_ = nullptr;
    ChooseAdd();
    Next();
    Next();
    ChooseScanner(kScannerA);
    Next();
    PageOf<CModePage>()->SetupButton()->click();
    NameMode("Normal");
    Next();
    const auto defaults = spooler_.DefaultDevMode(kPrinter);
    EXPECT_EQ(app_->Data().mode->GetDevMode()->Public().dmColor, defaults->Public().dmColor);
}

TEST(PrinterOptionsDialogTest, QueueKeywordsAreStoredAsTheRecordsOptions)
{
    platform::DevModeRecord record("Tinta", 5, 256);
    std::vector<QueueOption> options { { QueueOption::Kind::QueueKeyword,
                                         "media-type",
                                         "Tipo de papel",
                                         { { "stationery", "Normal" }, { "photographic-glossy", "Fotográfico" } },
                                         "stationery" } };
    PrinterOptionsDialog dialog(options, record);
    // The record holds no options yet, so the box starts at the option's own default key,
    // "stationery".
    EXPECT_EQ(dialog.Choice(0)->currentData().toString(), QStringLiteral("stationery"));
    dialog.Choice(0)->setCurrentIndex(1);
    ASSERT_TRUE(dialog.Apply());
    const auto stored = dialog.Record().Options();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front(), (std::pair<std::string, std::string> { "media-type", "photographic-glossy" }));
    // Shown again, the dialog starts from what the record holds.
    PrinterOptionsDialog again(options, dialog.Record());
    // The option still names "stationery" as its default; the record's value wins over it.
    EXPECT_EQ(again.Choice(0)->currentData().toString(), QStringLiteral("photographic-glossy"));

    // Built with 4 where the first record had 256, this one can't take the option, and Apply must
    // answer false.
    platform::DevModeRecord tiny("Tinta", 5, 4);
    PrinterOptionsDialog full(options, tiny);
    EXPECT_FALSE(full.Apply());
}
