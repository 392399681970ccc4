/*
 * Builds six adjustment rows from one table and keeps each row's read-out, slider and 16-bit
 * CopySettings field in step. Slider moves, arrow steps and digit edits write the field at once;
 * the signals that recolour the preview go out when a drag or an arrow repeat ends, or straight
 * after a digit edit. Text mode is a separate flag, copied into the settings, that disables the
 * rows from index 2 on and stipples the band they lie in. The settings pointer may be null, so
 * each use is checked.
 */
#include "CColorPanel.h"

#include "AdjustmentSteps.h"
#include "CLmSlider.h"
#include "CRadioBitmap.h"
#include "CRepeatButton.h"
#include "CResourceDib.h"
#include "CValueDisplay.h"
#include "SkinBitmapIds.h"
#include "StippleRect.h"

#include <QPainter>
#include <QPaintEvent>

// Position matters here: kFirstColorRow, kResetOrder and ColorRowsBand address rows by index. The
// rows named Red, Green and Blue write the Cyan, Magenta and Yellow fields. Red is the low byte of
// a gradient colour, so 0x0000FF ends the Red slider in pure red.
const std::array<CColorPanel::RowSpec, CColorPanel::kRowCount> CColorPanel::kRows = { {
    { "Brightness", 1108, 1006, 1201, 1197, 0x000000, 0xFFFFFF, &CopySettings::Brightness, 23, 28, 156, 8 },
    { "Contrast", 1109, 1007, 1113, 1114, 0x000000, 0xFFFFFF, &CopySettings::Contrast, 23, 62, 156, 8 },
    { "Saturation", 1110, 1008, 1115, 1116, 0x000000, 0xFFFFFF, &CopySettings::Saturation, 23, 96, 156, 8 },
    { "Red", 1044, 1040, 1048, 1049, 0xFFFFFF, 0x0000FF, &CopySettings::Cyan, 23, 133, 156, 8 },
    { "Green", 1045, 1041, 1050, 1051, 0xFFFFFF, 0x00FF00, &CopySettings::Magenta, 23, 158, 156, 8 },
    { "Blue", 1046, 1042, 1052, 1053, 0xFFFFFF, 0xFF0000, &CopySettings::Yellow, 23, 183, 156, 8 },
} };

