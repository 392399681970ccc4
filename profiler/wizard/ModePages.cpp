/*
 * Carries a new color correction mode from its name to a stored profile. The pages pass the work
 * along in WizardData: CModePage checks the name and settings and puts the mode there,
 * CPrintChartPage prints the chart through that mode's device context, and CScanChartPage measures
 * the sheets into the same chart, builds the profile and stores it. CFinishPage then offers
 * another round or the end. An OnWizardNext that returns -1 keeps its page open, which is also how
 * one scan page serves several sheets.
 */
#include "ModePages.h"

#include "MessageWnd.h"
#include "PrinterOptionsDialog.h"
#include "PrinterSurface.h"
#include "StoreNames.h"
#include "TextSubstitution.h"

#include "platform/Spooler.h"
#include "scanner/ScannerExceptions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

// Wrapping makes a label's height depend on its text, which is why CScanChartPage lays itself out
// again after changing one. The text is read as UTF-8 because of the accented letters.
QLabel* Text(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

constexpr const char* kScanError
    = "Se ha producido un error al leer datos del escáner. Reinicie el escáner e inténtelo de nuevo.";

}

// Shared by the early check in CModePage and the final storing in CScanChartPage, so a refusal
// reads the same in both. Details are shown apart from the reason, and only when there are some.
void TellRefusal(QWidget* parent, const WizardServices& services, const StoreResult& refused)
{
    if (refused.Details().empty())
        services.message(parent, refused.Reason());
    else
        services.messageWithDetails(parent, refused.Reason(), refused.Details());
}

// `chartPage` counts from 0 while the messages count from 1. A complete scan gives an empty text.
std::string SheetMessage(PatchChart::PageScan scanned, int chartPage, int chartPageCount)
{
    const std::string wanted = std::to_string(chartPage + 1);
    // Names the other sheet of a two-page chart: with index 0 wanted it is 2 - 0 = 2, with index 1
    // wanted it is 2 - 1 = 1.
    const std::string other = std::to_string(chartPageCount - chartPage);
    std::string text;
    switch (scanned) {
    case PatchChart::PageScan::Complete:
        break;
    case PatchChart::PageScan::OtherPage:
        // The text uses %2 before %1: the numbers, not the order in the sentence, pick the
        // arguments. With page 1 wanted it reports page 2 as scanned and asks for page 1.
        SubstituteArgs2(text,
                        "La hoja escaneada es la página %2 de los patrones. Ponga en el escáner la página %1 y "
                        "pulse Siguiente.",
                        wanted, other);
        break;
    case PatchChart::PageScan::Turned:
        SubstituteArgs1(text,
                        "La hoja escaneada está girada media vuelta. Ponga en el escáner la página %1 de los "
                        "patrones con la línea de texto roja en el lado opuesto y pulse Siguiente.",
                        wanted);
        break;
    case PatchChart::PageScan::NotAChartPage:
        SubstituteArgs1(text,
                        "La hoja escaneada no es una página de los patrones de corrección de color. Ponga en el "
                        "escáner la página %1 de los patrones y pulse Siguiente.",
                        wanted);
        break;
    case PatchChart::PageScan::Incomplete:
        SubstituteArgs1(text,
                        "No se ha podido leer entera la página %1 de los patrones. Póngala recta, con su esquina "
                        "superior izquierda en la esquina del escáner, y pulse Siguiente.",
                        wanted);
        break;
    }
    return text;
}

