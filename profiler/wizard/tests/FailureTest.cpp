// Failures keep the page where it is, say why, and store nothing.
#include "WizardFixture.h"

#include "FailingFileSystem.h"

#include <system_error>

namespace {

using Failures = WizardFixture;

// A 300 dpi paper laid `inches` further from the bed's start: its last rows
// are beyond the scan.
QImage LaidLower(const QImage& paper, double inches)
{
    // The copy keeps the paper's size, so whatever is pushed past the bottom edge is lost instead
    // of making the image longer.
    QImage lower(paper.width(), paper.height(), QImage::Format_RGB888);
    lower.fill(QColor(250, 250, 250));
    // Inches become rows at 300 dpi: the 1.8 inches used below give 540 rows.
    const int shift = static_cast<int>(inches * 300);
    // Starting at the shift keeps y - shift from going below zero. With 540, row 540 receives
    // paper row 0, and the paper's last 540 rows have nowhere to go. Three bytes are copied per
    // pixel, so the paper must be RGB888 as well.
    for (int y = shift; y < lower.height(); ++y)
        std::copy_n(paper.constScanLine(y - shift), paper.width() * 3, lower.scanLine(y));
    return lower;
}

}

TEST_F(Failures, APrinterThatRefusesTheChartKeepsThePrintPageAndSaysWhy)
{
    // The answers the test spooler gives to the three calls of a print job: 1 accepts, -1 refuses.
    // A row has a single -1, so its details can come from one stage only.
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
        // All three answers are set in each round; otherwise the refusal of the row before would
        // still hold.
        spooler_.startDocAnswer = c.startDoc;
        spooler_.startPageAnswer = c.startPage;
        spooler_.endDocAnswer = c.endDoc;
        messages_.clear();
        details_.clear();
        // The round before ended on the print page, so the walk has to start again from the
        // welcome page. The name Normal can be used again because a refused chart stores no mode.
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

// The sheets are scanned in the wrong order, then in the right one within the same run, so the
// refused scan must not spoil the readings that follow it.
TEST_F(Failures, AScanThatMissesPatchesKeepsTheChartPageAndStoresNothing)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    LayOnBed(1); // the second page first
    Next();
    // ChartPage counts from 0, so 0 means that page 1 of the chart is still wanted.
    EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(FilesOnDisk(), 0u);
    LayOnBed(0);
    Next();
    LayOnBed(1);
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
}

// A sheet that is not the page asked for is named for what it is, with the
// page that is wanted; the scanner's own message is kept for its failures.
TEST_F(Failures, AWrongSheetSaysWhichPageIsWantedAndWhatWasScanned)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    // The blank sheet is as large as a chart page, so only its missing content can give it away.
    QImage blank = printed_.at(0).copy();
    blank.fill(Qt::white);
    // wantedPage counts from 0 while the messages count from 1: wantedPage 1 goes with "página 2".
    // The paper is a function, so a row's image is made only when its turn comes.
    struct Sheet {
        const char* name;
        int wantedPage;
        std::function<QImage()> paper;
        const char* message;
    };
    // Rows that want page 1 must stand before those that want page 2, because the loop moves the
    // wizard forward and does not take it back. Mirroring on both axes is a half turn.
    const Sheet sheets[] = {
        { "page 2 for page 1", 0, [&] { return printed_.at(1); },
          "La hoja escaneada es la página 2 de los patrones. Ponga en el escáner la página 1 y pulse Siguiente." },
        { "page 1 turned", 0, [&] { return printed_.at(0).mirrored(true, true); },
          "La hoja escaneada está girada media vuelta. Ponga en el escáner la página 1 de los patrones con la "
          "línea de texto roja en el lado opuesto y pulse Siguiente." },
        { "blank sheet", 0, [&] { return blank; },
          "La hoja escaneada no es una página de los patrones de corrección de color. Ponga en el escáner la "
          "página 1 de los patrones y pulse Siguiente." },
        { "page 1 for page 2", 1, [&] { return printed_.at(0); },
          "La hoja escaneada es la página 1 de los patrones. Ponga en el escáner la página 2 y pulse Siguiente." },
        { "page 2 turned", 1, [&] { return printed_.at(1).mirrored(true, true); },
          "La hoja escaneada está girada media vuelta. Ponga en el escáner la página 2 de los patrones con la "
          "línea de texto roja en el lado opuesto y pulse Siguiente." },
        { "page 2 laid too low", 1, [&] { return LaidLower(printed_.at(1), 1.8); },
          "No se ha podido leer entera la página 2 de los patrones. Póngala recta, con su esquina superior "
          "izquierda en la esquina del escáner, y pulse Siguiente." },
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        // The first row that wants page 2 gets there by scanning a good page 1. The later rows
        // find ChartPage already at 1 and skip this, since the refused sheets did not move it.
        if (sheet.wantedPage == 1 && PageOf<CScanChartPage>()->ChartPage() == 0) {
            LayOnBed(0);
            Next();
            ASSERT_EQ(PageOf<CScanChartPage>()->ChartPage(), 1);
        }
        messages_.clear();
        details_.clear();
        *paper_ = sheet.paper();
        Next();
        EXPECT_EQ(Active()->TemplateId(), CScanChartPage::kTemplate);
        // Both chart pages share one template, so the check above cannot tell them apart; this one
        // can.
        EXPECT_EQ(PageOf<CScanChartPage>()->ChartPage(), sheet.wantedPage);
        EXPECT_EQ(messages_, std::vector<std::string> { sheet.message });
        EXPECT_TRUE(details_.empty());
        EXPECT_EQ(FilesOnDisk(), 0u);
    }
    // A good page 2 is enough to finish: the reading of page 1 has outlived three refused sheets.
    LayOnBed(1);
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
}

