#pragma once
// The scaling tab page: how much of the bed is copied (automatic crop, the
// whole bed, a custom size or one of the printer's papers that fit on the
// bed), its width and height in inches, the printed size and the zoom from
// 50 to 200 per cent. Every change goes at once into the scan area and the
// printer through a CopyLayout.
#include "TabPageBase.h"

#include "CopyLayout.h"

#include <QString>

class CBitmapCombo;
class CRepeatButton;
class CScanArea;
class CSevenSegmentCounter;
class PrinterDevice;
class QLabel;
class QLineEdit;

class CScalingPanel : public TabPageBase {
    Q_OBJECT
public:
    CScalingPanel(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent = nullptr);
    ~CScalingPanel() override;

    bool Create();
    // Every control from the model.
    void UpdateControls();
    void SetAutoSize(bool automatic) { autoSize_ = automatic; }
    bool AutoSize() const { return autoSize_; }
    // RESET: the crop becomes the printer's default paper at the bed's corner.
    void ResetToPrinterPaper();
    // After a printer change: the papers that fit on the bed again.
    void RefreshSizeList();
    // A digit edit's change of the zoom.
    void OnDigitChange(int controlId, int lowBits);

    CBitmapCombo* SizeList() const { return sizeList_; }
    QLineEdit* WidthEdit() const { return widthEdit_; }
    QLineEdit* HeightEdit() const { return heightEdit_; }
    QLabel* PrintedWidth() const { return printedWidth_; }
    QLabel* PrintedHeight() const { return printedHeight_; }
    CSevenSegmentCounter* ZoomCounter() const { return zoomCounter_; }
    CRepeatButton* ZoomUpButton() const { return zoomUp_; }
    CRepeatButton* ZoomDownButton() const { return zoomDown_; }

signals:
    void autoCropChanged(bool automatic);
    void previewCropChanged();
    void previewInvalidated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillSizeList();
    void ShowSize();
    void ShowPrintedSize();
    void ShowZoom();
    void SyncSizeList();
    void ReadSizeEdits(double& width, double& height) const;
    void TakeTypedSize();
    void OnSizeListChange();
    void OnSizeEditKillFocus();
    void OnSizeEditChange();
    void OnZoomStep(bool up);

    CScanArea* scanArea_;
    PrinterDevice* printer_;
    CopyLayout layout_;
    CBitmapCombo* sizeList_ = nullptr;
    QLineEdit* widthEdit_ = nullptr;
    QLineEdit* heightEdit_ = nullptr;
    QLabel* printedWidth_ = nullptr;
    QLabel* printedHeight_ = nullptr;
    CSevenSegmentCounter* zoomCounter_ = nullptr;
    CRepeatButton* zoomUp_ = nullptr;
    CRepeatButton* zoomDown_ = nullptr;
    // False while the page writes its own edits, whose changes it then ignores.
    bool editsLive_ = false;
    bool autoSize_ = true;
};
