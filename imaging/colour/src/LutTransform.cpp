/*
 * Maps colours through a three-dimensional grid of nodes, interpolating inside one of six
 * tetrahedra of the cell a pixel falls in. The constructor turns the nodes into coefficients per
 * tetrahedron and, for the 9-node grid, into packed records for the faster kernels. SetInputCurve
 * rebuilds the per-value axis tables, while AbsorbTransform alters the nodes and so rebuilds
 * coefficients and records. Apply runs the kernel picked at construction. The kernels read derived
 * tables, so any change to nodes_ or inputCurve_ needs the matching rebuild before the next Apply.
 */
#include "imaging/LutTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define COPIVA_HAS_X86_VECTOR 1
#else
#define COPIVA_HAS_X86_VECTOR 0
#endif

namespace {

// Here a and b are the two middle vertices of the walk, not always in walking order: { 6, 2 }
// passes 2 before 6. For each axis, m0, m1 and m2 weigh the differences of the opposite node, a
// and b from the first node.
struct Tetrahedron {
    int a;
    int b;
    int m0[3];
    int m1[3];
    int m2[3];
};

// Vertex codes: bit 2 steps the red axis, bit 1 green, bit 0 blue. Each
// tetrahedron walks from the cell's first node to its opposite node one axis
// at a time, largest offset first.
constexpr Tetrahedron kTetrahedra[6] = {
    { 4, 6, { 0, 0, 1 }, { 1, -1, 0 }, { 0, 1, -1 } }, { 4, 5, { 0, 1, 0 }, { 1, 0, -1 }, { 0, -1, 1 } },
    { 1, 5, { 0, 1, 0 }, { -1, 0, 1 }, { 1, -1, 0 } }, { 6, 2, { 0, 0, 1 }, { 1, 0, -1 }, { -1, 1, 0 } },
    { 3, 2, { 1, 0, 0 }, { -1, 0, 1 }, { 0, 1, -1 } }, { 3, 1, { 1, 0, 0 }, { -1, 1, 0 }, { 0, -1, 1 } },
};

// The grid the fast kernels are laid out for; every other size the geometry
// allows runs through the plain kernel.
constexpr int kKernelNodes = 9;

// 2^k + 1 nodes per axis, k from 0 to 8: the sizes whose cells split the 256
// input values evenly.
bool IsGridSize(int nodesPerAxis)
{
    for (int k = 0; k <= 8; ++k)
        if (nodesPerAxis == (1 << k) + 1) return true;
    return false;
}
constexpr int kRecordWords = 6;

inline int TetrahedronIndex(int fr, int fg, int fb)
{
    // Picks the entry of kTetrahedra by the order of the offsets. Offsets 5, 20, 10 give 3 + 1 + 0
    // = 4, the walk green, blue, red. On a tie the pixel lies on the face that two tetrahedra
    // share, so either one gives the same sum.
    return (fg > fr ? 3 : 0) + (fb > fr ? 1 : 0) + (fb > fg ? 1 : 0);
}

inline std::uint8_t ClampOutput(int value)
{
    // The value wraps to 16 bits before it is clamped, so 40000 becomes -25536 and ends as 0, not
    // 255. The vector kernels repeat this order.
    const auto v = static_cast<std::int16_t>(value);
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v >= 255 ? 255 : v));
}

inline std::int32_t PackPair(int low, int high)
{
    // The casts through 16 unsigned bits keep a negative low half from spilling its sign into the
    // high half: (-1, 2) packs to 0x0002FFFF.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16)
                                     | static_cast<std::uint16_t>(low));
}

} // namespace

