/*
 * Declares the pages that begin the wizard and the small adapters that tie a list widget to a
 * vector of printers or scanners. The printer and scanner pages own their vectors and write the
 * outcome of Next into a WizardData shared by reference. Each adapter must be given the same
 * vector for reading the selection as for filling the list.
 */
#pragma once

#include "WizardData.h"
#include "WizardSheet.h"

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

// Chooses between adding a mode and deleting one.
class CWelcomePage : public CWizardPage {
public:
    static constexpr int kTemplate = 131;
    CWelcomePage();

    void SetAddPage(CWizardPage* page) { addPage_ = page; }
    void SetDeletePage(CWizardPage* page) { deletePage_ = page; }
    QRadioButton* AddChoice() const { return add_; }
    QRadioButton* DeleteChoice() const { return delete_; }

    void OnInitDialog() override;
    void OnShown() override;
    int OnWizardNext() override;

private:
    // Not owned; while null, the matching choice falls back to the base class's Next.
    CWizardPage* addPage_ = nullptr;
    CWizardPage* deletePage_ = nullptr;
    QRadioButton* add_;
    QRadioButton* delete_;
};

// A list box whose items stand for the elements of a list kept beside it.
class CPrinterListBox {
public:
    // Borrows the widget, which the page owns as its Qt parent.
    explicit CPrinterListBox(QListWidget* list) : list_(list) { }
    void Fill(const std::vector<PrinterInfo>& printers, int selection);
    const PrinterInfo* GetSelectedPrinter(const std::vector<PrinterInfo>& printers) const;

private:
    QListWidget* list_;
};

// The scanner counterpart of CPrinterListBox, with rows labelled by displayName.
class CScannerListBox {
public:
    explicit CScannerListBox(QListWidget* list) : list_(list) { }
    void Fill(const std::vector<DetectedScanner>& scanners, int selection);
    const DetectedScanner* GetSelectedEntry(const std::vector<DetectedScanner>& scanners) const;

private:
    QListWidget* list_;
};

// Chooses the printer; a printer that is not listed can be typed.
class CPrinterPage : public CWizardPage {
public:
    static constexpr int kTemplate = 132;
    CPrinterPage(WizardData& data, const WizardServices& services);

    QListWidget* List() const { return list_; }
    QLineEdit* NameEdit() const { return edit_; }

    void OnInitDialog() override;
    int OnWizardNext() override;

private:
    void OnSelectionChanged();
    void OnEditChanged(const QString& text);

    // Held by reference, so both must outlive the page.
    WizardData& data_;
    const WizardServices& services_;
    // Selected rows are resolved to pointers into this vector, so replacing it calls for a new
    // Fill.
    std::vector<PrinterInfo> printers_;
    QListWidget* list_;
    QLineEdit* edit_;
    // Declared after list_, because members are initialised in this order and it takes that
    // pointer.
    CPrinterListBox listBox_;
    bool filling_ = false;
};

// Chooses the scanner and opens it for the scan-chart page.
class CScannerPage : public CWizardPage {
public:
    static constexpr int kTemplate = 133;
    CScannerPage(WizardData& data, const WizardServices& services);

    QListWidget* List() const { return list_; }

    void OnInitDialog() override;
    int OnWizardNext() override;

private:
    // Serves both the first list and the later full one, keeping the selection by name.
    void ShowList(const std::vector<DetectedScanner>& scanners);

    WizardData& data_;
    const WizardServices& services_;
    std::vector<DetectedScanner> scanners_;
    QListWidget* list_;
    CScannerListBox listBox_;
};
