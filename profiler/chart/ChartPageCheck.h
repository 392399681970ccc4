#pragma once

#include "ChartSheetSink.h"

class MeasuredCube;

// Which printed sheet a scan saw, told from what the chart printed: every
// patch's colour at its place. Each way the sheet may lie (the page asked
// for, the other page, either page turned round) says which levels were
// printed at every measured place. A measured channel is explained as the sum
// of three rising curves, one per printed component: any tone response,
// colour cast or narrow gamut, inks that absorb the other colours and scanner
// channels that overlap then fit their own layout, while a shuffled or a
// photo-like sheet fits none. The sheet is the one whose layout explains most
// of what was measured, when that is most of it. The label line, printed
// below the patches, tells a turned page where the patches tell nothing.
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
};