LutTransform::LutTransform(int nodesPerAxis, std::span<const std::int16_t> nodes)
{
    // This must come before the logarithm below, which has no usable value for a size of 1 or
    // less.
    if (!IsGridSize(nodesPerAxis))
        throw std::invalid_argument("look-up grid must have 2^k + 1 nodes per axis, k from 0 to 8");
    nodesPerAxis_ = static_cast<std::int16_t>(nodesPerAxis);
    // The small addition keeps rounding error from turning an exact power into the next lower
    // integer: 8 cells must give 3, not 2.999 cut to 2.
    bitsPerAxis_ = static_cast<std::int16_t>((std::log(nodesPerAxis - 1.0) + 0.0001) / std::log(2.0));
    cellsPerAxis_ = static_cast<std::int16_t>(1 << bitsPerAxis_);
    shift_ = static_cast<std::int16_t>(8 - bitsPerAxis_);
    // For 9 nodes the shift is 5 and the width 32, so value 200 falls in cell 6 with offset 8.
    cellWidth_ = static_cast<std::int16_t>(1 << shift_);
    cellMask_ = static_cast<std::int16_t>(cellsPerAxis_ - 1);
    offsetMask_ = static_cast<std::int16_t>(cellWidth_ - 1);

    const std::size_t nodeCount
        = static_cast<std::size_t>(cellsPerAxis_ + 1) * (cellsPerAxis_ + 1) * (cellsPerAxis_ + 1);
    if (nodes.size() < nodeCount * 3) throw std::invalid_argument("look-up grid: too few node values");
    // Values beyond the needed count are ignored; 9 nodes per axis take 729 x 3 = 2187.
    nodes_.assign(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(nodeCount * 3));
    const std::size_t cellCount = static_cast<std::size_t>(cellsPerAxis_) * cellsPerAxis_ * cellsPerAxis_;
    coefficients_.assign(cellCount * 6 * 9, 0);
    fastKernels_ = nodesPerAxis == kKernelNodes;
    if (fastKernels_) {
        cellRecords_.assign(cellCount * 6 * kRecordWords, 0);
        vectorRecords_.assign(cellCount * 6 * 16, 0);
    }

    // The axis tables are built from a curve even when none is set, so the identity has to be in
    // place first. hasCurve_ is left alone, and the plain kernel then skips the look-up.
    inputCurve_ = IdentityTable();
    BuildAxisTables();
    PrecomputeTetrahedra();
    kernel_ = !fastKernels_       ? LutKernel::Plain
        : BlockKernelAvailable()  ? LutKernel::Block
        : VectorKernelAvailable() ? LutKernel::Vector
                                  : LutKernel::Table;
}

void LutTransform::SetInputCurve(const ByteTable& curve)
{
    // The curve acts before the grid, so the coefficients and records stay valid and just the axis
    // tables are redone.
    inputCurve_ = curve;
    hasCurve_ = true;
    BuildAxisTables();
}

void LutTransform::BuildAxisTables()
{
    if (!fastKernels_) return;
    const int planes = cellsPerAxis_ * cellsPerAxis_;
    for (int v = 0; v < 256; ++v) {
        const int c = inputCurve_[v];
        curveWords_[v] = static_cast<std::uint16_t>(c);
        const int cell = (c >> shift_) & cellMask_;
        const int offset = c & offsetMask_;
        // Each entry holds the axis's share of the cell index above bit 8 and the offset below it.
        // Three offsets add up to at most 93, so nothing carries into the index. Curved values red
        // 200, green 40, blue 100 give shares 384, 8 and 3, and their sum shifted right by 8 is
        // cell 395.
        redAxis_[v] = ((cell * planes) << 8) | offset;
        greenAxis_[v] = ((cell * cellsPerAxis_) << 8) | offset;
        blueAxis_[v] = (cell << 8) | offset;
        // Multipliers of the 16-bit pairs: (red offset, green offset), then
        // (blue offset, 0) against (coefficient 2, P0).
        for (int lane = 0; lane < 4; ++lane) {
            axisOffsets_[static_cast<std::size_t>(v) * 4 + lane] = offset;
            // Green sits in the upper half of each lane, so OR-ing it with the red entry forms the
            // (red, green) pair. Blue leaves its upper half zero, which cancels P0 in the product.
            axisOffsets_[static_cast<std::size_t>(256 + v) * 4 + lane] = offset << 16;
            axisOffsets_[static_cast<std::size_t>(512 + v) * 4 + lane] = offset;
        }
    }
}

void LutTransform::PrecomputeTetrahedra()
{
    const int n = cellsPerAxis_ + 1;
    auto node = [&](int i, int j, int l) { return &nodes_[static_cast<std::size_t>(((i * n) + j) * n + l) * 3]; };
    // Cells stop one short of the nodes on each axis, so the i + 1, j + 1 and l + 1 nodes exist.
    for (int i = cellsPerAxis_ - 1; i >= 0; --i)
        for (int j = cellsPerAxis_ - 1; j >= 0; --j)
            for (int l = cellsPerAxis_ - 1; l >= 0; --l) {
                const std::int16_t* p0 = node(i, j, l);
                const std::int16_t* p7 = node(i + 1, j + 1, l + 1);
                const int cell = (i * cellsPerAxis_ + j) * cellsPerAxis_ + l;
                for (int t = 0; t < 6; ++t) {
                    const Tetrahedron& tet = kTetrahedra[t];
                    const std::int16_t* pa = node(i + (tet.a >> 2 & 1), j + (tet.a >> 1 & 1), l + (tet.a & 1));
                    const std::int16_t* pb = node(i + (tet.b >> 2 & 1), j + (tet.b >> 1 & 1), l + (tet.b & 1));
                    std::int16_t* coef = &coefficients_[static_cast<std::size_t>(cell * 6 + t) * 9];
                    for (int r = 0; r < 3; ++r) {
                        // Each coefficient is the rise along one step of the walk. In the first
                        // tetrahedron, nodes 0, 32, 40 and 50 give 32 for red, 8 for green and 10
                        // for blue. Offsets 16, 8 and 4 then sum to 512 + 64 + 40 = 616, and 616 /
                        // 32 adds 19 to the first node.
                        const int d7 = p7[r] - p0[r];
                        const int da = pa[r] - p0[r];
                        const int db = pb[r] - p0[r];
                        for (int c = 0; c < 3; ++c)
                            coef[r * 3 + c]
                                = static_cast<std::int16_t>(tet.m0[c] * d7 + tet.m1[c] * da + tet.m2[c] * db);
                    }
                }
            }
    BuildCellRecords();
}

