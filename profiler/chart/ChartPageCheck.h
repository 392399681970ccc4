#pragma once

#include "ChartSheetSink.h"

class MeasuredCube;

// Which printed sheet a scan saw, told from what the chart printed: every
// patch's colour at its place. The patches of one page rise in red row by
// row and cycle through green and blue along the rows, so the measured
// values of the right page follow the printed values channel by channel,
// while the other page (green and blue cycled five levels on), either page
// turned round (the order reversed) or a foreign sheet do not. The label
// line, printed below the patches, tells a turned page even where its
// patches could not be found.
class ChartPageCheck {
public:
    enum class Sheet {
        ThisPage,
        OtherPage,
        // Either page, turned by 180 degrees.
        Turned,
        NotAChartPage,
    };

    // `grid` holds one scan's patches as page 0's nodes (position row x 17 +
    // column); `page` is the page that was asked for.
    static Sheet Judge(const MeasuredCube& grid, int page, LabelPlace label);
    // How well the measured patches follow one way of laying a page: the
    // weakest of the three channels' correlations, -1 when nothing tells.
    static double Fit(const MeasuredCube& grid, int page, bool turned, int rowShift = 0, int columnShift = 0);
};
