/*
 * Ties each picture of the skin to its resource id, kind, size, title and drawing function, and
 * hands the result out as one shared, constant list. Building the list draws nothing: the entries
 * hold callables, and a picture is made only when a caller runs draw. The sizes are a promise, as
 * the artwork generator stops when a drawn image differs from its entry. ResourceFolder and the id
 * together give the path of the stored picture, so an id may occur only once within a folder.
 */
#include "ArtCatalog.h"

#include "ArtPainting.h"

namespace art {
namespace {

// The size is not passed on to the drawing function, so the two have to be kept in step by hand.
// Titles go through fromUtf8 because many contain accented letters.
ArtEntry Bitmap(int id, QSize size, const char* title, std::function<QImage()> draw)
{
    return { id, ArtKind::Bitmap8, size, QString::fromUtf8(title), std::move(draw) };
}
ArtEntry Mask(int id, QSize size, const char* title, std::function<QImage()> draw)
{
    return { id, ArtKind::Mask1, size, QString::fromUtf8(title), std::move(draw) };
}

// The order of the rows is the order in which the generator writes the pictures and lists them in
// the .qrc.
std::vector<ArtEntry> Build()
{
    // A picture, its other states and its mask share one size, so a mask covers its bitmap pixel
    // for pixel.
    const QSize tab { 273, 35 }, skin { 274, 229 }, count { 21, 21 }, rowUp { 17, 17 }, rowDown { 18, 17 };
    const QSize start { 60, 64 }, reset { 60, 36 }, toggle { 144, 42 }, preview { 89, 51 }, show { 32, 36 };
    // draw takes no arguments, so functions with parameters are wrapped in a lambda that fixes
    // them, and the others are named directly. Tabs count from 0 in the code and from 1 in the
    // titles. Normal and pressed looks have separate mask ids but may share a drawing: 183 and 184
    // both use DrawStartMask.
    std::vector<ArtEntry> all = {
        Bitmap(223, { 564, 422 }, "fondo del formulario", DrawFormBackground223),
        Bitmap(255, { 208, 324 }, "vista escáner", DrawScannerBedBackground255),
        Bitmap(256, { 208, 324 }, "vista página", DrawPageBackground256),
        Bitmap(235, skin, "página escala", DrawScalingSkin235),
        Bitmap(253, skin, "página color", DrawColourSkin253),
        Bitmap(254, skin, "página equipo", DrawDeviceSkin254),
        Bitmap(216, tab, "pestaña 1", [] { return DrawTabFront(0); }),
        Mask(229, tab, "máscara 1", [] { return DrawTabMask(0); }),
        Bitmap(257, tab, "pestaña 1 atrás", [] { return DrawTabBack(0); }),
        Bitmap(217, tab, "pestaña 2", [] { return DrawTabFront(1); }),
        Mask(230, tab, "máscara 2", [] { return DrawTabMask(1); }),
        Bitmap(258, tab, "pestaña 2 atrás", [] { return DrawTabBack(1); }),
        Bitmap(219, tab, "pestaña 3", [] { return DrawTabFront(2); }),
        Mask(231, tab, "máscara 3", [] { return DrawTabMask(2); }),
        Bitmap(259, tab, "pestaña 3 atrás", [] { return DrawTabBack(2); }),
        Bitmap(181, start, "INICIO", [] { return DrawStart(false); }),
        Bitmap(182, start, "INICIO pulsado", [] { return DrawStart(true); }),
        Mask(183, start, "máscara INICIO", DrawStartMask),
        Mask(184, start, "máscara INICIO pulsado", DrawStartMask),
        Bitmap(211, reset, "BORRAR", [] { return DrawReset(false); }),
        Bitmap(212, reset, "BORRAR pulsado", [] { return DrawReset(true); }),
        Mask(213, reset, "máscara BORRAR", DrawResetMask),
        Mask(214, reset, "máscara BORRAR pulsado", DrawResetMask),
        Bitmap(127, count, "más", [] { return DrawCountArrow(true, 0); }),
        Bitmap(128, count, "más pulsado", [] { return DrawCountArrow(true, 1); }),
        Bitmap(180, count, "más foco", [] { return DrawCountArrow(true, 2); }),
        Bitmap(129, count, "menos", [] { return DrawCountArrow(false, 0); }),
        Bitmap(130, count, "menos pulsado", [] { return DrawCountArrow(false, 1); }),
        Bitmap(179, count, "menos foco", [] { return DrawCountArrow(false, 2); }),
        Bitmap(141, rowUp, "fila más", [] { return DrawRowArrow(true, 0); }),
        Bitmap(142, rowUp, "fila más pulsado", [] { return DrawRowArrow(true, 1); }),
        Bitmap(177, rowUp, "fila más foco", [] { return DrawRowArrow(true, 2); }),
        Bitmap(143, rowDown, "fila menos", [] { return DrawRowArrow(false, 0); }),
        Bitmap(144, rowDown, "fila menos pulsado", [] { return DrawRowArrow(false, 1); }),
        Bitmap(178, rowDown, "fila menos foco", [] { return DrawRowArrow(false, 2); }),
        Bitmap(191, toggle, "escáner", [] { return DrawScannerToggle(false); }),
        Bitmap(195, toggle, "página", [] { return DrawScannerToggle(true); }),
        Mask(193, toggle, "máscara escáner", DrawScannerToggleMask),
        Mask(197, toggle, "máscara página", DrawScannerToggleMask),
        Bitmap(199, preview, "vista previa", [] { return DrawPreviewButton(false); }),
        Bitmap(200, preview, "vista previa pulsado", [] { return DrawPreviewButton(true); }),
        Mask(201, preview, "máscara vista previa", DrawPreviewButtonMask),
        Mask(202, preview, "máscara vista previa pulsado", DrawPreviewButtonMask),
        Bitmap(204, show, "mostrar", [] { return DrawShowPreview(false, 0); }),
        Bitmap(208, show, "mostrar pulsado", [] { return DrawShowPreview(false, 1); }),
        Bitmap(209, show, "mostrar foco", [] { return DrawShowPreview(false, 2); }),
        Bitmap(205, show, "ocultar", [] { return DrawShowPreview(true, 0); }),
        Bitmap(206, show, "ocultar pulsado", [] { return DrawShowPreview(true, 1); }),
        Bitmap(207, show, "ocultar foco", [] { return DrawShowPreview(true, 2); }),
        Mask(240, show, "máscara mostrar", DrawShowPreviewMask),
        Mask(241, show, "máscara mostrar pulsado", DrawShowPreviewMask),
        Mask(242, show, "máscara mostrar foco", DrawShowPreviewMask),
        Bitmap(238, { 20, 21 }, "opción", [] { return DrawRadio(false); }),
        Bitmap(239, { 20, 21 }, "opción marcada", [] { return DrawRadio(true); }),
        Mask(260, { 20, 21 }, "máscara opción", DrawRadioMask260),
        Bitmap(236, { 204, 17 }, "lista", DrawComboFace236),
        Bitmap(237, { 204, 17 }, "fila de lista", DrawComboRow237),
        Mask(262, { 8, 8 }, "trama", DrawStipple262),
    };
    // Digits 0 to 9 take ids 243 to 252, so digit 7 is 250; 253 already belongs to a skin page.
    // The lambda must capture d by value, since it is called long after the loop variable is gone.
    for (int d = 0; d <= 9; ++d) all.push_back(Bitmap(243 + d, { 26, 34 }, "dígito", [d] { return DrawDigit(d); }));
    // Cursors bypass the helpers because they carry a hot spot as well. Counted from 0, (15, 15)
    // lies next to the centre of the 32 x 32 picture.
    all.push_back(
        { 165, ArtKind::Cursor, { 32, 32 }, QStringLiteral("cursor encima"), DrawHoverCursor165, { 15, 15 } });
    all.push_back(
        { 166, ArtKind::Cursor, { 32, 32 }, QStringLiteral("cursor arrastre"), DrawDragCursor166, { 15, 15 } });
    all.push_back({ 2, ArtKind::Icon, { 32, 32 }, QStringLiteral("icono"), DrawProgramIcon2 });
    return all;
}

} // namespace

const std::vector<ArtEntry>& Catalog()
{
    // Built on the first call and kept until the program ends, so references to the list and its
    // entries stay valid.
    static const std::vector<ArtEntry> catalog = Build();
    return catalog;
}

QString ResourceFolder(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cursor:
        return QStringLiteral("cursors");
    case ArtKind::Icon:
        return QStringLiteral("icons");
    // Bitmaps and masks both land here, so their ids must not clash with each other. A new kind
    // would also fall into this folder without a compiler warning, because the default hides the
    // missing case.
    default:
        return QStringLiteral("bitmaps");
    }
}

} // namespace art