CModePage::CModePage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services), edit_(new QLineEdit(this)),
      setup_(new QPushButton(QStringLiteral("Configurar Impresora..."), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("Entre el nombre del modo de corrección de color (P.e. 720ppp Papel Normal)", this));
    layout->addWidget(edit_);
    layout->addSpacing(12);
    layout->addWidget(Text("Para configurar la impresora en este modo, pulse el botón Configurar Impresora.", this));
    auto* row = new QHBoxLayout;
    row->addWidget(setup_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(setup_, &QPushButton::clicked, this, [this] { OnPrinterSetup(); });
}

// Empty when the queue's settings cannot be read, which both callers must check before using the
// result.
std::optional<platform::DevModeRecord> CModePage::PrinterSettings() const
{
    const PrinterInfo& queue = data_.printerQueue;
    // Options chosen in the dialog count only for the queue they were chosen for. After a change
    // of printer the new queue's own settings are read instead.
    if (chosen_ && chosenFor_ == queue.name) return chosen_;
    return GetPrinterDevMode(queue.name, queue.GetDriver(), queue.GetPort());
}

void CModePage::OnPrinterSetup()
{
    // Without a chosen printer there is no queue to configure, so the button does nothing.
    if (!data_.printer) return;
    auto settings = PrinterSettings();
    if (!settings) {
        services_.message(this, "Se ha producido un error al obtener información de la impresora.");
        return;
    }
    std::vector<int> resolutions;
    const std::string& queue = data_.printerQueue.name;
    // The list may be missing; the dialog is then built with no resolutions instead of being
    // refused.
    if (const auto listed = platform::ActiveSpooler().Resolutions(queue, &*settings))
        for (const platform::ResolutionInfo& r : *listed) resolutions.push_back(r.x);
    PrinterOptionsDialog dialog(ReadQueueOptions(queue, resolutions), *settings, this);
    // A cancelled dialog leaves any earlier choice in force, as does a failing Apply() below.
    if (!services_.runOptionsDialog(dialog)) return;
    if (!dialog.Apply()) {
        services_.message(this, "Las opciones elegidas no caben en la configuración de la impresora.");
        return;
    }
    // The record and its queue name are set together, since PrinterSettings() trusts the record
    // only when the name matches.
    chosen_ = dialog.Record();
    chosenFor_ = queue;
}

int CModePage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    // Drops the mode of an earlier pass first, so that no failed check below can leave an old mode
    // for the print and scan pages to use.
    data_.mode.reset();
    try {
        const std::string name = edit_->text().toStdString();
        if (name.empty()) {
            services_.message(this, "Por favor, entre el nombre del modo.");
            return -1;
        }
        // Looks only among the chosen scanner's modes, so the same name may exist under another
        // scanner.
        if (data_.scanner->FindChild(name)) {
            std::string text;
            SubstituteArgs1(text, "Ya existe un nombre de mod %1. Por favor, entre otro nombre de modo.", name);
            services_.message(this, text);
            return -1;
        }
        // A name the store cannot keep is refused now, before the chart is
        // printed under it.
        if (const auto reason = CheckModeName(name)) {
            services_.message(this, *reason);
            return -1;
        }
        auto settings = PrinterSettings();
        if (!settings) {
            services_.message(this, "Se ha producido un error al obtener información de la impresora.");
            return -1;
        }
        // The device context is opened with the very settings the mode will record, so the chart
        // is printed the way the profile will later be used. It must come before the settings are
        // moved into the mode.
        auto dc = platform::ActiveSpooler().CreateDC(data_.printerQueue.name, &*settings);
        if (!dc) {
            services_.message(this, "Se ha producido un error al obtener información de la impresora.");
            return -1;
        }
        auto mode = std::make_shared<CModeNode>(name);
        mode->SetDevMode(std::move(settings));
        // What the store would refuse after both chart pages were printed
        // and scanned is refused now.
        if (const StoreResult allowed = data_.database.CheckNewMode(data_.printer, data_.scanner, mode); !allowed) {
            TellRefusal(this, services_, allowed);
            return -1;
        }
        // The mode is handed to the other pages last, complete with its device context, once every
        // check has passed.
        mode->SetPrinterDC(std::move(dc));
        data_.mode = std::move(mode);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

CPrintChartPage::CPrintChartPage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("La información acerca de su impresora y escáner ha sido guardada. El siguiente paso será "
                           "imprimir el patrón de corrección de color. Consistirá en imprimir dos hojas con patrones.",
                           this));
    layout->addWidget(Text("Se recomienda que los cabezales de la impresora se limpien antes de proceder.", this));
    layout->addWidget(Text("Pulse el botón Siguiente para iniciar el proceso de impresión.", this));
    layout->addStretch();
}

int CPrintChartPage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    try {
        // A missing mode and a mode without a device context are treated alike: the exception ends
        // in the same message as a printing failure.
        platform::DeviceContext* dc = data_.mode ? data_.mode->GetPrinterDC() : nullptr;
        if (!dc) throw std::runtime_error("no printer device context");
        PrinterDocument document(*dc);
        // The queue and mode names go to the chart along with today's date text, so the call needs
        // the mode that CModePage prepared.
        data_.mode->chart.PrintChart(document, data_.printerQueue.name, data_.mode->GetName(), PatchChart::TodayText());
        return 0;
    } catch (const std::exception& error) {
        services_.messageWithDetails(this,
                                     "Se ha producido un errorel enviar datos a la impresora. Asegúrese que la "
                                     "impresora está configurada correctamente e inténtelo de nuevo.",
                                     error.what());
        return -1;
    }
}

CScanChartPage::CScanChartPage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services)
{
    auto* layout = new QVBoxLayout(this);
    intro_ = Text("Ahora, cada patrón de corrección de color impreso tiene que ser escaneado. Se le requerirá poner "
                  "cada patrón en el escáner en el orden en que se imprimieron. Después de escanear todos los "
                  "patrones, se crea el perfil de corrección de color.",
                  this);
    request_ = Text("", this);
    note_ = Text("", this);
    layout->addWidget(intro_);
    layout->addWidget(request_);
    layout->addWidget(note_);
    layout->addStretch();
}

// Starts at the first sheet. The count comes from the mode's chart, or is 2 while there is no mode
// yet.
void CScanChartPage::OnInitDialog()
{
    chartPage_ = 0;
    chartPageCount_ = data_.mode ? data_.mode->chart.GetPageCount() : 2;
}

// Has to be called after each change of chartPage_, as nothing else updates the request. The
// introduction and the note are shown for the first sheet only.
void CScanChartPage::UpdateText()
{
    intro_->setVisible(chartPage_ == 0);
    note_->setVisible(chartPage_ == 0);
    std::string text;
    SubstituteArgs1(text, "Por favor, inserte la página %1 de los patrones de corrección de color en el escáner.",
                    std::to_string(chartPage_ + 1));
    request_->setText(QString::fromStdString(text));
    // The wrapped texts change height: lay the page out again.
    layout()->invalidate();
    layout()->activate();
}

