// All of the skin on one sheet: every picture at twice its size with its id,
// masks shown as black shapes on white.
#include "ArtCatalog.h"
#include "ArtPainting.h"

#include <algorithm>

namespace art {

// Works in two passes, since the sheet's height is known only once all pictures have been placed.
QImage DrawContactSheet()
{
    constexpr int kWidth = 1800, kGap = 16, kCaption = 16;
    struct Placed {
        // Points into what Catalog() returns, so the entries must stay alive until the drawing
        // loop ends.
        const ArtEntry* entry;
        QPoint at;
    };
    std::vector<Placed> placed;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const auto& entry : Catalog()) {
        // A 21 x 21 picture gets a cell 90 wide, the least for a caption, and 42 + 16 = 58 high.
        const QSize cell(std::max(entry.size.width() * 2, 90), entry.size.height() * 2 + kCaption);
        if (x + cell.width() > kWidth - kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({ &entry, QPoint(x, y) });
        x += cell.width() + kGap;
        rowHeight = std::max(rowHeight, cell.height());
    }
    // y is still the top of the last row, so that row's height is added here.
    QImage sheet(kWidth, y + rowHeight + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(0xee, 0xee, 0xea));
    QPainter p(&sheet);
    for (const auto& [entry, at] : placed) {
        const QImage image = entry->draw();
        const QRect target(at + QPoint(0, kCaption), entry->size * 2);
        // These pictures can be transparent, so they get a grey ground.
        if (entry->kind == ArtKind::Cursor || entry->kind == ArtKind::Icon) {
            p.fillRect(target, QColor(0xb0, 0xb4, 0xb0));
        }
        p.drawImage(target, image.convertToFormat(QImage::Format_ARGB32));
        p.setPen(QColor(0x70, 0x70, 0x70));
        // The frame lies one pixel outside the picture on each side.
        p.drawRect(target.adjusted(-1, -1, 0, 0));
        Label(p, QRect(at, QSize(std::max(target.width(), 90), kCaption - 2)),
              QString::number(entry->id) + QStringLiteral("  ") + entry->title, 11, kInk, false,
              Qt::AlignLeft | Qt::AlignVCenter);
    }
    p.end();
    return sheet;
}

} // namespace art
