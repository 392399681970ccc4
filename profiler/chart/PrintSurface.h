#pragma once

#include "imaging/Geometry.h"

#include <QImage>
#include <string_view>

// One printed page as the chart (and any other page of the programs) draws
// it: device units of the printer, origin at the top left corner of the
// printable area.
class PrintSurface {
public:
    struct TextStyle {
        int height = 0;       // cell height in device units
        int averageWidth = 0; // average character width in device units
        int red = 0, green = 0, blue = 0;
    };

    virtual ~PrintSurface() = default;

    // Dots per inch: First horizontal, Second vertical.
    virtual IntPair DotsPerInch() const = 0;
    // Width of the printable area in device units.
    virtual int PrintableWidth() const = 0;
    // Draws the whole image stretched onto the target rectangle, each device
    // pixel taking its nearest image pixel: no smoothing, no colour conversion.
    virtual void DrawImage(const IntRect& target, const QImage& image) = 0;
    // One line of text, horizontally centred on centreX, its top at top, on a
    // transparent background, in a fixed-pitch face.
    virtual void DrawCenteredText(int centreX, int top, std::string_view text, const TextStyle& style) = 0;
};

// A print document of pages on one printer.
class PrintDocument {
public:
    virtual ~PrintDocument() = default;
    virtual void StartDoc(std::string_view name) = 0;
    // The page's surface stays valid until EndPage.
    virtual PrintSurface& StartPage() = 0;
    virtual void EndPage() = 0;
    virtual void EndDoc() = 0;
};
