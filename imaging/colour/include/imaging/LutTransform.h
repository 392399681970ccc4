#pragma once

#include "imaging/ColorTransform.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lut_detail {
struct VectorTables;
using VectorRows = void (*)(const VectorTables&, std::uint8_t*, int, int);
} // namespace lut_detail

// The per-pixel kernels of the three-dimensional look-up. Every kernel gives
// the same bytes as the plain one; the fastest available is chosen when the
// transform is built. Plain: every step as written; Table: precomputed
// per-axis and per-cell tables; Vector: the same tables, three channels in
// one 128-bit register; Block: 32 pixels at a time with AVX-512 (Vector
// where the processor has none).
enum class LutKernel { Plain, Table, Vector, Block };

// A grid of output colours at N x N x N input colours, interpolated in each
// cell over one of six tetrahedra, in integer arithmetic. Nodes are three
// signed 16-bit values (red, green, blue output); node (i, j, l) with i the
// red, j the green and l the blue axis is entry (i N + j) N + l.
class LutTransform : public RgbLutTransform {
public:
    // 2^k + 1 nodes per axis, k from 0 to 8 (2, 3, 5, 9, ... 257); anything
    // else throws std::invalid_argument, as does a node list shorter than N^3
    // x 3. Only the 9-node grid has the fast kernels; the others run the
    // plain one whatever kernel is asked for.
    LutTransform(int nodesPerAxis, std::span<const std::int16_t> nodes);

    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsTableTransform() const override { return 0; }

    // Becomes itself followed by `other` by running other over the nodes.
    // Answers 0 for a null other.
    virtual int AbsorbTransform(ColorTransform* other);

    // Rebuilds the tetrahedron coefficients (and the kernel tables) from the
    // nodes.
    void PrecomputeTetrahedra();

    // Runs one particular kernel; Apply runs ChosenKernel().
    int ApplyWith(LutKernel kernel, std::uint8_t* bits, int bytesPerRow, int rows) const;
    LutKernel ChosenKernel() const { return kernel_; }
    static bool VectorKernelAvailable();
    static bool BlockKernelAvailable();

    int NodesPerAxis() const { return nodesPerAxis_; }
    std::span<const std::int16_t> Nodes() const { return nodes_; }
    std::span<const std::int16_t> Coefficients() const { return coefficients_; }

protected:
    // The input curve applied to each channel before the grid.
    void SetInputCurve(const ByteTable& curve);
    const ByteTable& InputCurve() const { return inputCurve_; }

private:
    void ApplyPlain(std::uint8_t* bits, int bytesPerRow, int rows) const;
    void ApplyTable(std::uint8_t* bits, int bytesPerRow, int rows) const;
    void ApplyVector(lut_detail::VectorRows rowsFunction, std::uint8_t* bits, int bytesPerRow, int rows) const;
    void TablePixel(std::uint8_t* p) const;
    void BuildAxisTables();
    void BuildCellRecords();
    void ChooseVectorRows();

    std::int16_t nodesPerAxis_;
    std::int16_t bitsPerAxis_;
    std::int16_t cellsPerAxis_;
    std::int16_t shift_;
    std::int16_t cellWidth_;
    std::int16_t cellMask_;
    std::int16_t offsetMask_;
    std::vector<std::int16_t> nodes_;
    std::vector<std::int16_t> coefficients_;

    ByteTable inputCurve_;
    bool hasCurve_ = false;
    bool fastKernels_ = true;

    // Kernel tables: per input byte, (cell part << 8) | in-cell offset for
    // each axis; per cell and tetrahedron, six words of 16-bit pairs
    // (red coefficients 0/1, red coefficient 2/P0 red, then green, blue).
    std::array<std::int32_t, 256> redAxis_ {};
    std::array<std::int32_t, 256> greenAxis_ {};
    std::array<std::int32_t, 256> blueAxis_ {};
    std::vector<std::int32_t> cellRecords_;
    // The same per cell and tetrahedron as two 128-bit rows of 16-bit
    // values, lanes blue, green, red.
    std::vector<std::int16_t> vectorRecords_;
    std::array<std::int32_t, 3 * 256 * 4> axisOffsets_ {};
    std::array<std::uint16_t, 256> curveWords_ {};
    // Every node a byte: no result can leave the 16-bit range.
    bool byteNodes_ = true;
    // The vector rows for this processor and these nodes (block rows null
    // without AVX-512).
    lut_detail::VectorRows vectorRows_ = nullptr;
    lut_detail::VectorRows blockRows_ = nullptr;
    LutKernel kernel_ = LutKernel::Table;
};

// The grid after an input curve applied to the three channels.
class CurveLutTransform : public LutTransform {
public:
    CurveLutTransform(int nodesPerAxis, std::span<const std::int16_t> nodes, std::span<const std::uint8_t, 256> curve);

    const ByteTable& Curve() const { return InputCurve(); }
};
