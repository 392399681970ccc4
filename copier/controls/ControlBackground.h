#pragma once
// Painting helpers shared by the skinned controls.
#include <QColor>
#include <QImage>

class QWidget;

// A Windows colour reference, 0x00BBGGRR, as a Qt colour.
QColor FromColorRef(unsigned colour);
// The parent's own pixels (without its children) under a child widget.
QImage CaptureParentBackground(const QWidget& child);
