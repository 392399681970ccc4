/*
 * Keeps a list of texts, each with a data value, and shows the selected text as the caption of a
 * drop button that fills the widget. The button's notify signal leads to OnFaceCommand, which
 * tells by PopupWindowExists() what to do: without a window it lends the popup the texts, with one
 * it takes over the choice and posts selChange(). Selecting from code changes the caption but
 * emits nothing.
 */
#include "CBitmapCombo.h"

#include <QMetaObject>

CBitmapCombo::CBitmapCombo(QWidget* parent) : QWidget(parent), face_(this)
{
    face_.setGeometry(rect());
    connect(&face_, &CDropButton::notify, this, &CBitmapCombo::OnFaceCommand);
}

void CBitmapCombo::SetBitmaps(unsigned face, unsigned faceMask, unsigned rowBitmap, unsigned rowMask)
{
    face_.LoadBitmaps(face, faceMask, rowBitmap, rowMask);
}

void CBitmapCombo::SizeToBitmap()
{
    if (!face_.FaceSize().isEmpty()) resize(face_.FaceSize());
}

void CBitmapCombo::resizeEvent(QResizeEvent*) { face_.setGeometry(rect()); }

void CBitmapCombo::SetFont(const QFont& font)
{
    setFont(font);
    face_.setFont(font);
}

// The range check behind the index methods: they take null as a bad index and answer -1, or 0 in
// GetItemData.
const ComboItem* CBitmapCombo::At(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return &*std::next(items_.begin(), index);
}

ComboItem* CBitmapCombo::At(int index)
{
    return const_cast<ComboItem*>(static_cast<const CBitmapCombo*>(this)->At(index));
}

int CBitmapCombo::SetCurSel(int index)
{
    const ComboItem* item = At(index);
    if (!item) return -1;
    current_ = static_cast<qint16>(index);
    face_.SetCaption(item->text);
    return index;
}

int CBitmapCombo::AddString(const QString& text)
{
    items_.push_back({ text.left(ComboItem::kMaxText), 0 });
    return GetCount() - 1;
}

int CBitmapCombo::DeleteString(int index)
{
    if (!At(index)) return -1;
    items_.erase(std::next(items_.begin(), index));
    return GetCount();
}

int CBitmapCombo::SetItemData(int index, quintptr data)
{
    ComboItem* item = At(index);
    if (!item) return -1;
    item->data = data;
    return index;
}

quintptr CBitmapCombo::GetItemData(int index) const
{
    const ComboItem* item = At(index);
    return item ? item->data : 0;
}

// The search includes start itself, does not wrap round, and needs the whole text to match, case
// included.
int CBitmapCombo::SelectString(int start, const QString& text)
{
    for (int i = std::max(start, 0); i < GetCount(); ++i)
        if (At(i)->text == text) return SetCurSel(i);
    return -1;
}

int CBitmapCombo::GetLBText(int index, QString& text) const
{
    const ComboItem* item = At(index);
    if (!item) return -1;
    text = item->text;
    return static_cast<int>(text.size());
}

void CBitmapCombo::OnFaceCommand()
{
    CDropList* popup = face_.GetPopup();
    if (!popup) return;
    if (!face_.PopupWindowExists()) {
        auto* bitmapPopup = dynamic_cast<CDropListBitmap*>(popup);
        // The popup gets the address of each text, so an item must outlive the popup's use of it.
        for (const ComboItem& item : items_)
            if (bitmapPopup) bitmapPopup->AppendItem(reinterpret_cast<quintptr>(&item.text));
        return;
    }
    if (GetCount() == 0) return;
    if (face_.GetChoice() >= 0) SetCurSel(face_.GetChoice());
    // Queued, so receivers run from the event loop after this handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { emit selChange(); }, Qt::QueuedConnection);
}