void LutTransform::BuildCellRecords()
{
    if (!fastKernels_) return;
    // This must be set before ChooseVectorRows, which reads it. Interpolation between byte nodes
    // stays within 0..255, so the variant without the wrap gives the same pixels.
    byteNodes_ = std::all_of(nodes_.begin(), nodes_.end(), [](std::int16_t v) { return v >= 0 && v <= 255; });
    ChooseVectorRows();
    const int n = cellsPerAxis_ + 1;
    for (int i = 0; i < cellsPerAxis_; ++i)
        for (int j = 0; j < cellsPerAxis_; ++j)
            for (int l = 0; l < cellsPerAxis_; ++l) {
                const int cell = (i * cellsPerAxis_ + j) * cellsPerAxis_ + l;
                const std::int16_t* p0 = &nodes_[static_cast<std::size_t>(((i * n) + j) * n + l) * 3];
                for (int t = 0; t < 6; ++t) {
                    const std::int16_t* coef = &coefficients_[static_cast<std::size_t>(cell * 6 + t) * 9];
                    std::int32_t* rec = &cellRecords_[static_cast<std::size_t>(cell * 6 + t) * kRecordWords];
                    for (int r = 0; r < 3; ++r) {
                        rec[2 * r] = PackPair(coef[r * 3], coef[r * 3 + 1]);
                        rec[2 * r + 1] = PackPair(coef[r * 3 + 2], p0[r]);
                    }
                    // Lanes blue, green, red, unused: coefficient pairs 0/1,
                    // then coefficient 2 with P0.
                    std::int16_t* vec = &vectorRecords_[static_cast<std::size_t>(cell * 6 + t) * 16];
                    // Blue goes in lane 0 so that the packed result has the pixel's own byte
                    // order. The fourth lane keeps the zeros it was allocated with.
                    for (int lane = 0; lane < 3; ++lane) {
                        const int r = 2 - lane;
                        vec[lane * 2] = coef[r * 3];
                        vec[lane * 2 + 1] = coef[r * 3 + 1];
                        vec[8 + lane * 2] = coef[r * 3 + 2];
                        vec[8 + lane * 2 + 1] = p0[r];
                    }
                }
            }
}

int LutTransform::AbsorbTransform(ColorTransform* other)
{
    if (other == nullptr) return 0;
    const std::size_t count = nodes_.size() / 3;
    std::vector<std::uint8_t> row(count * 3);
    for (std::size_t k = 0; k < count; ++k) {
        // The nodes are laid out as one row of blue, green, red pixels, the order Apply expects,
        // while nodes_ holds red first. The cast keeps the low byte, so node values have to lie
        // within 0..255: 300 would go in as 44.
        row[k * 3 + 2] = static_cast<std::uint8_t>(nodes_[k * 3]);
        row[k * 3 + 1] = static_cast<std::uint8_t>(nodes_[k * 3 + 1]);
        row[k * 3 + 0] = static_cast<std::uint8_t>(nodes_[k * 3 + 2]);
    }
    // The other transform acts on the grid's output at the nodes; between them its effect is
    // interpolated. It is used during this call and not kept.
    other->Apply(row.data(), static_cast<int>(row.size()), 1);
    for (std::size_t k = 0; k < count; ++k) {
        nodes_[k * 3] = row[k * 3 + 2];
        nodes_[k * 3 + 1] = row[k * 3 + 1];
        nodes_[k * 3 + 2] = row[k * 3 + 0];
    }
    // The kernels take their slopes from the coefficients, so without this they would mix new base
    // nodes with old slopes.
    PrecomputeTetrahedra();
    return 1;
}

int LutTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    return ApplyWith(kernel_, bits, bytesPerRow, rows);
}

int LutTransform::ApplyWith(LutKernel kernel, std::uint8_t* bits, int bytesPerRow, int rows) const
{
    // Other grid sizes have no axis tables or records, so a request for a fast kernel must not
    // reach one.
    if (!fastKernels_) kernel = LutKernel::Plain;
    // The order of these two tests lets a block request fall to the vector kernel and, where that
    // is missing too, on to the table kernel.
    if (kernel == LutKernel::Block && !BlockKernelAvailable()) kernel = LutKernel::Vector;
    if (kernel == LutKernel::Vector && !VectorKernelAvailable()) kernel = LutKernel::Table;
    switch (kernel) {
    case LutKernel::Plain:
        ApplyPlain(bits, bytesPerRow, rows);
        break;
    case LutKernel::Table:
        ApplyTable(bits, bytesPerRow, rows);
        break;
    case LutKernel::Vector:
        ApplyVector(vectorRows_, bits, bytesPerRow, rows);
        break;
    case LutKernel::Block:
        ApplyVector(blockRows_, bits, bytesPerRow, rows);
        break;
    }
    return 1;
}

