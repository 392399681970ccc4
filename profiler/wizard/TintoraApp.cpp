/*
 * Runs the wizard as one modal sheet: InitInstance makes it, fills it with pages, runs it and then
 * empties it, through steps that a subclass can override. CTintoraApp supplies the pages, handing
 * its data_ and services_ by reference to those that need them, and can end the run early through
 * RequestEnd.
 */
#include "TintoraApp.h"

#include "DeleteModePage.h"
#include "ModePages.h"
#include "StartPages.h"

#include "platform/WinHelp.h"

#include <QCoreApplication>

QString ProgramName() { return QCoreApplication::applicationName(); }

CSheetApp::~CSheetApp() = default;

bool CSheetApp::InitInstance()
{
    CreateSheet();
    AddPages();
    SetSheetMode();
    RunSheet();
    OnSheetClosed();
    DeletePages();
    return false;
}

void CSheetApp::CreateSheet() { sheet_ = std::make_unique<CWizardSheet>(GetTitle()); }

void CSheetApp::DeletePages()
{
    // The sheet is null until CreateSheet has run, and a second call finds no pages left. A page
    // leaves the sheet before it is deleted.
    while (sheet_ && sheet_->GetPageCount() > 0) {
        CWizardPage* page = sheet_->GetPage(0);
        sheet_->RemovePage(0);
        delete page;
    }
}

CTintoraApp::CTintoraApp(ProfileStore& store, WizardServices services)
    : CWizardApp(ProgramName()), services_(std::move(services)), data_(store)
{
}

CTintoraApp::~CTintoraApp()
{
    // Pages refer to data_ and services_, which are destroyed before the base class's sheet, so
    // the pages must go first.
    DeletePages();
    data_.scannerHandle.reset();
}

void CTintoraApp::CreateSheet()
{
    CWizardApp::CreateSheet();
    QObject::connect(Sheet(), &CWizardSheet::helpRequested, Sheet(), [this] { OnHelp(); });
}

void CTintoraApp::RequestEnd()
{
    data_.ending = true;
    // Every event loop ends, a box's too.
    QCoreApplication::exit(0);
}

void CTintoraApp::OnHelp() { platform::ApplicationWinHelp(Sheet(), platform::HELP_CONTENTS, 0); }

void CTintoraApp::AddPages()
{
    auto* welcome = new CWelcomePage;
    auto* printer = new CPrinterPage(data_, services_);
    auto* scanner = new CScannerPage(data_, services_);
    auto* mode = new CModePage(data_, services_);
    auto* printChart = new CPrintChartPage(data_, services_);
    auto* deleteMode = new CDeleteModePage(data_, services_);
    auto* scanChart = new CScanChartPage(data_, services_);
    auto* finish = new CFinishPage;
    for (CWizardPage* page : std::initializer_list<CWizardPage*> { welcome, printer, scanner, mode, printChart,
                                                                   scanChart, deleteMode, finish })
        AddPage(page);
    welcome->SetAddPage(printer);
    welcome->SetDeletePage(deleteMode);
    // The neighbour in sheet order is the delete page; this link jumps over it to the finish page.
    scanChart->SetNextPage(finish);
    deleteMode->SetBackPage(welcome);
    deleteMode->SetNextPage(finish);
    finish->SetNextPage(welcome);
}
