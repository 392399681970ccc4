/*
 * Gives controls that paint themselves their colours, a copy of the parent's background and their
 * disabled state.
 */
#include "ControlBackground.h"

#include <QPainter>
#include <QWidget>

QColor FromColorRef(unsigned colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QImage CaptureParentBackground(const QWidget& child)
{
    QImage image(child.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QWidget* parent = child.parentWidget();
    if (!parent) return image;
    QPainter painter(&image);
    // Without the DrawChildren flag the parent leaves its child widgets out, so the calling
    // control is not painted into its own background.
    parent->render(&painter, QPoint(0, 0), QRegion(child.geometry()), QWidget::DrawWindowBackground);
    return image;
}

bool ShowsDisabled(const QWidget& control) { return control.testAttribute(Qt::WA_ForceDisabled); }

QPalette::ColorGroup DrawingColorGroup(const QWidget& control)
{
    if (ShowsDisabled(control)) return QPalette::Disabled;
    return control.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}