// The kernel as written: every step per pixel, right to left.
void LutTransform::ApplyPlain(std::uint8_t* bits, int bytesPerRow, int rows) const
{
    const int pixels = bytesPerRow / 3;
    const int n = cellsPerAxis_ + 1;
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* line = bits + static_cast<std::ptrdiff_t>(row) * bytesPerRow;
        for (int x = pixels - 1; x >= 0; --x) {
            std::uint8_t* p = line + x * 3;
            int red = p[2];
            int green = p[1];
            int blue = p[0];
            // The other kernels have the curve built into their axis tables. Skipping it here
            // gives the same result while inputCurve_ is the identity.
            if (hasCurve_) {
                red = inputCurve_[red];
                green = inputCurve_[green];
                blue = inputCurve_[blue];
            }
            // With 9 nodes, input 255 falls in cell 7 with offset 31, so it gets 31/32 of the way
            // to the last node and does not reach it.
            const int i = (red >> shift_) & cellMask_;
            const int j = (green >> shift_) & cellMask_;
            const int l = (blue >> shift_) & cellMask_;
            const int fr = red & offsetMask_;
            const int fg = green & offsetMask_;
            const int fb = blue & offsetMask_;
            const int t = TetrahedronIndex(fr, fg, fb);
            const int cell = (i * cellsPerAxis_ + j) * cellsPerAxis_ + l;
            const std::int16_t* coef = &coefficients_[static_cast<std::size_t>(cell * 6 + t) * 9];
            const std::int16_t* p0 = &nodes_[static_cast<std::size_t>(((i * n) + j) * n + l) * 3];
            int out[3];
            for (int r = 0; r < 3; ++r) {
                const std::int32_t sum = coef[r * 3] * fr + coef[r * 3 + 1] * fg + coef[r * 3 + 2] * fb;
                // Integer division cuts toward zero, so a sum of -33 over width 32 gives -1. The
                // fast kernels have to match this for negative sums.
                out[r] = sum / cellWidth_ + p0[r];
            }
            p[2] = ClampOutput(out[0]);
            p[1] = ClampOutput(out[1]);
            p[0] = ClampOutput(out[2]);
        }
    }
}

inline void LutTransform::TablePixel(std::uint8_t* p) const
{
    const std::int32_t ar = redAxis_[p[2]];
    const std::int32_t ag = greenAxis_[p[1]];
    const std::int32_t ab = blueAxis_[p[0]];
    const int fr = ar & 0xFF;
    const int fg = ag & 0xFF;
    const int fb = ab & 0xFF;
    const int cell = (ar + ag + ab) >> 8;
    const std::int32_t* rec
        = &cellRecords_[static_cast<std::size_t>(cell * 6 + TetrahedronIndex(fr, fg, fb)) * kRecordWords];
    int out[3];
    for (int r = 0; r < 3; ++r) {
        const std::int32_t w01 = rec[2 * r];
        const std::int32_t w2p = rec[2 * r + 1];
        // The cast restores the sign of the low half, and the arithmetic shift does so for the
        // high half; both can hold negative slopes.
        const std::int32_t sum
            = static_cast<std::int16_t>(w01) * fr + (w01 >> 16) * fg + static_cast<std::int16_t>(w2p) * fb;
        // Division by the cell width (32), truncating toward zero.
        out[r] = ((sum + ((sum >> 31) & 31)) >> 5) + (w2p >> 16);
    }
    p[2] = ClampOutput(out[0]);
    p[1] = ClampOutput(out[1]);
    p[0] = ClampOutput(out[2]);
}

void LutTransform::ApplyTable(std::uint8_t* bits, int bytesPerRow, int rows) const
{
    const int pixels = bytesPerRow / 3;
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(row) * bytesPerRow;
        for (int x = 0; x < pixels; ++x, p += 3) TablePixel(p);
    }
}

#if COPIVA_HAS_X86_VECTOR

// The baseline rows use SSE2 operations, which every x86-64 processor has. AVX2 is tested
// separately in ChooseVectorRows.
bool LutTransform::VectorKernelAvailable() { return true; }

namespace lut_detail {

// Borrowed pointers into the transform's own tables, filled by ApplyVector for one call.
struct VectorTables {
    const std::uint16_t* curve;
    const std::int32_t* redAxis;
    const std::int32_t* greenAxis;
    const std::int32_t* blueAxis;
    const std::int32_t* offsets; // per axis and value, the offset in all four lanes
    const std::int16_t* records;
};

} // namespace lut_detail

