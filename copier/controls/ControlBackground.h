#pragma once
// Painting helpers shared by the skinned controls.
#include <QColor>
#include <QImage>
#include <QPalette>

class QWidget;

// A Windows colour reference, 0x00BBGGRR, as a Qt colour.
QColor FromColorRef(unsigned colour);
// The parent's own pixels (without its children) under a child widget.
QImage CaptureParentBackground(const QWidget& child);
// Whether the control shows its disabled look: only when it was disabled
// itself. Qt disables every child of a disabled form, and the form is
// disabled while a copy runs; the panel must not turn grey for that.
bool ShowsDisabled(const QWidget& control);
// The palette group to draw with under the same rule.
QPalette::ColorGroup DrawingColorGroup(const QWidget& control);
