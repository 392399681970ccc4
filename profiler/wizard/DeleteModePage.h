#pragma once

#include "WizardData.h"
#include "WizardSheet.h"

#include <QTreeWidget>

#include <map>
#include <string>

// The stored printers, their scanners and their modes; every item keeps its
// store node.
class CModeTree : public QTreeWidget {
public:
    explicit CModeTree(QWidget* parent = nullptr);

    // Printers at the root are shown by `printerLabels` of their driver text
    // when it has one (the installed queues that print through the folder).
    void FillModeTree(const CNodeList& nodes, QTreeWidgetItem* parent,
                      const std::map<std::string, std::string>& printerLabels = {});
    static CProfileNode* NodeOf(const QTreeWidgetItem* item);

private:
    // The nodes the items point at, alive while the tree shows them.
    CNodeList shown_;
};

// Deletes a stored mode, a scanner's modes or a printer's whole folder.
class CDeleteModePage : public CWizardPage {
public:
    static constexpr int kTemplate = 138;
    CDeleteModePage(WizardData& data, const WizardServices& services);

    CModeTree* Tree() const { return tree_; }

    void OnShown() override;
    int OnWizardNext() override;

    // 1 when something was deleted, else 0; store failures pass as exceptions.
    int DeleteSelectedTreeItem();

private:
    WizardData& data_;
    const WizardServices& services_;
    CModeTree* tree_;
};
