/*
 * Stores scanned chart colours as cube nodes and keeps one mark per node for those a scan
 * delivered. CreateRgb and SetLayout must both come before SetEntry, which needs the marks and the
 * page layout.
 */
#include "MeasuredCube.h"

#include <algorithm>

int MeasuredCube::CreateRgb(short nodesPerAxis)
{
    measured_.clear();
    if (!Create(3, nodesPerAxis)) return 0;
    measured_.assign(std::size_t(Size()), false);
    return 1;
}

void MeasuredCube::SetEntry(int page, int column, int row, int red, int green, int blue)
{
    // With 10 columns and 5 rows, page 1, row 2, column 3 is node 3 + 10 * (2 + 5) = 73.
    const int node = column + columns_ * (row + rows_ * page);
    if (node < 0 || node >= Size()) return;
    Set(0, node, static_cast<unsigned char>(red));
    Set(1, node, static_cast<unsigned char>(green));
    Set(2, node, static_cast<unsigned char>(blue));
    measured_[std::size_t(node)] = true;
}

int MeasuredCube::CountMeasured(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, int(measured_.size()));
    int count = 0;
    for (int node = first; node < last; ++node) count += measured_[std::size_t(node)] ? 1 : 0;
    return count;
}

void MeasuredCube::ForgetMeasured(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(measured_.size()));
    // Only the mark goes; the node keeps its colour.
    for (int node = first; node < last; ++node) measured_[std::size_t(node)] = false;
}
