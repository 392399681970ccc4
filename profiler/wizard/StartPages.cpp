/*
 * Runs the wizard's opening steps: the choice between adding and deleting a mode, then the
 * printer, then the scanner. The printer and scanner pages get their lists through WizardServices,
 * show them sorted, and map the selected row back to its element by an index kept in the item.
 * Their Next handlers turn the choice into a node, a stored one if it is found and a new one if
 * not, and leave it in the shared WizardData. They answer 0 to move on and -1 to stay. The scanner
 * page dereferences data_.printer, so the printer page must have succeeded first.
 */
#include "StartPages.h"

#include "MessageWnd.h"

#include "platform/WindowsPath.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

namespace {

QLabel* Text(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

QString Qt8(const std::string& text) { return QString::fromStdString(text); }

// Sorted lists keep each item's element index as its data.
constexpr int kIndexRole = Qt::UserRole;

// Each index is stored before the sort, so a row is not an index: elements "B", "A" show "A" in
// row 0 carrying index 1. `selection` is a row of the sorted list, and one outside the list
// selects nothing.
template <typename Element, typename Name>
void FillSorted(QListWidget* list, const std::vector<Element>& elements, int selection, Name name)
{
    list->clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto* item = new QListWidgetItem(Qt8(name(elements[i])));
        item->setData(kIndexRole, static_cast<int>(i));
        list->addItem(item);
    }
    list->sortItems();
    if (selection >= 0 && selection < list->count()) list->setCurrentRow(selection);
}

// Gives a pointer into `elements`, good only until that vector changes, or null when nothing is
// selected. The vector must be the one the list was filled from, since only the index ties them
// together.
template <typename Element> const Element* Selected(const QListWidget* list, const std::vector<Element>& elements)
{
    const QListWidgetItem* item = list->currentItem();
    // Qt keeps a current item even after the selection is cleared, so being current is not enough.
    if (!item || !item->isSelected()) return nullptr;
    const int index = item->data(kIndexRole).toInt();
    if (index < 0 || index >= static_cast<int>(elements.size())) return nullptr;
    return &elements[static_cast<std::size_t>(index)];
}

// The printer's stored scanner for a list entry: the one whose files are
// named after the description file the entry names (as the copier finds
// them), else the one of the entry's name.
std::shared_ptr<CScannerNode> StoredScanner(CPrinterNode& printer, const DetectedScanner& entry)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // which sends the search to the display name.
    const bool described = !entry.scannerFile.empty()
        && std::filesystem::is_regular_file(platform::ResolvePath(GetScannersFolder(), entry.scannerFile), error);
    CNodeList scanners;
    printer.GetChildren(scanners);
    const std::string base = CPathString(entry.scannerFile).GetFileName();
    for (const auto& node : scanners) {
        auto scanner = std::dynamic_pointer_cast<CScannerNode>(node);
        if (!scanner) continue;
        // File names are compared without regard to case, display names exactly; the first match
        // wins.
        if (described ? platform::EqualsIgnoringCase(scanner->GetPath().GetFileName(), base)
                      : scanner->GetName() == entry.displayName)
            return scanner;
    }
    return nullptr;
}

}

CWelcomePage::CWelcomePage() : CWizardPage(kTemplate)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("Bienvenido a KALDO Tintora.", this));
    layout->addWidget(Text("El perfil Tintora se usa para crear perfiles de corrección de color para utilizar entre "
                           "escáneres e impresoras. El procedimiento consiste en imprimir áreas de corrección de "
                           "color para cada corrección de color del modo de impresora que se necesite.",
                           this));
    layout->addWidget(Text("Las áreas se escanean para producir el perfil de corrección de color.", this));
    add_ = new QRadioButton(QString::fromUtf8("Añadir un Modo de Perfil de Corrección de Color"), this);
    delete_ = new QRadioButton(QString::fromUtf8("Eliminar un Modo de Perfil de Corrección de Color"), this);
    layout->addWidget(add_);
    layout->addWidget(delete_);
    layout->addStretch();
}

void CWelcomePage::OnInitDialog()
{
    Sheet()->SetWizardButtons(PSWIZB_NEXT);
    add_->setChecked(true);
}

