#pragma once

// What the print and tee sink tests share: the pattern's lines as the copy's
// chain corrects them, and the rows a page received, stacked top to bottom.

#include "PatternScanner.h"
#include "RecordingPrinter.h"

#include "imaging/ColorChain.h"

#include <QImage>

#include <vector>

inline namespace COPIVA_PIXEL_NS {

// Image line `line` of a PatternScanner of `width`, through `chain` (none: as scanned).
inline std::vector<RgbPixel> CorrectedLine(int width, int line, ColorTransform* chain)
{
    std::vector<RgbPixel> row(std::size_t(width) + 2);
    for (int x = 0; x < width; ++x) row[std::size_t(x)] = PatternPixel(x, line);
    if (chain) chain->Apply(reinterpret_cast<std::uint8_t*>(row.data()), width * 3, 1);
    row.resize(std::size_t(width));
    return row;
}

// True when the decoded row `y` of `image` holds `expected`.
inline bool RowEquals(const QImage& image, int y, const std::vector<RgbPixel>& expected)
{
    if (image.width() != int(expected.size())) return false;
    const uchar* rgb = image.constScanLine(y);
    for (std::size_t x = 0; x < expected.size(); ++x)
        if (rgb[3 * x] != expected[x].Red() || rgb[3 * x + 1] != expected[x].Green()
            || rgb[3 * x + 2] != expected[x].Blue())
            return false;
    return true;
}

// The source rows of a page's strips stacked in the order drawn.
inline QImage StackedRows(const std::vector<RecordingSpooler::Draw>& draws)
{
    int width = 0, height = 0;
    for (const auto& d : draws) {
        width = std::max(width, d.rows.width());
        height += d.rows.height();
    }
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(Qt::black);
    int y = 0;
    for (const auto& d : draws) {
        for (int row = 0; row < d.rows.height(); ++row, ++y)
            std::memcpy(page.scanLine(y), d.rows.constScanLine(row), std::size_t(d.rows.width()) * 3);
    }
    return page;
}

}