namespace {

// Rows from this index on are disabled in text mode; brightness and contrast, at 0 and 1, stay
// usable.
constexpr int kFirstColorRow = 2;
// The order in which RESET and UpdateControls walk the rows.
constexpr std::array<int, CColorPanel::kRowCount> kResetOrder = { 1, 0, 2, 3, 4, 5 };

// Shifts 0, 8 and 16 pick red, green and blue: 0xFF0000 gives 0, 0 and 255.
int Channel(unsigned colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

}

CColorPanel::CColorPanel(QWidget* parent) : TabPageBase(253, parent) { }

bool CColorPanel::Create()
{
    // On failure no control exists, which is why the other methods test the row pointers before
    // using them.
    if (!LoadSkin()) return false;
    // Both cursors have to be loaded before CreateControls, which hands them to each slider.
    dragCursor_ = LoadResourceCursor(kDragCursor);
    hoverCursor_ = LoadResourceCursor(kHoverCursor);
    CreateControls();
    UpdateControls();

    textModeButton_ = new CRadioBitmap(this);
    textModeButton_->setGeometry(23, 197, 150, 21);
    textModeButton_->setText(QStringLiteral("Copiar Texto - Sin color"));
    textModeButton_->SetGroupStart(true);
    textModeButton_->LoadBitmaps(238, 260, 239, 260);
    textModeButton_->SetCheckedTextColor(0x00FF00);
    textModeButton_->SetCheck(textMode_ ? 1 : 0);
    textModeButton_->setFont(PageFont(10));
    connect(textModeButton_, &CRadioBitmap::clicked, this, &CColorPanel::OnTextMode);

    // The panel's flag wins over the stored one: textMode_ starts false, so a TextMode left set in
    // the settings is cleared here.
    if (CopySettings* settings = GetCopySettings()) settings->TextMode = textMode_ ? 1 : 0;
    return true;
}

void CColorPanel::CreateControls()
{
    for (int r = 0; r < kRowCount; ++r) {
        const RowSpec& spec = kRows[r];
        RowControls& row = rows_[r];

        row.display = new CValueDisplay(this);
        row.display->SetWidth(3); // the sign and two digits: +05, -99
        row.display->setGeometry(182, spec.y - 3, 31, 11);
        row.display->SetValue(0);

        row.slider = new CLmSlider(this);
        row.slider->setGeometry(spec.x, spec.y, spec.width, spec.height);
        row.slider->SetProportions(1, 1, 1, 1);
        row.slider->Attach(spec.sliderId);
        row.slider->SetRange(kAdjustmentMin, kAdjustmentMax);
        row.slider->SetGradient(Channel(spec.gradientLeft, 0), Channel(spec.gradientRight, 0),
                                Channel(spec.gradientLeft, 8), Channel(spec.gradientRight, 8),
                                Channel(spec.gradientLeft, 16), Channel(spec.gradientRight, 16));
        row.slider->SetHoverCursor(hoverCursor_);
        row.slider->SetDragCursor(dragCursor_);
        connect(row.slider, &CLmSlider::sliderChange, this, &CColorPanel::OnSliderChange);
        connect(row.slider, &CLmSlider::sliderRelease, this, &CColorPanel::OnSliderRelease);

        row.up = new CRepeatButton(this);
        row.up->setControlId(spec.upId);
        row.up->LoadBitmapsById(141, 142, 177);
        row.up->move(240, spec.y - 6);
        row.up->SizeToContent();
        // The row index is captured by value, because the loop variable is gone by the time the
        // arrow is pressed.
        connect(row.up, &CRepeatButton::command, this, [this, r] { StepRow(r, true); });
        connect(row.up, &CRepeatButton::repeatEnd, this, &CColorPanel::OnRepeatEnd);

        row.down = new CRepeatButton(this);
        row.down->setControlId(spec.downId);
        row.down->LoadBitmapsById(143, 144, 178);
        row.down->move(222, spec.y - 6);
        row.down->SizeToContent();
        connect(row.down, &CRepeatButton::command, this, [this, r] { StepRow(r, false); });
        connect(row.down, &CRepeatButton::repeatEnd, this, &CColorPanel::OnRepeatEnd);
    }
}

// Touches the widgets only; storing the value in CopySettings is left to the caller.
void CColorPanel::ShowRow(int row, int value)
{
    if (rows_[row].display) rows_[row].display->SetValue(value);
    if (rows_[row].slider) rows_[row].slider->SetPos(value);
}

// One press of an arrow; the preview follows at the release.
void CColorPanel::StepRow(int row, bool up)
{
    CopySettings* settings = GetCopySettings();
    if (!settings) return;
    // A reference through the table's member pointer, so the step starts from the stored setting,
    // not from the slider position, and the result lands in the same field.
    std::int16_t& field = settings->*kRows[row].field;
    field = static_cast<std::int16_t>(up ? ColorRowStepUp(field) : ColorRowStepDown(field));
    ShowRow(row, field);
}

int CColorPanel::RowOfSlider(int sliderId) const
{
    for (int r = 0; r < kRowCount; ++r)
        if (kRows[r].sliderId == sliderId) return r;
    return -1;
}

// The thumb moves: read-out and field follow; the preview waits.
void CColorPanel::OnSliderChange(int sliderId, int position)
{
    const int row = RowOfSlider(sliderId);
    CopySettings* settings = GetCopySettings();
    // With no settings the read-out stays as it was too, so it never shows a value that was not
    // stored.
    if (row < 0 || !settings) return;
    const auto value = static_cast<std::int16_t>(position);
    if (rows_[row].display) rows_[row].display->SetValue(value);
    settings->*kRows[row].field = value;
}

void CColorPanel::OnSliderRelease(int sliderId, int position)
{
    // The final position is stored first, so whoever answers the preview signals reads the new
    // value from the settings.
    OnSliderChange(sliderId, position);
    RecolorPreview();
}

void CColorPanel::OnDigitChange(int displayId, int lowBits)
{
    // The cast brings back the sign of a 16-bit value: 65531 (0xFFFB) becomes -5.
    const auto value = static_cast<std::int16_t>(lowBits);
    for (int r = 0; r < kRowCount; ++r) {
        if (kRows[r].displayId != displayId) continue;
        ShowRow(r, value);
        if (CopySettings* settings = GetCopySettings()) settings->*kRows[r].field = value;
    }
    RecolorPreview();
}

void CColorPanel::OnRepeatEnd() { RecolorPreview(); }

void CColorPanel::RecolorPreview()
{
    // Colours before repaint: a directly connected receiver has recoloured the preview by the time
    // it is told to redraw.
    emit previewColorsChanged();
    emit previewInvalidated();
}

void CColorPanel::OnTextMode()
{
    // The flag flips before anything else, since the settings, the button, the repaint and the
    // signal below all take their state from it.
    textMode_ = !textMode_;
    if (CopySettings* settings = GetCopySettings()) settings->TextMode = textMode_ ? 1 : 0;
    if (textModeButton_) textModeButton_->SetCheck(textMode_ ? 1 : 0);
    EnableColorRows(!textMode_);
    update(ColorRowsBand());
    emit greyPreviewChanged(textMode_);
}

void CColorPanel::EnableColorRows(bool enable)
{
    for (int r = kFirstColorRow; r < kRowCount; ++r) {
        const RowControls& row = rows_[r];
        // The casts give the braced list one common element type, without which the loop would not
        // compile.
        for (QWidget* control : { static_cast<QWidget*>(row.display), static_cast<QWidget*>(row.slider),
                                  static_cast<QWidget*>(row.up), static_cast<QWidget*>(row.down) })
            if (control) control->setEnabled(enable);
    }
}

QRect CColorPanel::ColorRowsBand() const
{
    // This QRect constructor includes both corners, hence the -1 on each end. With rows 1 and 5 at
    // y 62 and 183, the band runs from y 79 to 199, and from x 10 to width() - 13.
    return QRect(QPoint(10, kRows[1].y + 17), QPoint(width() - 12 - 1, kRows[5].y + 17 - 1));
}

// Emits no preview signal, so a caller that wants the preview to follow has to see to that itself.
void CColorPanel::ResetAdjustments()
{
    CopySettings* settings = GetCopySettings();
    for (const int r : kResetOrder) {
        ShowRow(r, 0);
        if (settings) settings->*kRows[r].field = 0;
        // A disabled read-out shows a new value only when it is painted again.
        if (rows_[r].display && !rows_[r].display->isEnabled()) rows_[r].display->update();
    }
}

void CColorPanel::UpdateControls()
{
    const CopySettings* settings = GetCopySettings();
    if (!settings) return;
    for (const int r : kResetOrder) ShowRow(r, settings->*kRows[r].field);
}

void CColorPanel::paintEvent(QPaintEvent* event)
{
    // The page background is painted first, so that the stipple lies over it; child controls paint
    // later, on top of both.
    TabPageBase::paintEvent(event);
    if (textMode_ && !Skin().isNull()) {
        // The same screen-anchored phase as the disabled controls use.
        QPainter p(this);
        const QPoint origin = StippleOrigin(*this);
        StippleRect(p, event->rect() & ColorRowsBand(), origin.x(), origin.y());
    }
    // Runs once, after the page's first painting, and covers all rows, including those outside the
    // exposed rectangle.
    if (firstPaint_) {
        firstPaint_ = false;
        for (const RowControls& row : rows_)
            if (row.display) row.display->EnableBackground();
    }
}