// CFinishPage sends the query with 1 each time it is shown, so a further mode starts again at the
// first sheet.
int CScanChartPage::OnQuerySiblings(int first, int)
{
    if (first == 1) chartPage_ = 0;
    return 0;
}

// Back goes through the sheets before it leaves the page: from the second sheet it returns to the
// first, and only from there to the previous page.
int CScanChartPage::OnWizardBack()
{
    if (chartPage_ == 0) return CWizardPage::OnWizardBack();
    --chartPage_;
    UpdateText();
    return -1;
}

int CScanChartPage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    // Kept so that an exception anywhere below leaves the person at the sheet they were asked for.
    const int remembered = chartPage_;
    try {
        // Checked inside the try so that a missing mode or scanner is reported like any other
        // scanning error.
        if (!data_.mode || !data_.scannerHandle) throw std::runtime_error("no scanner");
        PatchChart& chart = data_.mode->chart;
        const PatchChart::PageScan scanned = chart.ScanPage(*data_.scannerHandle, chartPage_);
        if (scanned != PatchChart::PageScan::Complete) {
            // The scanner worked: the sheet is wrong or laid wrong.
            services_.message(this, SheetMessage(scanned, chartPage_, chartPageCount_));
            UpdateText();
            return -1;
        }
        // With two sheets, index 0 gives 1 < 2 and asks for the second sheet; index 1 gives 2 < 2,
        // which is false, and goes on to build the profile.
        if (chartPage_ + 1 < chartPageCount_) {
            ++chartPage_;
            UpdateText();
            return -1;
        }
        std::string text;
        SubstituteArgs3(text, "Crear el modo %1 para la impresora %2 y el escáner %3.", data_.mode->GetName(),
                        data_.printerQueue.name, data_.scanner->GetName());
        CMessageWnd wait(text);
        // A chart that was not measured whole builds no profile: nothing of
        // it is stored.
        if (!chart.BuildProfile(this, QString::fromStdString(text))) {
            services_.message(this,
                              "No se ha podido crear el perfil: no se han medido todos los colores. Escanee "
                              "de nuevo las páginas de los patrones.");
            // The message asks for all the sheets again, so counting restarts at the first one.
            chartPage_ = 0;
            UpdateText();
            return -1;
        }
        // The end was asked for while the profile was built: nothing begins.
        if (data_.ending) return -1;
        const StoreResult stored
            = data_.database.CreateMode(data_.printer, data_.scanner, data_.mode, *data_.scannerHandle);
        // A refused store keeps the page on the last sheet, and Next scans that sheet again before
        // the next attempt to store.
        if (!stored) {
            TellRefusal(this, services_, stored);
            return -1;
        }
        return CWizardPage::OnWizardNext();
    } catch (const ScannerCancelException&) {
    } catch (const std::exception& error) {
        services_.messageWithDetails(this, kScanError, error.what());
    }
    // Only the exception paths get here, as the block above otherwise returns. A cancelled scan
    // arrives without a message, since the person asked for it. The scanner is reset for the next
    // attempt, and a failing reset is ignored so that the page is still restored below.
    try {
        if (data_.scannerHandle) data_.scannerHandle->Reset();
    } catch (const std::exception&) {
    }
    chartPage_ = remembered;
    UpdateText();
    return -1;
}

CFinishPage::CFinishPage() : CWizardPage(kTemplate)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("El perfil se ha creado/eliminado", this));
    layout->addWidget(Text("Quiere,", this));
    continue_ = new QRadioButton(QStringLiteral("Continuar, crear/eliminar otro modo de corrección de color."), this);
    layout->addWidget(continue_);
    layout->addWidget(Text("o", this));
    finish_ = new QRadioButton(QStringLiteral("Finalizar, salir del Perfil Tintora"), this);
    layout->addWidget(finish_);
    layout->addStretch();
    // Each choice leaves a single wizard button: continuing allows only Next, finishing only
    // Finish.
    connect(continue_, &QRadioButton::clicked, this, [this] {
        if (continue_->isChecked()) Sheet()->SetWizardButtons(PSWIZB_NEXT);
    });
    connect(finish_, &QRadioButton::clicked, this, [this] {
        if (finish_->isChecked()) Sheet()->SetWizardButtons(PSWIZB_FINISH);
    });
}

void CFinishPage::Reset()
{
    // Both buttons are offered until the person clicks a choice. Checking the button from code
    // emits no clicked signal, so the handlers set up in the constructor do not narrow the buttons
    // here.
    Sheet()->SetWizardButtons(PSWIZB_NEXT | PSWIZB_FINISH);
    finish_->setChecked(true);
}

void CFinishPage::OnInitDialog() { Reset(); }

void CFinishPage::OnShown()
{
    // Tells the sibling pages that a round has ended; CScanChartPage answers by going back to its
    // first sheet. Without it, another mode would begin at the last sheet scanned.
    Sheet()->QuerySiblings(1, 0);
    Reset();
}