TEST_F(Failures, AScannerThatFailsKeepsTheChartPageAndSaysWhy)
{
    ToPrintChart("Normal");
    Next();
    PrintPaper("Normal");
    // The right sheet is on the bed, so the failure set next is the only reason for the page to
    // stay.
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
    // Page 1 still lies on the bed, so the next press scans the same sheet again, this time
    // without the failure.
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
        // The fault covers a single press, the one that stores the mode. Objects are destroyed in
        // reverse order, so the replacement ends while the failing file system still exists, and
        // the retry further down writes normally.
        FailingFileSystem full(1, std::make_error_code(std::errc::no_space_on_device), FailingFileSystem::Writes);
        ScopedStoreFileSystemForTesting scoped(full);
        Next();
        // Shows that the store really met the fault; without this the page could have stayed for
        // some other reason.
        EXPECT_TRUE(full.Failed());
    }
    EXPECT_EQ(Active()->TemplateId(), CScanChartPage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u);
    // Spanish in the box, the system's words and the path in its details.
    EXPECT_EQ(messages_.front(),
              "No se han podido escribir los archivos de los perfiles: el disco está lleno. Libere "
              "espacio en el disco e inténtelo de nuevo.");
    ASSERT_EQ(details_.size(), 1u);
    // The system's text differs between platforms and libraries, so it is taken from the same
    // error code and not written out here.
    EXPECT_NE(details_.front().find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos)
        << details_.front();
    EXPECT_NE(details_.front().find(Root().string()), std::string::npos) << details_.front();
    EXPECT_EQ(FilesOnDisk(), 0u);
    EXPECT_TRUE(PageOf<CScanChartPage>()->Request()->text().contains("página 2"));
    // Page 2 is still on the bed and page 1 is remembered, so one press completes the mode.
    Next();
    EXPECT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    // Still the one message from the full disk: the retry added none.
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_GT(FilesOnDisk(), 0u);
}

TEST_F(Failures, ADeletionTheDiskRefusesIsReportedAndKeepsThePage)
{
    AddMode("Normal");
    ASSERT_EQ(Active()->TemplateId(), CFinishPage::kTemplate);
    // The delete branch starts at the welcome page, and choosing to continue is the way back to it
    // from the finish page.
    PageOf<CFinishPage>()->ContinueChoice()->click();
    Next();
    ChooseDelete();
    Next();
    CModeTree* tree = PageOf<CDeleteModePage>()->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The tree nests printer, scanner and mode, so the second child(0) is the mode itself and the
    // deletion asked for is the smallest one.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
    // Counted before the fault, so that the last check can tell whether a refused deletion removed
    // some of the files.
    const std::size_t stored = FilesOnDisk();
    {
        FailingFileSystem refusing(1, std::make_error_code(std::errc::read_only_file_system));
        ScopedStoreFileSystemForTesting scoped(refusing);
        Next();
    }
    EXPECT_EQ(Active()->TemplateId(), CDeleteModePage::kTemplate);
    ASSERT_EQ(messages_.size(), 1u);
    // The delete page's own sentence comes first, and the store's reason follows after a line
    // break.
    EXPECT_EQ(messages_.front(),
              "Se ha producido un error al eliminar el modo/perfil seleccionado.\nNo se han podido escribir los "
              "archivos de los perfiles: la carpeta de los perfiles es de solo lectura o no tiene permiso para "
              "cambiarla. Pida permiso de escritura para la carpeta del programa e inténtelo de nuevo.");
    ASSERT_EQ(details_.size(), 1u);
    EXPECT_NE(details_.front().find(Root().string()), std::string::npos) << details_.front();
    EXPECT_EQ(FilesOnDisk(), stored);
}
