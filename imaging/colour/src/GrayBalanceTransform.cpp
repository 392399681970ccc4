/*
 * Shifts the grey part of each pixel, then runs its channels through separate tables. The work is
 * done on 255 minus each channel, where the smallest of the three amounts is the grey part and the
 * black curve tells how far all three move together.
 */
#include "imaging/GrayBalanceTransform.h"

#include "imaging/ToneCurves.h"

#include <algorithm>

GrayBalanceTransform::GrayBalanceTransform(int cyan, int magenta, int yellow, int black)
{
    BuildTables(cyan, magenta, yellow, black);
}

void GrayBalanceTransform::BuildTables(int cyan, int magenta, int yellow, int black)
{
    ShapedCurves curves {};
    BuildShapedCurves(10, cyan, magenta, yellow, black, curves);
    // Mirroring lets red_ take and give channel values: red_[255 - c] is 255 - curve[c].
    MirrorCurve(std::span<const std::uint8_t, 256>(curves.data(), 256), red_);
    MirrorCurve(std::span<const std::uint8_t, 256>(curves.data() + 256, 256), green_);
    MirrorCurve(std::span<const std::uint8_t, 256>(curves.data() + 512, 256), blue_);
    std::copy_n(curves.data() + 768, 256, black_.begin());
}

int GrayBalanceTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    const int pixels = bytesPerRow / 3;
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(r) * bytesPerRow;
        for (int x = 0; x < pixels; ++x, p += 3) {
            const int c = 255 - p[2];
            const int m = 255 - p[1];
            const int y = 255 - p[0];
            const int grey = std::min({ c, m, y });
            // Amounts 55, 75 and 105 have grey 55; if black_[55] is 65, all three rise by 10.
            const int shift = black_[grey] - grey;
            p[2] = red_[255 - std::clamp(c + shift, 0, 255)];
            p[1] = green_[255 - std::clamp(m + shift, 0, 255)];
            p[0] = blue_[255 - std::clamp(y + shift, 0, 255)];
        }
    }
    return 1;
}

int GrayBalanceTransform::Compose(const ColorTransform* next)
{
    // The channel tables are the last step of Apply, so a following table can be folded into them.
    if (next == nullptr || !next->IsTableTransform()) return 0;
    const auto* tables = dynamic_cast<const RgbLutTransform*>(next);
    if (tables == nullptr) return 0;
    ComposeTable(red_, tables->RedTable());
    ComposeTable(green_, tables->GreenTable());
    ComposeTable(blue_, tables->BlueTable());
    return 1;
}
