/*
 * Keeps the size edits, size list, zoom counter and printed size in step with the crop and zoom,
 * which live in the scan area and the printer. A user's action goes through layout_, then the Show
 * methods and SyncSizeList read the result back into the controls. While code fills the edits
 * editsLive_ is false, so their change signals are not taken for typing. Other parts learn of
 * changes through signals: one for the crop, one for automatic cropping and one for a preview that
 * no longer fits.
 */
#include "CScalingPanel.h"

#include "AdjustmentSteps.h"
#include "CBitmapCombo.h"
#include "CRepeatButton.h"
#include "CSevenSegmentCounter.h"
#include "DeviceChoices.h"
#include "PaperComboFilling.h"
#include "SizeEditText.h"
#include "SizeListChoice.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace {

constexpr int kMaxEditText = 31;
constexpr double kNoPaperWidth = 8.5, kNoPaperHeight = 11.0;

// Two decimals throughout: 8.5 shows as 8.50.
QString Inches(double value) { return QString::asprintf("%2.2f", value); }

// Zero and all bits set both mark a list row with no paper behind it.
bool IsPaperData(quintptr data) { return data != 0 && data != static_cast<quintptr>(-1); }

}

CScalingPanel::CScalingPanel(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent)
    : TabPageBase(235, parent), scanArea_(scanArea), printer_(printer), layout_(scanArea, printer)
{
}

// The edits lose the focus while the base class deletes them: the page no
// longer answers by then.
CScalingPanel::~CScalingPanel()
{
    for (QLineEdit* edit : { widthEdit_, heightEdit_ })
        if (edit) edit->removeEventFilter(this);
}

bool CScalingPanel::Create()
{
    // Without its skin the page stays without controls, and the Show methods skip those that are
    // missing.
    if (!LoadSkin()) return false;

    zoomCounter_ = new CSevenSegmentCounter(3, 0, this);
    // Three whole 26-pixel digits: a little wider than 70 pixels.
    zoomCounter_->setGeometry(81, 172, 78, 34);
    zoomCounter_->SetValue(static_cast<int>(scanArea_->GetZoom()));

    zoomUp_ = new CRepeatButton(this);
    zoomUp_->setControlId(1021);
    zoomUp_->LoadBitmapsById(127, 128, 180);
    zoomUp_->SizeToContent();
    zoomUp_->move(166, 161);
    connect(zoomUp_, &CRepeatButton::command, this, [this] { OnZoomStep(true); });
    connect(zoomUp_, &CRepeatButton::repeatEnd, this, &CScalingPanel::UpdateControls);
    zoomDown_ = new CRepeatButton(this);
    zoomDown_->setControlId(1022);
    zoomDown_->LoadBitmapsById(129, 130, 179);
    zoomDown_->SizeToContent();
    zoomDown_->move(166, 188);
    connect(zoomDown_, &CRepeatButton::command, this, [this] { OnZoomStep(false); });
    connect(zoomDown_, &CRepeatButton::repeatEnd, this, &CScalingPanel::UpdateControls);

    sizeList_ = new CBitmapCombo(this);
    FillSizeList();
    sizeList_->SetBitmaps(236, 0, 237, 0);
    sizeList_->setGeometry(34, 23, 204, 17);
    sizeList_->SizeToBitmap();
    sizeList_->SetFont(PageFont(10));
    connect(sizeList_, &CBitmapCombo::selChange, this, &CScalingPanel::OnSizeListChange);

    const QFont small = PageFont(9);
    auto makePrinted = [this, &small](QPoint at) {
        auto* label = new QLabel(this);
        label->setGeometry(at.x(), at.y(), 30, 10);
        label->setFont(small);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Window, Qt::black);
        label->setPalette(palette);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    printedWidth_ = makePrinted({ 118, 110 });
    printedHeight_ = makePrinted({ 118, 122 });
    auto makeEdit = [this, &small](QPoint at) {
        auto* edit = new QLineEdit(this);
        edit->setGeometry(at.x(), at.y(), 39, 15);
        edit->setFont(small);
        edit->setMaxLength(kMaxEditText);
        edit->setTextMargins(0, 0, 0, 0);
        edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px 1px; border: 1px solid #5c6360; }"));
        // The filter sees the edit lose the focus, which is when eventFilter takes its text.
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, &CScalingPanel::OnSizeEditChange);
        return edit;
    };
    widthEdit_ = makeEdit({ 140, 56 });
    heightEdit_ = makeEdit({ 140, 75 });

    UpdateControls();
    editsLive_ = true;
    return true;
}