// Set again on each showing, because OnWizardNext turns Back on before it leaves. The radio choice
// is set only in OnInitDialog, so it survives a return to this page.
void CWelcomePage::OnShown() { Sheet()->SetWizardButtons(PSWIZB_NEXT); }

// The answer is a template id that the sheet looks up, so the page pointers only decide whether
// there is a jump at all. With "add" checked and addPage_ set, the answer is 132 and the sheet
// shows the page with that id. With no pointer for the checked choice, the base class decides.
int CWelcomePage::OnWizardNext()
{
    CWizardPage* chosen = nullptr;
    int answer = 0;
    if (add_->isChecked()) {
        chosen = addPage_;
        answer = CPrinterPage::kTemplate;
    } else if (delete_->isChecked()) {
        chosen = deletePage_;
        answer = 138;
    }
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    if (chosen) return answer;
    return CWizardPage::OnWizardNext();
}

void CPrinterListBox::Fill(const std::vector<PrinterInfo>& printers, int selection)
{
    FillSorted(list_, printers, selection, [](const PrinterInfo& p) { return p.name; });
}

const PrinterInfo* CPrinterListBox::GetSelectedPrinter(const std::vector<PrinterInfo>& printers) const
{
    return Selected(list_, printers);
}

void CScannerListBox::Fill(const std::vector<DetectedScanner>& scanners, int selection)
{
    FillSorted(list_, scanners, selection, [](const DetectedScanner& s) { return s.displayName; });
}

const DetectedScanner* CScannerListBox::GetSelectedEntry(const std::vector<DetectedScanner>& scanners) const
{
    return Selected(list_, scanners);
}

CPrinterPage::CPrinterPage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services), list_(new QListWidget(this)),
      edit_(new QLineEdit(this)), listBox_(list_)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        Text("Por favor, seleccione una impresora con la cual se creará un modo de corrección de color.", this));
    layout->addWidget(Text("Si la impresora no está listada, escriba el nombre de la impresora más abajo.", this));
    layout->addWidget(edit_);
    layout->addWidget(list_, 1);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    // textEdited fires for typing only, not for setText, so the name written by OnSelectionChanged
    // does not come back here as an edit.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { OnEditChanged(text); });
}

void CPrinterPage::OnInitDialog()
{
    SheetBusy busy(Sheet());
    CMessageWnd wait("Getting Available Printers");
    filling_ = true;
    try {
        printers_ = services_.listPrinters();
        listBox_.Fill(printers_, 0);
        // The first row that begins with the default printer's name is taken, ignoring case; if
        // there is none, row 0 from Fill stays selected.
        const QString preferred = Qt8(services_.defaultPrinterName());
        if (!preferred.isEmpty())
            for (int row = 0; row < list_->count(); ++row)
                if (list_->item(row)->text().startsWith(preferred, Qt::CaseInsensitive)) {
                    list_->setCurrentRow(row);
                    break;
                }
        if (const PrinterInfo* chosen = listBox_.GetSelectedPrinter(printers_)) edit_->setText(Qt8(chosen->name));
    } catch (const std::exception&) {
        services_.message(this,
                          "Se ha producido un error al obtener información de la impresora. Puede ser que no "
                          "estén listadas todas las impresoras.");
    }
    filling_ = false;
}

// With nothing selected the text is left alone, so OnEditChanged can clear the list without wiping
// what is being typed.
void CPrinterPage::OnSelectionChanged()
{
    if (const PrinterInfo* chosen = listBox_.GetSelectedPrinter(printers_)) edit_->setText(Qt8(chosen->name));
}

// MatchFixedString compares the whole text without regard to case. Typing "lab" when "Lab" is
// listed selects that row, and the selection handler then rewrites the field as "Lab". Text that
// matches no row drops the selection, which makes OnWizardNext take it as a typed name.
void CPrinterPage::OnEditChanged(const QString& text)
{
    const auto found = list_->findItems(text, Qt::MatchFixedString);
    if (!found.isEmpty()) {
        list_->setCurrentItem(found.front());
        return;
    }
    list_->clearSelection();
    list_->setCurrentRow(-1);
}

