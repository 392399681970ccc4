/*
 * Moves a stack of pages by the answers their Next and Back handlers give. A button press asks the
 * active page, Follow turns the answer into a page, and SetActivePage shows it and runs its hooks.
 * A page can also move the sheet itself and answer -1, so that Follow leaves it there. The pages
 * set which buttons are enabled, and SheetBusy blocks the sheet while they work.
 */
#include "WizardSheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CWizardPage::CWizardPage(int templateId, QString caption) : templateId_(templateId) { setWindowTitle(caption); }

int CWizardPage::OnWizardNext()
{
    if (!nextPage_) return 0;
    // The target learns its way back before its hooks run; the -1 below then keeps Follow from
    // moving a second time.
    nextPage_->SetBackPage(this);
    sheet_->SetActivePage(nextPage_);
    return -1;
}

int CWizardPage::OnWizardBack()
{
    if (!backPage_) return 0;
    sheet_->SetActivePage(backPage_);
    return -1;
}

CWizardSheet::CWizardSheet(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    stack_ = new QStackedWidget(this);
    stack_->setMinimumSize(460, 260);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    back_ = new QPushButton(QStringLiteral("< Atrás"), this);
    next_ = new QPushButton(QStringLiteral("Siguiente >"), this);
    finish_ = new QPushButton(QStringLiteral("Finalizar"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    help_ = new QPushButton(QStringLiteral("Ayuda"), this);
    // Without this a focused button would take over Enter from the default that SetWizardButtons
    // picks.
    for (QPushButton* button : { back_, next_, finish_, cancel_, help_ }) button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(finish_);
    buttons->addSpacing(8);
    buttons->addWidget(cancel_);
    buttons->addWidget(help_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, &CWizardSheet::PressBack);
    connect(next_, &QPushButton::clicked, this, &CWizardSheet::PressNext);
    connect(finish_, &QPushButton::clicked, this, &CWizardSheet::PressFinish);
    connect(cancel_, &QPushButton::clicked, this, &CWizardSheet::PressCancel);
    connect(help_, &QPushButton::clicked, this, &CWizardSheet::helpRequested);
    SetWizardButtons(buttons_);
}

CWizardSheet::~CWizardSheet() = default;

void CWizardSheet::AddPage(CWizardPage* page)
{
    // Must come before SetActivePage, whose hooks call Sheet().
    page->AttachToSheet(this);
    pages_.push_back(page);
    stack_->addWidget(page);
    if (pages_.size() == 1) SetActivePage(page);
}

void CWizardSheet::RemovePage(int index)
{
    CWizardPage* page = GetPage(index);
    // If this was the showing page, Qt brings up another by itself, without OnInitDialog or
    // OnShown.
    stack_->removeWidget(page);
    page->setParent(nullptr);
    page->AttachToSheet(nullptr);
    pages_.erase(pages_.begin() + index);
}

CWizardPage* CWizardSheet::GetActivePage() const { return static_cast<CWizardPage*>(stack_->currentWidget()); }

int CWizardSheet::GetActiveIndex() const { return stack_->currentIndex(); }

CWizardPage* CWizardSheet::FindPage(int templateId) const
{
    for (CWizardPage* page : pages_)
        if (page->TemplateId() == templateId) return page;
    return nullptr;
}

// Null is ignored, so an answer with an unknown template id leaves the sheet where it is.
void CWizardSheet::SetActivePage(CWizardPage* page)
{
    if (!page) return;
    stack_->setCurrentWidget(page);
    if (!page->Initialised()) {
        // Marked first, so activating the page again from within OnInitDialog does not initialise
        // it twice.
        page->MarkInitialised();
        page->OnInitDialog();
    }
    page->OnShown();
}

void CWizardSheet::SetWizardButtons(int flags)
{
    buttons_ = flags;
    // Back and Next together are 1 | 2 = 3: Finish is disabled and Next becomes the default.
    back_->setEnabled(flags & PSWIZB_BACK);
    next_->setEnabled(flags & PSWIZB_NEXT);
    finish_->setEnabled(flags & PSWIZB_FINISH);
    (flags & PSWIZB_FINISH ? finish_ : next_)->setDefault(true);
}

int CWizardSheet::QuerySiblings(int first, int second)
{
    for (CWizardPage* page : pages_) {
        if (page == GetActivePage()) continue;
        if (const int answer = page->OnQuerySiblings(first, second)) return answer;
    }
    return 0;
}

void CWizardSheet::Follow(int answer, int step)
{
    if (answer < 0) return;
    if (answer == 0) {
        // From index 1 with step +1 this shows page 2; past either end the sheet stays put.
        const int index = GetActiveIndex() + step;
        if (index >= 0 && index < GetPageCount()) SetActivePage(GetPage(index));
        return;
    }
    SetActivePage(FindPage(answer));
}

void CWizardSheet::PressNext()
{
    // The enabled test also covers direct calls, and it fails while SheetBusy has the whole sheet
    // disabled.
    if (CWizardPage* page = GetActivePage(); page && next_->isEnabled()) Follow(page->OnWizardNext(), +1);
}

void CWizardSheet::PressBack()
{
    if (CWizardPage* page = GetActivePage(); page && back_->isEnabled()) Follow(page->OnWizardBack(), -1);
}

void CWizardSheet::PressFinish()
{
    if (finish_->isEnabled()) accept();
}

void CWizardSheet::PressCancel() { reject(); }

SheetBusy::SheetBusy(CWizardSheet* sheet) : sheet_(sheet)
{
    if (sheet_) sheet_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

SheetBusy::~SheetBusy()
{
    // Qt stacks override cursors, so each one set needs one restore; the destructor gives it on
    // early returns and exceptions too.
    QApplication::restoreOverrideCursor();
    if (sheet_) sheet_->setEnabled(true);
}