// Leaving an edit takes what it shows, typed into or not.
bool CScalingPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == widthEdit_ || watched == heightEdit_)) OnSizeEditKillFocus();
    // The event is passed on, so the edit still does its own work on losing the focus.
    return TabPageBase::eventFilter(watched, event);
}

void CScalingPanel::FillSizeList()
{
    // The order of these three has to match the entry constants used in OnSizeListChange, and the
    // papers follow from kFirstPaperEntry on.
    sizeList_->AddString(QStringLiteral("[Automático]"));
    sizeList_->AddString(QStringLiteral("[Tamaño Entero]"));
    sizeList_->AddString(QStringLiteral("[Personalizado]"));
    FillPaperCombo(sizeList_, printer_, scanArea_->GetWidth(), scanArea_->GetHeight());
    if (autoSize_) sizeList_->SetCurSel(kAutomaticSizeEntry);
}

void CScalingPanel::RefreshSizeList()
{
    if (!sizeList_) return;
    // Removes the first row again and again until DeleteString answers a negative value, which
    // ends the loop.
    while (sizeList_->DeleteString(0) >= 0) { }
    FillSizeList();
    UpdateControls();
}

void CScalingPanel::UpdateControls()
{
    editsLive_ = false;
    // The edits are filled first because SyncSizeList picks its entry from their text, not from
    // the crop.
    ShowSize();
    ShowPrintedSize();
    ShowZoom();
    SyncSizeList();
    // Sent while the edits are still closed to changes, so a receiver that fills them again does
    // not set off OnSizeEditChange.
    emit previewCropChanged();
    editsLive_ = true;
}

void CScalingPanel::ShowSize()
{
    DoubleRect crop;
    scanArea_->GetCropRect(crop);
    if (widthEdit_) widthEdit_->setText(Inches(crop.Width()));
    if (heightEdit_) heightEdit_->setText(Inches(crop.Height()));
}

void CScalingPanel::ShowPrintedSize()
{
    DoubleRect image;
    printer_->GetImageRect(image);
    if (printedWidth_) printedWidth_->setText(Inches(image.Width()));
    if (printedHeight_) printedHeight_->setText(Inches(image.Height()));
}

void CScalingPanel::ShowZoom()
{
    if (!zoomCounter_) return;
    zoomCounter_->SetValue(static_cast<int>(scanArea_->GetZoom()));
    zoomCounter_->update();
}

void CScalingPanel::OnDigitChange(int, int) { ShowZoom(); }

// Selects the list entry that fits the automatic flag, the sizes in the edits and the bed.
void CScalingPanel::SyncSizeList()
{
    if (!sizeList_) return;
    SizeListState state;
    state.automaticSize = autoSize_;
    ReadSizeEdits(state.typedWidth, state.typedHeight);
    state.bedWidth = scanArea_->GetWidth();
    state.bedHeight = scanArea_->GetHeight();
    std::vector<ListedPaperSize> entries;
    for (int i = 0; i < sizeList_->GetCount(); ++i) {
        const quintptr data = sizeList_->GetItemData(i);
        const bool isPaper = i >= kFirstPaperEntry && IsPaperData(data);
        const PaperIndex paper(isPaper ? static_cast<int>(data) : 0);
        // Rows without a paper are added too, so that an index into entries is also an index into
        // the list.
        entries.push_back({ isPaper, paper.GetWidth(), paper.GetHeight() });
    }
    sizeList_->SetCurSel(ChooseSizeListEntry(state, entries));
    sizeList_->update();
}

void CScalingPanel::ReadSizeEdits(double& width, double& height) const
{
    auto read = [](const QLineEdit* edit) {
        // A missing edit counts as 0.1 inch, so the crop does not get a zero side from it.
        if (!edit) return 0.1;
        return ParseSizeText(edit->text().left(kMaxEditText).toStdString());
    };
    width = read(widthEdit_);
    height = read(heightEdit_);
}

