#pragma once

#include "Cube.h"

#include <vector>

// The chart as the scanner saw it: node i holds the measured colour of chart
// colour i. It also knows which nodes a scan actually measured.
class MeasuredCube : public Cube {
public:
    int CreateRgb(short nodesPerAxis);
    void SetLayout(int columns, int rows)
    {
        columns_ = columns;
        rows_ = rows;
    }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    // Positions beyond the last node (the white padding of page 2) are dropped.
    void SetEntry(int page, int column, int row, int red, int green, int blue);

    bool IsMeasured(int node) const { return node >= 0 && node < int(measured_.size()) && measured_[node]; }
    // Measured nodes in first .. last - 1.
    int CountMeasured(int first, int last) const;
    void ForgetMeasured(int first, int last);
    bool IsComplete() const { return !IsEmpty() && CountMeasured(0, Size()) == Size(); }

private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<bool> measured_;
};