namespace {

using lut_detail::VectorTables;

// One pixel: the three output sums in the lanes of a 128-bit register
// (blue, green, red), division by the cell width truncating toward zero,
// the 16-bit wrap of the plain kernel (not needed when every node is a
// byte), then saturation to bytes.
template <bool Wrap>
__attribute__((always_inline)) inline std::uint32_t VectorPixel(const VectorTables& tables, std::uint32_t in)
{
    const unsigned b = in & 0xFF;
    const unsigned g = (in >> 8) & 0xFF;
    // Red is not masked, so the top byte of the input must be zero; otherwise the index would run
    // past the 256 entries.
    const unsigned r = in >> 16;
    const std::int32_t ab = tables.blueAxis[b];
    const std::int32_t ag = tables.greenAxis[g];
    const std::int32_t ar = tables.redAxis[r];
    const int fr = ar & 0xFF;
    const int fg = ag & 0xFF;
    const int fb = ab & 0xFF;
    const int cell = (ar + ag + ab) >> 8;
    const int t = TetrahedronIndex(fr, fg, fb);
    const std::int16_t* rec = tables.records + static_cast<std::ptrdiff_t>(cell * 6 + t) * 16;
    const auto* offsets = reinterpret_cast<const __m128i*>(tables.offsets);
    // Each offsets entry is one 128-bit register, so the index counts values, with green starting
    // at 256 and blue at 512.
    const __m128i offRG = _mm_or_si128(_mm_loadu_si128(offsets + r), _mm_loadu_si128(offsets + 256 + g));
    const __m128i offB = _mm_loadu_si128(offsets + 512 + b);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 8));
    // Each lane gets coefficient 0 x red + coefficient 1 x green from the first product, and
    // coefficient 2 x blue + P0 x 0 from the second.
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(first, offRG), _mm_madd_epi16(second, offB));
    // A plain right shift rounds down, so negative sums get 31 added first: -33 becomes -2 and
    // shifts to -1, as in the plain kernel, where the shift alone would give -2.
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(sum, 31), _mm_set1_epi32(31));
    __m128i v = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sum, bias), 5), _mm_srai_epi32(second, 16));
    // Keeps the low 16 bits with their sign, as the cast in ClampOutput does. Without it 40000
    // would saturate to 255 where the plain kernel gives 0.
    if constexpr (Wrap) v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

template <bool Wrap>
__attribute__((always_inline)) inline void VectorRows(const VectorTables& tables, std::uint8_t* bits, int bytesPerRow,
                                                      int rows)
{
    const int pixels = bytesPerRow / 3;
    // Documents repeat colours (paper, text): one remembered pixel saves the
    // look-up for runs.
    std::uint32_t lastIn = 0xFFFFFFFF;
    std::uint32_t lastOut = 0;
    // A packed pixel has a zero top byte, so the starting value 0xFFFFFFFF matches none and the
    // first look-up is computed. The memory carries over from row to row.
    auto lookUp = [&](std::uint32_t in) {
        if (in != lastIn) {
            lastIn = in;
            lastOut = VectorPixel<Wrap>(tables, in) & 0xFFFFFF;
        }
        return lastOut;
    };
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(row) * bytesPerRow;
        int x = 0;
        // Four pixels are three whole words: read and written once each. A
        // group equal to the one before (a run of paper) is copied.
        std::uint32_t groupIn[3] = {};
        std::uint32_t groupOut[3] = {};
        // Without this flag a black first group would equal the zeroed groupIn and be answered
        // from an output that was not computed.
        bool haveGroup = false;
        for (; x + 4 <= pixels; x += 4, p += 12) {
            std::uint32_t w[3];
            std::memcpy(w, p, 12);
            if (haveGroup && ((w[0] ^ groupIn[0]) | (w[1] ^ groupIn[1]) | (w[2] ^ groupIn[2])) == 0) {
                std::memcpy(p, groupOut, 12);
                continue;
            }
            haveGroup = true;
            std::memcpy(groupIn, w, 12);
            // In little-endian words the second pixel has its blue at the top of the first word
            // and its green and red at the bottom of the second. The third pixel straddles the
            // second and third words in the same way.
            const std::uint32_t a = lookUp(w[0] & 0xFFFFFF);
            const std::uint32_t b = lookUp((w[0] >> 24) | ((w[1] & 0xFFFF) << 8));
            const std::uint32_t c = lookUp((w[1] >> 16) | ((w[2] & 0xFF) << 16));
            const std::uint32_t d = lookUp(w[2] >> 8);
            // The results were masked to 24 bits, so the neighbouring pixels' bytes can be OR-ed
            // together without overlap.
            w[0] = a | (b << 24);
            w[1] = (b >> 8) | (c << 16);
            w[2] = (c >> 16) | (d << 8);
            std::memcpy(groupOut, w, 12);
            std::memcpy(p, w, 12);
        }
        // One to three pixels are left here when the width is not a multiple of four, and they go
        // bytewise so that nothing past the row is touched.
        for (; x < pixels; ++x, p += 3) {
            const std::uint32_t out = lookUp(p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16));
            p[0] = static_cast<std::uint8_t>(out);
            p[1] = static_cast<std::uint8_t>(out >> 8);
            p[2] = static_cast<std::uint8_t>(out >> 16);
        }
    }
}

