#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class CWizardSheet;

// Which of the sheet's buttons a page offers.
enum WizardButton : int {
    PSWIZB_BACK = 1,
    PSWIZB_NEXT = 2,
    PSWIZB_FINISH = 4,
};

// A wizard page. Next and Back answer -1 (stay; the page may have moved the
// sheet itself), 0 (the neighbour in sheet order) or a page's template id.
// With a next or back page set, the page jumps there instead of moving to its
// neighbour, and the page it jumps to learns where it came from.
class CWizardPage : public QWidget {
public:
    CWizardPage(int templateId, QString caption = QStringLiteral("Tintora"));

    int TemplateId() const { return templateId_; }
    CWizardSheet* Sheet() const { return sheet_; }
    void AttachToSheet(CWizardSheet* sheet) { sheet_ = sheet; }

    // Called once, before the page is first shown.
    virtual void OnInitDialog() { }
    // Called every time the page becomes the active page.
    virtual void OnShown() { }
    virtual int OnWizardNext();
    virtual int OnWizardBack();
    virtual int OnQuerySiblings(int, int) { return 0; }

    virtual void SetBackPage(CWizardPage* page) { backPage_ = page; }
    virtual void SetNextPage(CWizardPage* page) { nextPage_ = page; }
    CWizardPage* BackPage() const { return backPage_; }
    CWizardPage* NextPage() const { return nextPage_; }

    bool Initialised() const { return initialised_; }
    void MarkInitialised() { initialised_ = true; }

private:
    int templateId_;
    CWizardSheet* sheet_ = nullptr;
    CWizardPage* backPage_ = nullptr;
    CWizardPage* nextPage_ = nullptr;
    bool initialised_ = false;
};

// The wizard's sheet: pages in sheet order, one showing at a time, and the
// Back, Next, Finish, Cancel and Help buttons. It moves only where the pages'
// answers say, so a page can be entered any number of times.
class CWizardSheet : public QDialog {
    Q_OBJECT
public:
    explicit CWizardSheet(const QString& caption, QWidget* parent = nullptr);
    ~CWizardSheet() override;

    void AddPage(CWizardPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CWizardPage* GetPage(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    CWizardPage* GetActivePage() const;
    int GetActiveIndex() const;
    void SetActivePage(CWizardPage* page);
    CWizardPage* FindPage(int templateId) const;

    void SetWizardButtons(int flags);
    int WizardButtons() const { return buttons_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* FinishButton() const { return finish_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Sends the query to every page but the active one; the first nonzero
    // answer ends it.
    int QuerySiblings(int first, int second);

    void PressNext();
    void PressBack();
    void PressFinish();
    void PressCancel();

signals:
    void helpRequested();

private:
    void Follow(int answer, int step);

    std::vector<CWizardPage*> pages_;
    QStackedWidget* stack_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_ = nullptr;
    int buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
};

// Disables the sheet and shows the wait cursor while a page works.
class SheetBusy {
public:
    explicit SheetBusy(CWizardSheet* sheet);
    ~SheetBusy();
    SheetBusy(const SheetBusy&) = delete;
    SheetBusy& operator=(const SheetBusy&) = delete;

private:
    CWizardSheet* sheet_;
};
