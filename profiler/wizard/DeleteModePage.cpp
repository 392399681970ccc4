/*
 * Lists the stored printers, scanners and modes as a tree and deletes the branch the person picks.
 * OnShown rebuilds the tree from the database, and FillModeTree ties each item to its store node.
 * OnWizardNext hands the selection to DeleteSelectedTreeItem, which asks first, then changes the
 * store and only then the tree. A failure in the store travels up as an exception and becomes a
 * message in OnWizardNext, with the page kept open.
 */
#include "DeleteModePage.h"

#include "MessageWnd.h"
#include "StoreError.h"
#include "TextSubstitution.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kNodeRole = Qt::UserRole;

std::string Text(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }

// A folder is named by the driver text its printers share: the person knows
// the printers by their queues' names.
std::map<std::string, std::string> QueueNamesByDriver(const WizardServices& services)
{
    std::map<std::string, std::string> labels;
    if (!services.listPrinters) return labels;
    try {
        for (const PrinterInfo& printer : services.listPrinters()) {
            // The driver text is the key a stored printer is looked up by, so a queue without one
            // cannot be matched.
            if (printer.GetDriver().empty()) continue;
            std::string& label = labels[printer.GetDriver()];
            // Queues sharing a driver are joined in listing order: "Oficina" and then "Taller"
            // give "Oficina, Taller".
            label += (label.empty() ? "" : ", ") + printer.name;
        }
    } catch (const std::exception&) {
        // A half-read list would name only some of the queues, so none are used and the tree falls
        // back to the stored names.
        labels.clear();
    }
    return labels;
}

}

CModeTree::CModeTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragEnabled(false);
}

// Goes depth first, one tree level for each store level. Labels replace names at the root only,
// since the recursive call passes none.
void CModeTree::FillModeTree(const CNodeList& nodes, QTreeWidgetItem* parent,
                             const std::map<std::string, std::string>& printerLabels)
{
    for (const auto& node : nodes) {
        // Items hold bare pointers, so this shared reference is what keeps a node valid, even
        // after the store has dropped it.
        shown_.push_back(node);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        std::string label = node->GetName();
        if (const auto* printer = dynamic_cast<const CPrinterNode*>(node.get()); printer && !parent)
            if (const auto found = printerLabels.find(printer->GetDriver()); found != printerLabels.end())
                label = found->second;
        item->setText(0, QString::fromStdString(label));
        item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node.get())));
        CNodeList children;
        node->GetChildren(children);
        FillModeTree(children, item);
    }
}

CProfileNode* CModeTree::NodeOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<CProfileNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

CDeleteModePage::CDeleteModePage(WizardData& data, const WizardServices& services)
    : CWizardPage(kTemplate), data_(data), services_(services), tree_(new CModeTree(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QString::fromUtf8("Este paso borrará un modo de corrección de color existente."), this));
    layout->addWidget(new QLabel(QStringLiteral("Seleccione el modo que quiere borrar:"), this));
    layout->addWidget(tree_, 1);
}

void CDeleteModePage::OnShown()
{
    // Filled on every visit: an add pass may have stored what the last
    // filling did not know.
    SheetBusy busy(Sheet());
    CMessageWnd wait("Getting Profile Informaion");
    tree_->clear();
    try {
        tree_->FillModeTree(data_.database.GetPrinters(), nullptr, QueueNamesByDriver(services_));
        tree_->expandAll();
    } catch (const std::exception&) {
        services_.message(this, "Se ha producido un error al obtener información del perfil.");
    }
}

int CDeleteModePage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    try {
        // 0 means nothing was selected, the question was declined or the wizard is ending: the
        // page stays without a message.
        if (DeleteSelectedTreeItem() == 1) return CWizardPage::OnWizardNext();
    } catch (const StoreError& error) {
        services_.messageWithDetails(
            this, std::string("Se ha producido un error al eliminar el modo/perfil seleccionado.\n") + error.what(),
            error.Details());
    } catch (const std::exception& error) {
        services_.messageWithDetails(this, "Se ha producido un error al eliminar el modo/perfil seleccionado.",
                                     error.what());
    }
    return -1;
}

int CDeleteModePage::DeleteSelectedTreeItem()
{
    QTreeWidgetItem* item = tree_->currentItem();
    // The current item can be unselected, and then it must not be deleted.
    if (!item || !item->isSelected()) return 0;
    CProfileNode* node = CModeTree::NodeOf(item);
    QTreeWidgetItem* parentItem = item->parent();
    QTreeWidgetItem* grandparentItem = parentItem ? parentItem->parent() : nullptr;
    std::string question;
    // Depth tells what is being deleted: two ancestors mean a mode, one a scanner, none a printer.
    // The texts come from the items, so a printer is named in the question just as the tree shows
    // it.
    if (grandparentItem) {
        SubstituteArgs3(question, "¿Borrar el modo %1 para el escáner %2 y la impresora %3?", Text(item),
                        Text(parentItem), Text(grandparentItem));
    } else if (parentItem) {
        SubstituteArgs2(question, "¿Borrar todos los modos para el escáner %1 y la impresora %2?", Text(item),
                        Text(parentItem));
    } else {
        SubstituteArgs1(question, "¿Borrar todos los escáneres y modos para la impresora %1?", Text(item));
    }
    // The end may have been asked for while the question was shown.
    if (!services_.askYesNo(this, question) || data_.ending) return 0;
    if (parentItem) {
        if (CModeTree::NodeOf(parentItem)->RemoveChild(node) == 0)
            throw StoreError("'" + node->GetName() + "' no se ha encontrado.");
    } else {
        // Root items are filled from GetPrinters(), which is what the cast to a printer node
        // relies on.
        data_.database.RemovePrinter(static_cast<CPrinterNode*>(node));
    }
    // Reached only when the store call has not thrown, so a failed deletion leaves the item in
    // view. Deleting an item also takes its child items out of the tree.
    delete item;
    return 1;
}
