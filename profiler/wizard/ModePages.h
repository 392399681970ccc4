#pragma once

#include "WizardData.h"
#include "WizardSheet.h"

#include "platform/DevMode.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Names the new mode and takes the printer settings it stands for.
class CModePage : public CWizardPage {
public:
    static constexpr int kTemplate = 134;
    CModePage(WizardData& data, const WizardServices& services);

    QLineEdit* NameEdit() const { return edit_; }
    QPushButton* SetupButton() const { return setup_; }

    int OnWizardNext() override;
    void OnPrinterSetup();

private:
    std::optional<platform::DevModeRecord> PrinterSettings() const;

    WizardData& data_;
    const WizardServices& services_;
    QLineEdit* edit_;
    QPushButton* setup_;
    // The settings chosen through the set-up button, for this printer.
    std::optional<platform::DevModeRecord> chosen_;
    std::string chosenFor_;
};

// Prints the patch chart on the mode's printer.
class CPrintChartPage : public CWizardPage {
public:
    static constexpr int kTemplate = 142;
    CPrintChartPage(WizardData& data, const WizardServices& services);
    int OnWizardNext() override;

private:
    WizardData& data_;
    const WizardServices& services_;
};

// The store's refusal as a box: its text, and its details when it has them.
void TellRefusal(QWidget* parent, const WizardServices& services, const StoreResult& refused);

// What the person is told when a scanned sheet is not the chart page asked
// for (0 or 1 of `chartPageCount`), or was not read whole.
std::string SheetMessage(PatchChart::PageScan scanned, int chartPage, int chartPageCount);

// Scans the printed chart pages one by one, builds the profile and stores the
// mode.
class CScanChartPage : public CWizardPage {
public:
    static constexpr int kTemplate = 141;
    CScanChartPage(WizardData& data, const WizardServices& services);

    int ChartPage() const { return chartPage_; }
    QLabel* Request() const { return request_; }

    void OnInitDialog() override;
    void OnShown() override { UpdateText(); }
    int OnWizardNext() override;
    int OnWizardBack() override;
    int OnQuerySiblings(int first, int second) override;
    void UpdateText();

private:
    WizardData& data_;
    const WizardServices& services_;
    int chartPage_ = 0;
    int chartPageCount_ = 2;
    QLabel* intro_;
    QLabel* request_;
    QLabel* note_;
};

// Offers another pass or the end.
class CFinishPage : public CWizardPage {
public:
    static constexpr int kTemplate = 140;
    CFinishPage();

    QRadioButton* ContinueChoice() const { return continue_; }
    QRadioButton* FinishChoice() const { return finish_; }

    void OnInitDialog() override;
    void OnShown() override;

private:
    void Reset();

    QRadioButton* continue_;
    QRadioButton* finish_;
};