// The same code compiled for the baseline and for AVX2 (three-operand
// instructions), with and without the 16-bit wrap.
template <bool Wrap> void VectorRowsBaseline(const VectorTables& tables, std::uint8_t* bits, int bytesPerRow, int rows)
{
    VectorRows<Wrap>(tables, bits, bytesPerRow, rows);
}

template <bool Wrap>
__attribute__((target("avx2"))) void VectorRowsAvx2(const VectorTables& tables, std::uint8_t* bits, int bytesPerRow,
                                                    int rows)
{
    // The inlined body is compiled here with AVX2 code, so this may be called just on a processor
    // that has it; ChooseVectorRows tests for that.
    VectorRows<Wrap>(tables, bits, bytesPerRow, rows);
}

// Blocks of 32 pixels (96 bytes) with AVX-512: channels picked out of the
// bytes, the input curve, cells, offsets and tetrahedra for the whole block
// at once; then each pixel's sums as above. Remaining pixels go one by one.
struct BlockConstants {
    // For channel c of pixel k, word names the 16-bit word that holds byte 3k + c, and shift moves
    // that byte down when it is the upper one. Green of pixel 21 is byte 64, so word 32 with shift
    // 0, the first word of the second register.
    alignas(64) std::uint16_t word[3][32];
    alignas(64) std::uint16_t shift[3][32];
    alignas(64) std::uint16_t left[32]; // lane k takes lane k - 1
    BlockConstants()
    {
        for (int k = 0; k < 32; ++k) left[k] = static_cast<std::uint16_t>(k == 0 ? 0 : k - 1);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 32; ++k) {
                const int byte = 3 * k + c;
                word[c][k] = static_cast<std::uint16_t>(byte >> 1);
                shift[c][k] = static_cast<std::uint16_t>((byte & 1) * 8);
            }
    }
};

