#pragma once

#include "WizardData.h"
#include "WizardSheet.h"

#include <memory>

// The program's name, the program file's own ("velkar32"): the sheet's
// caption and every message box's.
QString ProgramName();

// A program that is one sheet: made, filled with pages, run modally, emptied.
class CSheetApp {
public:
    explicit CSheetApp(QString title) : title_(std::move(title)) { }
    virtual ~CSheetApp();
    CSheetApp(const CSheetApp&) = delete;
    CSheetApp& operator=(const CSheetApp&) = delete;

    // Runs the sheet once; false: the program ends when it closes.
    virtual bool InitInstance();

    virtual void CreateSheet();
    virtual void AddPages() { }
    virtual void AddPage(CWizardPage* page) { sheet_->AddPage(page); }
    virtual void SetSheetMode() { }
    virtual void OnSheetClosed() { }
    virtual void RunSheet() { sheet_->exec(); }
    virtual QString GetTitle() const { return title_; }
    virtual void DeletePages();

    CWizardSheet* Sheet() const { return sheet_.get(); }

private:
    QString title_;
    std::unique_ptr<CWizardSheet> sheet_;
};

class CWizardApp : public CSheetApp {
public:
    using CSheetApp::CSheetApp;
};

// velkar32: the eight pages over the store, the printer list and the scanners.
class CTintoraApp : public CWizardApp {
public:
    CTintoraApp(ProfileStore& store, WizardServices services);
    ~CTintoraApp() override;

    void CreateSheet() override;
    void AddPages() override;
    void OnHelp();
    // The program ends (SIGTERM, SIGINT, SIGHUP), from the GUI thread's event
    // loop: a change of the tree runs on this thread without one, so it is
    // whole by then; none begins afterwards. The sheet and its boxes close.
    void RequestEnd();

    WizardData& Data() { return data_; }
    template <typename Page> Page* FindPage() const { return static_cast<Page*>(Sheet()->FindPage(Page::kTemplate)); }

private:
    WizardServices services_;
    WizardData data_;
};
