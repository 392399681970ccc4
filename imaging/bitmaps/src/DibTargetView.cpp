/*
 * Paints the attached image stretched over the whole view, converting it at each paint, so it must
 * stay alive until detached or replaced.
 */
#include "imaging/DibTargetView.h"

#include "imaging/PackedDib.h"

#include <QPainter>

#include <utility>

void CDibTargetView::SetDib(const CDib* dib)
{
    dib_ = dib;
    update();
}

const CDib* CDibTargetView::DetachDib()
{
    update();
    return std::exchange(dib_, nullptr);
}

void CDibTargetView::paintEvent(QPaintEvent*)
{
    if (!dib_) return;
    QImage image = dib_->ToImage();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(rect(), image);
}