// GCC 12 takes the intrinsics' own undefined start values (_mm512_undefined_*)
// for uninitialised reads of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool Wrap>
__attribute__((target("avx512f,avx512bw,avx512vl,avx2"))) void
VectorRowsAvx512(const VectorTables& tables, std::uint8_t* bits, int bytesPerRow, int rows)
{
    const std::uint16_t* curve = tables.curve;
    static const BlockConstants constants;
    const int pixels = bytesPerRow / 3;
    __m512i curveTable[8];
    for (int k = 0; k < 8; ++k) curveTable[k] = _mm512_loadu_si512(curve + 32 * k);
    __m512i channelWord[3];
    __m512i channelShift[3];
    for (int c = 0; c < 3; ++c) {
        channelWord[c] = _mm512_load_si512(constants.word[c]);
        channelShift[c] = _mm512_load_si512(constants.shift[c]);
    }
    const __m512i byteMask = _mm512_set1_epi16(0xFF);
    // This kernel has the 9-node grid built in: offset mask 31, cell shift 5, and shifts 6 and 3
    // for 8 cells per axis. ApplyWith keeps other sizes away.
    const __m512i offsetMask = _mm512_set1_epi16(31);
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i three = _mm512_set1_epi16(3);

    alignas(64) std::uint16_t record[32];
    alignas(64) std::uint32_t offsetsRG[32];
    alignas(64) std::uint32_t offsetsB[32];
    alignas(64) std::uint32_t out[32];

    for (int row = 0; row < rows; ++row) {
        std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(row) * bytesPerRow;
        int x = 0;
        __m512i previousLo = _mm512_setzero_si512();
        __m512i previousHi = _mm512_setzero_si512();
        bool havePrevious = false;
        alignas(64) std::uint8_t previousOut[96];
        for (; x + 32 <= pixels; x += 32, p += 96) {
            const __m512i lo = _mm512_loadu_si512(p);
            // The mask limits the load to the block's last 32 bytes, so nothing beyond the 96 is
            // read.
            const __m512i hi = _mm512_maskz_loadu_epi8(0xFFFFFFFFull, p + 64);
            // A block equal to the one before (paper) is copied.
            if (havePrevious
                && (_mm512_cmpneq_epi8_mask(lo, previousLo) | _mm512_cmpneq_epi8_mask(hi, previousHi)) == 0) {
                std::memcpy(p, previousOut, 96);
                continue;
            }
            // The pixels are overwritten in place, so the input has to be kept here to compare the
            // next block with it.
            previousLo = lo;
            previousHi = hi;
            havePrevious = true;

            __m512i cell[3];
            __m512i offset[3];
            for (int c = 0; c < 3; ++c) {
                // Word indices 0..31 read from lo and 32..63 from hi, so one permute gathers a
                // channel that is spread over both registers.
                const __m512i w = _mm512_permutex2var_epi16(lo, channelWord[c], hi);
                const __m512i v = _mm512_and_si512(_mm512_srlv_epi16(w, channelShift[c]), byteMask);
                // Curve: four 64-entry quarters chosen by bits 6 and 7.
                const __m512i q0 = _mm512_permutex2var_epi16(curveTable[0], v, curveTable[1]);
                // The permute looks at the low 6 bits of v, so all four quarters are read and the
                // masks below choose. Value 200 has bits 6 and 7 set and takes entry 8 of the last
                // quarter, curve[192 + 8].
                const __m512i q1 = _mm512_permutex2var_epi16(curveTable[2], v, curveTable[3]);
                const __m512i q2 = _mm512_permutex2var_epi16(curveTable[4], v, curveTable[5]);
                const __m512i q3 = _mm512_permutex2var_epi16(curveTable[6], v, curveTable[7]);
                const __mmask32 bit6 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(64));
                const __mmask32 bit7 = _mm512_test_epi16_mask(v, _mm512_set1_epi16(128));
                const __m512i low = _mm512_mask_blend_epi16(bit6, q0, q1);
                const __m512i high = _mm512_mask_blend_epi16(bit6, q2, q3);
                const __m512i curved = _mm512_mask_blend_epi16(bit7, low, high);
                cell[c] = _mm512_srli_epi16(curved, 5);
                offset[c] = _mm512_and_si512(curved, offsetMask);
            }
            // c = 0 blue, 1 green, 2 red.
            const __m512i& fb = offset[0];
            const __m512i& fg = offset[1];
            const __m512i& fr = offset[2];
            // TetrahedronIndex for 32 pixels at once, with the same strict comparisons so that
            // ties fall the same way.
            __m512i t = _mm512_maskz_mov_epi16(_mm512_cmpgt_epi16_mask(fg, fr), three);
            t = _mm512_mask_add_epi16(t, _mm512_cmpgt_epi16_mask(fb, fr), t, one);
            t = _mm512_mask_add_epi16(t, _mm512_cmpgt_epi16_mask(fb, fg), t, one);
            const __m512i cellIndex = _mm512_or_si512(
                _mm512_or_si512(_mm512_slli_epi16(cell[2], 6), _mm512_slli_epi16(cell[1], 3)), cell[0]);
            // Cell x 6 is formed as cell x 4 + cell x 2. The largest index is 511 x 6 + 5 = 3071,
            // which fits a 16-bit lane.
            const __m512i recordIndex = _mm512_add_epi16(
                _mm512_add_epi16(_mm512_slli_epi16(cellIndex, 2), _mm512_slli_epi16(cellIndex, 1)), t);
            _mm512_store_si512(record, recordIndex);
            for (int half = 0; half < 2; ++half) {
                // Widening to 32 bits doubles the space, so the block is split in two, and each
                // stored word holds red in its low half and green in its high half.
                const __m256i r16 = half ? _mm512_extracti64x4_epi64(fr, 1) : _mm512_castsi512_si256(fr);
                const __m256i g16 = half ? _mm512_extracti64x4_epi64(fg, 1) : _mm512_castsi512_si256(fg);
                const __m256i b16 = half ? _mm512_extracti64x4_epi64(fb, 1) : _mm512_castsi512_si256(fb);
                const __m512i rg
                    = _mm512_or_si512(_mm512_cvtepu16_epi32(r16), _mm512_slli_epi32(_mm512_cvtepu16_epi32(g16), 16));
                _mm512_store_si512(offsetsRG + 16 * half, rg);
                _mm512_store_si512(offsetsB + 16 * half, _mm512_cvtepu16_epi32(b16));
            }
            // Pixels whose cell, tetrahedron and offsets equal their left
            // neighbour's have its result. Only a block made mostly of such
            // runs (text on paper) is worth the test per pixel.
            const __m512i left = _mm512_load_si512(constants.left);
            // Bit 0 is cleared because the first lane is compared with itself; left set, it would
            // make the loop read out[-1].
            const __mmask32 repeats = _mm512_cmpeq_epi16_mask(recordIndex, _mm512_permutexvar_epi16(left, recordIndex))
                & _mm512_cmpeq_epi16_mask(fr, _mm512_permutexvar_epi16(left, fr))
                & _mm512_cmpeq_epi16_mask(fg, _mm512_permutexvar_epi16(left, fg))
                & _mm512_cmpeq_epi16_mask(fb, _mm512_permutexvar_epi16(left, fb)) & ~__mmask32 { 1 };
            // This affects speed alone, since a repeated pixel computes to the same result.
            const bool mostlyRuns = __builtin_popcount(repeats) >= 24;
            for (int k = 0; k < 32; ++k) {
                if (mostlyRuns && (repeats >> k & 1)) {
                    // Pixels are filled from left to right, so the neighbour is final even in the
                    // middle of a long run.
                    out[k] = out[k - 1];
                    continue;
                }
                const std::int16_t* rec = tables.records + static_cast<std::ptrdiff_t>(record[k]) * 16;
                const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec));
                const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 8));
                const __m128i sum
                    = _mm_add_epi32(_mm_madd_epi16(first, _mm_set1_epi32(static_cast<int>(offsetsRG[k]))),
                                    _mm_madd_epi16(second, _mm_set1_epi32(static_cast<int>(offsetsB[k]))));
                const __m128i bias = _mm_and_si128(_mm_srai_epi32(sum, 31), _mm_set1_epi32(31));
                __m128i v = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sum, bias), 5), _mm_srai_epi32(second, 16));
                if constexpr (Wrap) v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
                v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
                out[k] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
            }
            std::uint32_t* packed = reinterpret_cast<std::uint32_t*>(previousOut);
            // Four pixels go into three words as in VectorRows; pixels 4 to 7 fill words 3 to 5.
            // Writing to previousOut first also keeps the result for an equal next block.
            for (int k = 0; k < 32; k += 4) {
                const std::uint32_t a = out[k] & 0xFFFFFF;
                const std::uint32_t b = out[k + 1] & 0xFFFFFF;
                const std::uint32_t c = out[k + 2] & 0xFFFFFF;
                const std::uint32_t d = out[k + 3] & 0xFFFFFF;
                packed[k / 4 * 3] = a | (b << 24);
                packed[k / 4 * 3 + 1] = (b >> 8) | (c << 16);
                packed[k / 4 * 3 + 2] = (c >> 16) | (d << 8);
            }
            std::memcpy(p, previousOut, 96);
        }
        // Up to 31 pixels remain, and VectorPixel gives them the same result as the block
        // arithmetic.
        for (; x < pixels; ++x, p += 3) {
            const std::uint32_t o
                = VectorPixel<Wrap>(tables, p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16));
            p[0] = static_cast<std::uint8_t>(o);
            p[1] = static_cast<std::uint8_t>(o >> 8);
            p[2] = static_cast<std::uint8_t>(o >> 16);
        }
    }
}
#pragma GCC diagnostic pop

} // namespace

