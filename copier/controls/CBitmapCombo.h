#pragma once
// The copier's skinned drop-down list: the programming interface of a
// drop-down combo box over an embedded bitmap drop button that shows the
// selected item's text. After every use of the list (with or without a
// choice) and when it has items, selChange() is posted.
#include <QString>
#include <QWidget>
#include <list>

#include "CDropButton.h"

struct ComboItem {
    static constexpr int kMaxText = 79;
    QString text;
    quintptr data = 0;
};

class CBitmapCombo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFaceIdOffset = 1111;
    explicit CBitmapCombo(QWidget* parent = nullptr);

    void SetBitmaps(unsigned face, unsigned faceMask, unsigned rowBitmap, unsigned rowMask);
    void SizeToBitmap();
    void SetFont(const QFont& font);
    int SetCurSel(int index);
    int GetCurSel() const { return current_; }
    int AddString(const QString& text);
    int DeleteString(int index);
    int GetCount() const { return static_cast<int>(items_.size()); }
    int SetItemData(int index, quintptr data);
    quintptr GetItemData(int index) const;
    int SelectString(int start, const QString& text);
    int GetLBText(int index, QString& text) const;
    CBitmapDropButton& Face() { return face_; }

signals:
    void selChange();

protected:
    void resizeEvent(QResizeEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { }

private:
    const ComboItem* At(int index) const;
    ComboItem* At(int index);
    void OnFaceCommand();

    CBitmapDropButton face_;
    std::list<ComboItem> items_; // stable addresses while a list borrows the texts
    qint16 current_ = 0;
};
