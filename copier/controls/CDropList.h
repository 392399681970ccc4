#pragma once
// The pop-up half of the copier's drop-down controls: a borderless top-most
// window under its drop button holding a list of bitmap rows with captions.
// The row under the pointer is highlighted without a press; a click, Enter,
// Esc or leaving the window ends the list, and the pop-up reports the row
// chosen (or -1) with dropChoice. The pop-up never closes itself.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <vector>

// Where a list of size w x h opens for a button at `anchor`: under it, moved
// left to end at the screen's right edge, above the button when it would pass
// the screen's bottom.
QPoint PlaceDropList(const QRect& anchor, QSize list, QSize screen);

class CDropListBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCancelled = 0xFFFF;
    static constexpr int kFocusLost = 0xFFFE;
    static constexpr int kNoSelection = -1; // LB_ERR

    explicit CDropListBox(QWidget* parent = nullptr);
    int GetListWidth() const { return rowWidth_; }
    int GetRowHeight() const { return rowHeight_; }
    void AddRow(quintptr data);
    int Count() const { return static_cast<int>(rows_.size()); }
    quintptr RowData(int row) const { return rows_[static_cast<size_t>(row)]; }
    int CurrentSelection() const { return selection_; }
    void SetSelection(int row);
    int TopIndex() const { return top_; }
    int VisibleRows() const;
    bool Tracking() const { return tracking_; }
    bool Inside() const { return inside_; }
    // Posts the end of the list to the pop-up: the selection, or cancelled.
    void EndList(bool ok);
    // Pointer handling in this list's coordinates; the pop-up forwards what
    // happens outside the list.
    void Press(QPoint at);
    void Move(QPoint at);
    void Release(QPoint at);

signals:
    void listEnd(int value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    virtual void DrawBitmap(QPainter& painter, const QRect& row, quintptr data, bool selected) = 0;
    virtual void DrawRow(QPainter& painter, int row, const QRect& rect);

    int rowWidth_ = 100;
    int rowHeight_ = 20;

private:
    int RowAt(QPoint at) const;
    void ScrollToShow(int row);
    std::vector<quintptr> rows_;
    int selection_ = -1;
    int top_ = 0;
    bool tracking_ = false;
    bool inside_ = true;
    bool pressSeen_ = false;
    bool ended_ = false;
};

// Rows drawn from a row bitmap (and optional mask), at most six visible,
// with scroll arrows. Item data are pointers to the row captions.
class CBitmapDropList : public CDropListBox {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleRows = 6;
    explicit CBitmapDropList(QWidget* parent = nullptr);
    // A row bitmap that cannot be loaded keeps the default row size.
    void LoadBitmaps(unsigned rowBitmap, unsigned rowMask);

protected:
    void DrawBitmap(QPainter& painter, const QRect& row, quintptr data, bool selected) override;
    void DrawRow(QPainter& painter, int row, const QRect& rect) override;

private:
    QImage rowImage_, rowMask_;
};

class CDropList : public QWidget {
    Q_OBJECT
public:
    CDropList();
    ~CDropList() override;
    void AddItem(quintptr data) { items_.push_back(data); }
    virtual bool IsSameItem(quintptr a, quintptr b) const { return a == b; }
    int SelectItem(quintptr data);
    void SetCurrentIndex(int index) { current_ = index; }
    int CurrentIndex() const { return current_; }
    const std::vector<quintptr>& Items() const { return items_; }
    // Opens the window at the anchor (screen coordinates).
    virtual void Popup(QWidget* owner, const QRect& anchor, bool notify);
    bool WindowCreated() const { return created_; }
    CDropListBox* List() const { return list_; }
    void CaptureMouse();

signals:
    void dropChoice(int index);

protected:
    virtual CDropListBox* CreateList() = 0;
    virtual void OnItemChosen(int) { }
    virtual int MaxVisibleRows() const { return 0; } // 0: all
    // The plain pop-up is 10 pixels wider and higher than its list, which
    // sits at (4, 4) inside a sunken frame; the bitmap pop-up is its list.
    virtual bool Framed() const { return true; }
    static constexpr int kFrameInset = 4;
    static constexpr int kFrameGrowth = 10;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void OnListEnd(int value);
    std::vector<quintptr> items_;
    int current_ = -1;
    bool notify_ = true;
    bool created_ = false;
    bool reported_ = false;
    CDropListBox* list_ = nullptr; // child of this window
};

class CDropListBitmap : public CDropList {
    Q_OBJECT
public:
    void SetItemBitmaps(unsigned rowBitmap, unsigned rowMask) { rowBitmap_ = rowBitmap, rowMask_ = rowMask; }
    void AppendItem(quintptr data) { AddItem(data); }
    void SetListFont(const QFont& font);

protected:
    CDropListBox* CreateList() override;
    int MaxVisibleRows() const override { return CBitmapDropList::kMaxVisibleRows; }
    bool Framed() const override { return false; }
    // Draws nothing of its own: the list covers it.
    void paintEvent(QPaintEvent*) override { }

private:
    unsigned rowBitmap_ = 0, rowMask_ = 0;
};
