#pragma once
// The colour tab page: six adjustment rows (brightness, contrast,
// saturation, red, green, blue), each a slider from -99 to 99 with its
// signed read-out and repeating arrows, and the text-mode button. The rows
// write the application's CopySettings at once; the preview is recoloured
// when a gesture ends.
#include "TabPageBase.h"

#include "imaging/CopySettings.h"

#include <QCursor>
#include <array>
#include <cstdint>

class CLmSlider;
class CRadioBitmap;
class CRepeatButton;
class CValueDisplay;

class CColorPanel : public TabPageBase {
    Q_OBJECT
public:
    static constexpr int kRowCount = 6;
    static constexpr int kTextModeButtonId = 1267;

    struct RowSpec {
        const char* name;
        int displayId, sliderId, upId, downId;
        unsigned gradientLeft, gradientRight; // 0x00BBGGRR
        std::int16_t CopySettings::*field;
        int x, y, width, height; // the slider, page pixels
    };
    static const std::array<RowSpec, kRowCount> kRows;

    explicit CColorPanel(QWidget* parent = nullptr);

    bool Create();
    // RESET: the six adjustments back to 0 (text mode stays).
    void ResetAdjustments();
    // Every read-out and slider from CopySettings.
    void UpdateControls();
    // The same, for a caller that changed CopySettings behind the panel.
    void RefreshControls() { UpdateControls(); }
    void EnableColorRows(bool enable);
    // A digit edit's change of a row (display id, value's low 16 bits).
    void OnDigitChange(int displayId, int lowBits);

    bool TextMode() const { return textMode_; }
    CValueDisplay* Display(int row) const { return rows_[row].display; }
    CLmSlider* Slider(int row) const { return rows_[row].slider; }
    CRepeatButton* UpButton(int row) const { return rows_[row].up; }
    CRepeatButton* DownButton(int row) const { return rows_[row].down; }
    CRadioBitmap* TextModeButton() const { return textModeButton_; }
    // The area of rows 2 to 5, greyed out in text mode.
    QRect ColorRowsBand() const;

signals:
    void previewColorsChanged();
    void previewInvalidated();
    void greyPreviewChanged(bool grey);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct RowControls {
        CValueDisplay* display = nullptr;
        CLmSlider* slider = nullptr;
        CRepeatButton* up = nullptr;
        CRepeatButton* down = nullptr;
    };

    void CreateControls();
    void ShowRow(int row, int value);
    void StepRow(int row, bool up);
    int RowOfSlider(int sliderId) const;
    void OnSliderChange(int sliderId, int position);
    void OnSliderRelease(int sliderId, int position);
    void OnRepeatEnd();
    void OnTextMode();
    void RecolorPreview();

    std::array<RowControls, kRowCount> rows_ {};
    CRadioBitmap* textModeButton_ = nullptr;
    QCursor dragCursor_, hoverCursor_;
    bool firstPaint_ = true;
    bool textMode_ = false;
};