void LutTransform::ChooseVectorRows()
{
    // The processor is asked once per process. The row functions are chosen again whenever the
    // records are rebuilt, since byteNodes_ may have changed: after AbsorbTransform all nodes come
    // from bytes.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = BlockKernelAvailable();
    if (avx2)
        vectorRows_ = byteNodes_ ? VectorRowsAvx2<false> : VectorRowsAvx2<true>;
    else
        vectorRows_ = byteNodes_ ? VectorRowsBaseline<false> : VectorRowsBaseline<true>;
    // Stays null without AVX-512; ApplyWith switches to the vector kernel before this pointer
    // could be called.
    blockRows_ = nullptr;
    if (avx512) blockRows_ = byteNodes_ ? VectorRowsAvx512<false> : VectorRowsAvx512<true>;
}

bool LutTransform::BlockKernelAvailable()
{
    static const bool available = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return available;
}

void LutTransform::ApplyVector(lut_detail::VectorRows rowsFunction, std::uint8_t* bits, int bytesPerRow, int rows) const
{
    // The pointers are listed in the order of the VectorTables fields; the three axis tables share
    // one type, so a swap would still compile.
    const VectorTables tables { curveWords_.data(), redAxis_.data(),     greenAxis_.data(),
                                blueAxis_.data(),   axisOffsets_.data(), vectorRecords_.data() };
    rowsFunction(tables, bits, bytesPerRow, rows);
}

#else

bool LutTransform::VectorKernelAvailable() { return false; }

bool LutTransform::BlockKernelAvailable() { return false; }

void LutTransform::ChooseVectorRows() { }

// ApplyWith has already turned a vector request into the table kernel on these platforms, and a
// direct call gives the same pixels.
void LutTransform::ApplyVector(lut_detail::VectorRows, std::uint8_t* bits, int bytesPerRow, int rows) const
{
    ApplyTable(bits, bytesPerRow, rows);
}

#endif

CurveLutTransform::CurveLutTransform(int nodesPerAxis, std::span<const std::int16_t> nodes,
                                     std::span<const std::uint8_t, 256> curve)
    : LutTransform(nodesPerAxis, nodes)
{
    // The base constructor has already built everything for the identity curve; SetInputCurve then
    // redoes the axis tables. The curve is copied, so the caller's 256 bytes need not outlive this
    // call.
    ByteTable table {};
    std::copy(curve.begin(), curve.end(), table.begin());
    SetInputCurve(table);
}
