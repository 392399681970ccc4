#pragma once
// Every picture of the copier, by its resource id: what kind it is, its size,
// and the function that draws it.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace art {

enum class ArtKind { Bitmap8, Mask1, Cursor, Icon };

struct ArtEntry {
    int id;
    ArtKind kind;
    QSize size;
    QString title;
    std::function<QImage()> draw;
    QPoint hotSpot {}; // cursors only
};

const std::vector<ArtEntry>& Catalog();
// Where the resource system keeps an entry: ":/copier/<folder>/<id>.png".
QString ResourceFolder(ArtKind kind);

// Drawing functions, one per resource id (SkinArt.cpp, ButtonArt.cpp).
QImage DrawFormBackground223();
QImage DrawScannerBedBackground255();
QImage DrawPageBackground256();
QImage DrawScalingSkin235();
QImage DrawColourSkin253();
QImage DrawDeviceSkin254();
QImage DrawTabFront(int tab);
QImage DrawTabBack(int tab);
QImage DrawTabMask(int tab);
QImage DrawComboFace236();
QImage DrawComboRow237();
QImage DrawStipple262();
QImage DrawDigit(int digit);

QImage DrawStart(bool down);
QImage DrawStartMask();
QImage DrawReset(bool down);
QImage DrawResetMask();
QImage DrawCountArrow(bool up, int look); // look 0 up, 1 down, 2 focus
QImage DrawRowArrow(bool plus, int look);
QImage DrawScannerToggle(bool pageView);
QImage DrawScannerToggleMask();
QImage DrawPreviewButton(bool down);
QImage DrawPreviewButtonMask();
QImage DrawShowPreview(bool showing, int look);
QImage DrawShowPreviewMask();
QImage DrawRadio(bool checked);
QImage DrawRadioMask260();
QImage DrawHoverCursor165();
QImage DrawDragCursor166();
QImage DrawProgramIcon2();

QImage DrawSamplePage();
QImage DrawContactSheet();

} // namespace art