int CPrinterPage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    try {
        // Declared out here because `chosen` may point to it until the end of the block.
        PrinterInfo typed;
        const PrinterInfo* chosen = listBox_.GetSelectedPrinter(printers_);
        const std::string text = edit_->text().trimmed().toStdString();
        if (!chosen && !text.empty()) {
            typed = PrinterInfo(text);
            chosen = &typed;
        }
        if (!chosen) {
            services_.message(this, "Por favor, seleccione una impresora.");
            return -1;
        }
        auto node = data_.database.FindPrinter(*chosen);
        if (!node) node = std::make_shared<CPrinterNode>(chosen->name);
        // Written to a stored node as well, so it takes on the driver and port of the printer
        // chosen now.
        node->SetDriver(chosen->GetDriver());
        node->SetPort(chosen->GetPort());
        // The shared fields are assigned after the lookup and the setters, so an exception there
        // leaves the earlier choice in place.
        data_.printerQueue = *chosen;
        data_.printer = std::move(node);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

CScannerPage::CScannerPage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services), list_(new QListWidget(this)), listBox_(list_)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        Text("Por favor, seleccione un escáner con el cual se creará un modo de corrección de color.", this));
    layout->addWidget(list_, 1);
}

void CScannerPage::ShowList(const std::vector<DetectedScanner>& scanners)
{
    // Keep the person's choice when the full list arrives.
    const DetectedScanner* before = listBox_.GetSelectedEntry(scanners_);
    // The name is copied because `before` points into scanners_, which the next line replaces. The
    // name, not the index, finds the scanner again, as its position can differ in the new list; if
    // it is gone, row 0 stays selected.
    const std::string chosen = before ? before->displayName : std::string();
    scanners_ = scanners;
    listBox_.Fill(scanners_, 0);
    if (!chosen.empty()) {
        const auto found = list_->findItems(Qt8(chosen), Qt::MatchExactly);
        if (!found.isEmpty()) list_->setCurrentItem(found.front());
    }
}

void CScannerPage::OnInitDialog()
{
    SheetBusy busy(Sheet());
    CMessageWnd wait("Getting Available Scanners");
    try {
        // The full list can arrive after the page is deleted; the QPointer is null by then and the
        // callback does nothing.
        QPointer<CScannerPage> self(this);
        ShowList(services_.listScanners([self](const std::vector<DetectedScanner>& full) {
            if (self) self->ShowList(full);
        }));
    } catch (const std::exception&) {
        services_.message(this,
                          "Se ha producido un error al obtener información del escáner. Puede ser que no "
                          "estén listados todos los escáneres.");
    }
}

int CScannerPage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    try {
        const DetectedScanner* entry = listBox_.GetSelectedEntry(scanners_);
        if (!entry) {
            services_.message(this, "Por favor, seleccione un escáner.");
            return -1;
        }
        // A copy, since `entry` points into scanners_ and would dangle if ShowList replaced the
        // list.
        const DetectedScanner chosen = *entry;
        auto node = StoredScanner(*data_.printer, chosen);
        if (!node) node = std::make_shared<CScannerNode>(chosen.displayName);
        node->SetDescriptionFile(chosen.scannerFile);
        // The source is carried by the entry: device names have colons of
        // their own, so the display text cannot be cut back into one.
        const bool twain = chosen.kind != DetectedScanner::DriverKind;
        node->SetSourceName(twain ? chosen.twainProductName : chosen.displayName);
        node->SetTwain(twain);
        // Going back and pressing Next with the same entry keeps the open device; only a different
        // entry, or no handle, opens one.
        if (!data_.scannerHandle || !(data_.openedEntry == chosen)) {
            // A device opens once at a time: let the old one go first.
            data_.scannerHandle.reset();
            data_.scannerHandle = services_.openScanner(chosen, this);
            data_.openedEntry = chosen;
        }
        // Reached only once the device is open, so a failed opening leaves the earlier scanner
        // node in the shared data.
        data_.scanner = std::move(node);
        return 0;
    } catch (const std::exception&) {
        // With the entry forgotten, a handle left from an earlier pass is not taken as belonging
        // to the next choice.
        data_.openedEntry = {};
        services_.message(this,
                          "Se ha producido un error al obtener información del escáner. Puede ser que no "
                          "estén listados todos los escáneres.");
        return -1;
    }
}