// The crop keeps its corner and takes the typed size.
void CScalingPanel::TakeTypedSize()
{
    DoubleRect crop;
    scanArea_->GetCropRect(crop);
    double width = 0.0, height = 0.0;
    ReadSizeEdits(width, height);
    crop.SetWidth(width).SetHeight(height);
    layout_.SetImageRect(crop);
    emit autoCropChanged(false);
    // A typed size ends the automatic one; otherwise the list would go on being synchronized as
    // automatic.
    autoSize_ = false;
}

void CScalingPanel::OnSizeEditKillFocus()
{
    TakeTypedSize();
    // Writes the crop's size back into the edits in the fixed form, so a typed 8.5 that the crop
    // took over reads 8.50.
    UpdateControls();
}

// While the user types, the edits themselves are left as they are.
void CScalingPanel::OnSizeEditChange()
{
    // setText raises the same signal as typing. Without this test ShowSize would, after setting
    // the width, send the new width with the old height back into the crop.
    if (!editsLive_) return;
    TakeTypedSize();
    ShowPrintedSize();
    ShowZoom();
    SyncSizeList();
    emit previewCropChanged();
}

void CScalingPanel::OnSizeListChange()
{
    const int selection = sizeList_->GetCurSel();
    if (!IsListSelection(selection, sizeList_->GetCount())) return;
    DoubleRect crop;
    scanArea_->GetCropRect(crop);
    switch (selection) {
    case kAutomaticSizeEntry:
        emit autoCropChanged(true);
        autoSize_ = true;
        break;
    case kWholeBedEntry:
        crop.SetWidth(scanArea_->GetWidth()).SetHeight(scanArea_->GetHeight());
        layout_.SetImageRect(crop);
        emit autoCropChanged(false);
        autoSize_ = false;
        break;
    case kCustomSizeEntry:
        // The crop stays as it is; only the automatic following of the document ends.
        emit autoCropChanged(false);
        autoSize_ = false;
        break;
    default: {
        const quintptr data = sizeList_->GetItemData(selection);
        // A row without paper data leaves the crop alone but still turns automatic cropping off
        // below.
        if (IsPaperData(data)) {
            const PaperIndex paper(static_cast<int>(data));
            crop = { 0.0, 0.0, paper.GetWidth(), paper.GetHeight() };
            // On these models the paper is moved in by a quarter of the bed's width: with a
            // 12-inch bed, paper 8.5 inches wide lies from 3 to 11.5.
            if (IsOffsetBedModel(scanArea_->GetModelName())) {
                crop.left += scanArea_->GetWidth() / 4;
                crop.right += scanArea_->GetWidth() / 4;
            }
            layout_.SetImageRect(crop);
            emit previewInvalidated();
        }
        emit autoCropChanged(false);
        autoSize_ = false;
    }
    }
    // Common to the entries handled above: the controls show what the scan area now holds, which
    // may differ from what was asked for.
    UpdateControls();
}

// Each step while the button is held; the preview follows at the release.
void CScalingPanel::OnZoomStep(bool up)
{
    editsLive_ = false;
    const unsigned zoom = scanArea_->GetZoom();
    // The step starts from the zoom the scan area holds now, so repeats while the button is held
    // build on each other.
    layout_.SetZoom(up ? ZoomStepUp(zoom) : ZoomStepDown(zoom));
    // The crop is read back as well as the zoom, so the edits show any change to it. The crop
    // signal is left to UpdateControls, which repeatEnd calls.
    ShowSize();
    ShowPrintedSize();
    ShowZoom();
    SyncSizeList();
    editsLive_ = true;
}

void CScalingPanel::ResetToPrinterPaper()
{
    editsLive_ = false;
    PaperIndex paper;
    printer_->GetDefaultPaper(paper);
    // Paper number 0 means the printer names no default, and 8.5 by 11 inches is used.
    const DoubleRect crop = paper.Get() == 0 ? DoubleRect { 0.0, 0.0, kNoPaperWidth, kNoPaperHeight }
                                             : DoubleRect { 0.0, 0.0, paper.GetWidth(), paper.GetHeight() };
    layout_.SetImageRect(crop);
    // The page is opened to the printer's largest image area, whatever the paper's size.
    layout_.SetPageRect({ 0.0, 0.0, printer_->GetMaxImageWidth(), printer_->GetMaxImageHeight() });
    UpdateControls();
    editsLive_ = true;
}
