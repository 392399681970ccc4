#include "DeleteModePage.h"

#include "MessageWnd.h"
#include "StoreError.h"
#include "TextSubstitution.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kNodeRole = Qt::UserRole;

}

CModeTree::CModeTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragEnabled(false);
}

void CModeTree::FillModeTree(const CNodeList& nodes, QTreeWidgetItem* parent)
{
    for (const auto& node : nodes) {
        shown_.push_back(node);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(node->GetName()));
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
        tree_->FillModeTree(data_.database.GetPrinters(), nullptr);
        tree_->expandAll();
    } catch (const std::exception&) {
        services_.message(this, "Se ha producido un error al obtener información del perfil.");
    }
}

int CDeleteModePage::OnWizardNext()
{
    SheetBusy busy(Sheet());
    try {
        if (DeleteSelectedTreeItem() == 1) return CWizardPage::OnWizardNext();
    } catch (const std::exception& error) {
        std::string text = "Se ha producido un error al eliminar el modo/perfil seleccionado.";
        if (*error.what()) text += std::string("\n") + error.what();
        services_.message(this, text);
    }
    return -1;
}

int CDeleteModePage::DeleteSelectedTreeItem()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !item->isSelected()) return 0;
    CProfileNode* node = CModeTree::NodeOf(item);
    QTreeWidgetItem* parentItem = item->parent();
    QTreeWidgetItem* grandparentItem = parentItem ? parentItem->parent() : nullptr;
    std::string question;
    if (grandparentItem) {
        SubstituteArgs3(question, "¿Borrar el modo %1 para el escáner %2 y la impresora %3?", node->GetName(),
                        CModeTree::NodeOf(parentItem)->GetName(), CModeTree::NodeOf(grandparentItem)->GetName());
    } else if (parentItem) {
        SubstituteArgs2(question, "¿Borrar todos los modos para el escáner %1 y la impresora %2?", node->GetName(),
                        CModeTree::NodeOf(parentItem)->GetName());
    } else {
        SubstituteArgs1(question, "¿Borrar todos los escáneres y modos para la impresora %1?", node->GetName());
    }
    if (!services_.askYesNo(this, question)) return 0;
    if (parentItem) {
        if (CModeTree::NodeOf(parentItem)->RemoveChild(node) == 0)
            throw StoreError("'" + node->GetName() + "' no se ha encontrado.");
    } else {
        data_.database.RemovePrinter(static_cast<CPrinterNode*>(node));
    }
    delete item;
    return 1;
}
