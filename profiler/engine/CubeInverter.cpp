/*
 * Inverts a measured cube: for a wanted output colour it finds input values that produce it, or
 * the nearest crossing into the reachable range. Init takes a private copy and builds the search
 * tables from it: a bounding box per tetrahedron, buckets over those boxes, the triangles of the
 * grid's outer surface, and the range of reachable greys. FindInverse first looks for a
 * tetrahedron that contains the target; failing that, MapToGamut draws a line from the target
 * towards a grey and takes a point where it meets the surface. The queries only read the tables,
 * so Init has to succeed before they can find anything.
 */
#include "CubeInverter.h"

#include "SearchList.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>

// The missing cube_ is what makes FindExactInverse and MapToGamut return 0 before they reach the
// emptied tables.
void CubeInverter::Clear()
{
    cube_.reset();
    boxes_.clear();
    bucketStart_.clear();
    bucketItems_.clear();
    triangles_.clear();
    rowRanges_.clear();
    mMinGrey = 0;
    mMaxGrey = 255;
    saturation_ = 1.0f;
    brightness_ = 0.0f;
    greyBlend_ = 0.5f;
}

// Clear has to come before the settings are stored, as it resets them. The copy becomes cube_ only
// once it is complete, so a null or empty source leaves the inverter without a cube.
int CubeInverter::Init(const Cube* measured, float saturation, float brightness, float greyBlend)
{
    if (cube_) Clear();
    if (measured == nullptr) return 0;
    saturation_ = saturation;
    brightness_ = brightness;
    greyBlend_ = greyBlend;
    auto copy = std::make_unique<Cube>();
    if (!copy->CopyFrom(measured)) return 0;
    cube_ = std::move(copy);
    ComputeBoxes();
    ComputeTriangles();
    // Has to follow ComputeBoxes, because it calls FindExactInverse, which reads the boxes and
    // buckets.
    ComputeGreyRange();
    return 1;
}

// A box's position encodes its tetrahedron: cell number times 6, plus tag - 1. FindExactInverse
// decodes this, so the loop order here and the arithmetic there must change together. Dim 17 gives
// 16 x 16 x 16 x 6 = 24576 boxes.
void CubeInverter::ComputeBoxes()
{
    const int cells = cube_->Cells();
    boxes_.resize(std::size_t(cells) * cells * cells * 6);
    std::size_t k = 0;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            for (int l = 0; l < cells; ++l) {
                const int base = i * cube_->Stride0() + j * cube_->Stride1() + l;
                for (int tag = 1; tag <= 6; ++tag) {
                    const Cube::Tetrahedron t = cube_->TetrahedronOf(base, tag);
                    Box& box = boxes_[k++];
                    for (int c = 0; c < 3; ++c) {
                        const unsigned char v[4]
                            = { cube_->At(c, t[0]), cube_->At(c, t[1]), cube_->At(c, t[2]), cube_->At(c, t[3]) };
                        box.low[c] = std::min({ v[0], v[1], v[2], v[3] });
                        box.high[c] = std::max({ v[0], v[1], v[2], v[3] });
                    }
                }
            }
    constexpr std::size_t kBucketCount = std::size_t(kBuckets) * kBuckets * kBuckets;
    // Visits each bucket that the box overlaps, both ends included. A tetrahedron is therefore
    // listed wherever a target inside its box can fall, and a query needs to read just one bucket.
    auto eachBucket = [](const Box& box, auto&& visit) {
        for (int b0 = box.low[0] >> kBucketShift; b0 <= box.high[0] >> kBucketShift; ++b0)
            for (int b1 = box.low[1] >> kBucketShift; b1 <= box.high[1] >> kBucketShift; ++b1)
                for (int b2 = box.low[2] >> kBucketShift; b2 <= box.high[2] >> kBucketShift; ++b2)
                    visit(std::size_t((b0 * kBuckets + b1) * kBuckets + b2));
    };
    // Packs the lists into one array by counting first. Counts go one slot up, so that the running
    // sum turns them into start positions: counts 2, 0, 3 become 0, 2, 2, 5, and list b ends where
    // b + 1 starts.
    bucketStart_.assign(kBucketCount + 1, 0);
    for (const Box& box : boxes_) eachBucket(box, [this](std::size_t b) { ++bucketStart_[b + 1]; });
    for (std::size_t b = 0; b < kBucketCount; ++b) bucketStart_[b + 1] += bucketStart_[b];
    bucketItems_.assign(std::size_t(bucketStart_[kBucketCount]), 0);
    // Write positions, copied so that bucketStart_ stays intact. Filling in ascending t leaves
    // each bucket's list in ascending order.
    std::vector<int> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (std::size_t t = 0; t < boxes_.size(); ++t)
        eachBucket(boxes_[t], [&](std::size_t b) { bucketItems_[std::size_t(fill[b]++)] = static_cast<int>(t); });
}

// Yields 12 x cells x cells triangles, 3072 for dim 17. Each square is split along the diagonal
// from its lowest to its highest node, as the tetrahedra split it, so the triangles are real faces
// of the interpolated body.
void CubeInverter::ComputeTriangles()
{
    triangles_.clear();
    const int cells = cube_->Cells();
    const int D = cube_->Dim();
    const int D2 = D * D;
    // Stores the colours and bounds with the triangle, so that the line tests need not look up the
    // cube again.
    auto add = [this](int r0, int r1, int r2) {
        Triangle t {};
        const int nodes[3] = { r0, r1, r2 };
        for (int i = 0; i < 3; ++i) {
            t.nodes[i] = nodes[i];
            for (int c = 0; c < 3; ++c) t.v[i][c] = cube_->At(c, nodes[i]);
        }
        for (int c = 0; c < 3; ++c) {
            t.low[c] = std::min({ t.v[0][c], t.v[1][c], t.v[2][c] });
            t.high[c] = std::max({ t.v[0][c], t.v[1][c], t.v[2][c] });
        }
        triangles_.push_back(t);
    };
    // The six faces of the grid, each square split into two triangles.
    auto walk = [&](int start, int inner, int outer, auto&& triangles) {
        for (int o = 0; o < cells; ++o)
            for (int k = 0; k < cells; ++k) triangles(start + o * outer + k * inner);
    };
    // The faces come in pairs, coordinate 0 and then the last coordinate, for channel 0, then 1,
    // then 2.
    walk(0, 1, D, [&](int r) {
        add(r, r + 1, r + D + 1);
        add(r, r + D + 1, r + D);
    });
    walk(cells * D2, 1, D, [&](int r) {
        add(r, r + D, r + D + 1);
        add(r, r + D + 1, r + 1);
    });
    walk(0, 1, D2, [&](int r) {
        add(r, r + D2, r + D2 + 1);
        add(r, r + D2 + 1, r + 1);
    });
    walk(cells * D, 1, D2, [&](int r) {
        add(r, r + 1, r + D2 + 1);
        add(r, r + D2 + 1, r + D2);
    });
    walk(0, D, D2, [&](int r) {
        add(r, r + D, r + D + D2);
        add(r, r + D + D2, r + D2);
    });
    walk(cells, D, D2, [&](int r) {
        add(r, r + D2, r + D + D2);
        add(r, r + D + D2, r + D);
    });
    // One range per strip lets CrossBoundary skip 2 x cells triangles with a single test; dim 17
    // has 96 strips of 32.
    const std::size_t rowLength = std::size_t(cells) * 2;
    rowRanges_.clear();
    for (std::size_t first = 0; first < triangles_.size(); first += rowLength) {
        // Starts inside out, so the first triangle sets both ends.
        Range range { { 1e9, 1e9, 1e9 }, { -1e9, -1e9, -1e9 } };
        for (std::size_t k = first; k < first + rowLength; ++k)
            for (int c = 0; c < 3; ++c) {
                range.low[c] = std::min(range.low[c], triangles_[k].low[c]);
                range.high[c] = std::max(range.high[c], triangles_[k].high[c]);
            }
        rowRanges_.push_back(range);
    }
}

// Searches from both ends for the darkest and lightest grey with an exact inverse; greys between
// them are not tested here. If none is found, the range stays reversed at 255 and 0.
void CubeInverter::ComputeGreyRange()
{
    unsigned char result[3];
    mMinGrey = 255;
    for (int n = 0; n < 255; ++n) {
        const unsigned char grey[3]
            = { static_cast<unsigned char>(n), static_cast<unsigned char>(n), static_cast<unsigned char>(n) };
        if (FindExactInverse(grey, result)) {
            mMinGrey = static_cast<unsigned char>(n);
            break;
        }
    }
    mMaxGrey = 0;
    for (int n = 254; n > 0; --n) {
        const unsigned char grey[3]
            = { static_cast<unsigned char>(n), static_cast<unsigned char>(n), static_cast<unsigned char>(n) };
        if (FindExactInverse(grey, result)) {
            mMaxGrey = static_cast<unsigned char>(n);
            break;
        }
    }
    midGrey_ = static_cast<unsigned char>((mMinGrey + mMaxGrey) >> 1);
    // Blends from the darkest reachable grey towards the middle one. With 20, 240 and a blend of
    // 0.5, the middle is 130 and the threshold 75.
    mGreyThreshold = (1.0f - greyBlend_) * float(mMinGrey) + greyBlend_ * float(midGrey_);
}

// Here exact means that the target lies inside a tetrahedron; byte rounding can still leave a
// small difference. If both searches fail, the result is 0, 0, 0 and exact stays 0.
int CubeInverter::FindInverse(const unsigned char target[3], unsigned char result[3], int* exact) const
{
    *exact = 1;
    if (FindExactInverse(target, result)) return 1;
    *exact = 0;
    if (MapToGamut(target, result)) return 1;
    result[0] = result[1] = result[2] = 0;
    return 0;
}

// Several tetrahedra can hold the same target, where they share a face or where the measured
// colours fold over. All of them are collected, and the one whose rounded inputs reproduce the
// target best wins.
int CubeInverter::FindExactInverse(const unsigned char target[3], unsigned char result[3]) const
{
    if (!cube_) return 0;
    SearchList list(4);
    const int cells = cube_->Cells();
    const std::size_t bucket
        = std::size_t(((target[0] >> kBucketShift) * kBuckets + (target[1] >> kBucketShift)) * kBuckets
                      + (target[2] >> kBucketShift));
    const std::span<const int> candidates(bucketItems_.data() + bucketStart_[bucket],
                                          std::size_t(bucketStart_[bucket + 1] - bucketStart_[bucket]));
    // Candidates are listed in search order (cell by cell, tags 1 to 6), so
    // the list fills exactly as a walk over every tetrahedron would fill it.
    for (const int k : candidates) {
        const Box& box = boxes_[std::size_t(k)];
        if (target[0] < box.low[0] || target[0] > box.high[0] || target[1] < box.low[1] || target[1] > box.high[1]
            || target[2] < box.low[2] || target[2] > box.high[2])
            continue;
        // With 16 cells per axis, k = 103 is cell 17 and tag 2, so i, j, l are 0, 1, 1 and base is
        // 18 for dim 17.
        const int cell = k / 6;
        const int tag = k % 6 + 1;
        const int i = cell / (cells * cells), j = (cell / cells) % cells, l = cell % cells;
        const int base = i * cube_->Stride0() + j * cube_->Stride1() + l;
        const Cube::Tetrahedron t = cube_->TetrahedronOf(base, tag);
        float weights[4];
        if (cube_->InTetrahedron(target, t, weights)) list.PushTagged(t.data(), weights, tag);
    }
    if (list.IsEmpty()) return 0;

    bool haveBest = false;
    int bestError = 0;
    unsigned char best[3] = { 0, 0, 0 };
    int indices[4];
    float weights[4];
    int tag = 0;
    while (list.PopTagged(indices, weights, &tag)) {
        std::array<int, 3> inputs[4];
        for (int v = 0; v < 4; ++v) inputs[v] = cube_->CoordinatesOf(indices[v]);
        unsigned char candidate[3];
        // Applies the weights found among the outputs to the vertices' inputs. For tag 1 of the
        // first cell at dim 17, four weights of 0.25 give 8, 12 and 4.
        for (int c = 0; c < 3; ++c) {
            float value = 0.0f;
            for (int v = 0; v < 4; ++v) value += weights[v] * float(inputs[v][c]);
            candidate[c] = ClampRound(value);
        }
        unsigned char seen[3];
        // Judges the candidate by what the cube really returns for it, including the byte rounding
        // here and the rounding up in Interpolate. On equal errors the candidate popped first
        // stays.
        cube_->Interpolate(candidate, seen);
        int error = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = int(seen[c]) - int(target[c]);
            error += d * d;
        }
        if (!haveBest || error < bestError) {
            haveBest = true;
            bestError = error;
            std::copy_n(candidate, 3, best);
        }
    }
    std::copy_n(best, 3, result);
    return 1;
}

// Dark targets head for the threshold grey, which is lighter than they are; the rest head for the
// grey of their own mean, which keeps that mean along the line.
int CubeInverter::MapToGamut(const unsigned char target[3], unsigned char result[3]) const
{
    if (!cube_) return 0;
    const float t[3] = { float(target[0]), float(target[1]), float(target[2]) };
    const float mean = (t[0] + t[1] + t[2]) / 3.0f;
    if (mean < mGreyThreshold) {
        const float grey[3] = { mGreyThreshold, mGreyThreshold, mGreyThreshold };
        return CrossBoundary(t, grey, result) ? 1 : 0;
    }
    const float own[3] = { mean, mean, mean };
    if (CrossBoundary(t, own, result)) return 1;
    // A neutral target equals its own grey, so that line has no length and finds no crossing. With
    // mMaxGrey 220, a target of 230, 230, 230 gets its direction from this second try.
    const float top = float(mMaxGrey);
    const float light[3] = { top, top, top };
    return CrossBoundary(t, light, result) ? 1 : 0;
}

// A line that passes well clear of a range cannot cross a triangle inside it
// with weights within the tolerance, so the equations need not be solved. The
// margin is far wider than the tolerance can move a crossing (under a level).
bool CubeInverter::LineMeets(const Line& line, const double rangeLow[3], const double rangeHigh[3])
{
    constexpr double kMargin = 4.0;
    // Positions run from 0 at the target to 1 at the grey. The lower limit lies below the one in
    // PushCrossing, and there is practically no upper one, because crossings beyond the grey count
    // as well.
    double sLow = -0.001, sHigh = 1e300;
    for (int c = 0; c < 3; ++c) {
        const double from = line.from[c];
        const double low = rangeLow[c] - kMargin, high = rangeHigh[c] + kMargin;
        // The line does not move on this axis, so there is nothing to divide by and the start
        // alone decides.
        if (line.flat[c]) {
            if (from < low || from > high) return false;
            continue;
        }
        // Narrows the stretch of line that lies within the range on all axes so far. From 200
        // towards 100, a range of 50 to 150 widened to 46 to 154 gives 1.54 and 0.46, which the
        // swap puts in order.
        double s1 = (low - from) * line.inverseDirection[c], s2 = (high - from) * line.inverseDirection[c];
        if (s1 > s2) std::swap(s1, s2);
        sLow = std::max(sLow, s1);
        sHigh = std::min(sHigh, s2);
        if (sLow > sHigh) return false;
    }
    return true;
}

// Solves the three channel equations by determinants for two vertex weights and the position on
// the line, and pushes the triangle if the crossing lies within it.
void CubeInverter::PushCrossing(SearchList& list, const float target[3], const float grey[3], const Line& line,
                                const Triangle& triangle) const
{
    if (!LineMeets(line, triangle.low, triangle.high)) return;
    const int* nodes = triangle.nodes;
    const auto& v = triangle.v;
    // w0 (V0 - V2) + w1 (V1 - V2) + s (T - G) = T - V2
    double a[3], b[3], cc[3], d[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = v[0][c] - v[2][c];
        b[c] = v[1][c] - v[2][c];
        cc[c] = double(target[c]) - double(grey[c]);
        d[c] = double(target[c]) - v[2][c];
    }
    auto det3 = [](const double x[3], const double y[3], const double z[3]) {
        return x[0] * (y[1] * z[2] - y[2] * z[1]) - y[0] * (x[1] * z[2] - x[2] * z[1])
            + z[0] * (x[1] * y[2] - x[2] * y[1]);
    };
    const double det = det3(a, b, cc);
    // Near zero when the line runs parallel to the triangle, the triangle is flat, or target and
    // grey coincide.
    if (std::fabs(det) < 0.0001) return;
    double w[3];
    w[0] = det3(d, b, cc) / det;
    w[1] = det3(a, d, cc) / det;
    const double s = det3(a, b, d) / det;
    w[2] = 1.0 - w[0] - w[1];
    // The tolerance keeps a crossing on an edge shared by two triangles from being missed by both.
    for (double weight : w)
        if (weight < -0.001 || weight > 1.001) return;
    if (s < -0.0001) return;
    float weights[3];
    for (int i = 0; i < 3; ++i) weights[i] = static_cast<float>(std::clamp(w[i], 0.0, 1.0));
    list.Push(nodes, weights);
}

// Needs cube_ to be set, which MapToGamut checks. Of all crossings it keeps the one nearest to the
// target, measured among the output colours, and then blends the inputs of that triangle's nodes.
bool CubeInverter::CrossBoundary(const float target[3], const float grey[3], unsigned char result[3]) const
{
    SearchList list(3);
    const int D = cube_->Dim();
    const int D2 = D * D;
    Line line {};
    for (int c = 0; c < 3; ++c) {
        line.from[c] = target[c];
        const double direction = double(grey[c]) - double(target[c]);
        line.flat[c] = direction == 0.0;
        line.inverseDirection[c] = line.flat[c] ? 0.0 : 1.0 / direction;
    }
    const std::size_t rowLength = std::size_t(cube_->Cells()) * 2;
    for (std::size_t row = 0; row < rowRanges_.size(); ++row) {
        if (!LineMeets(line, rowRanges_[row].low, rowRanges_[row].high)) continue;
        for (std::size_t k = row * rowLength; k < (row + 1) * rowLength; ++k)
            PushCrossing(list, target, grey, line, triangles_[k]);
    }
    if (list.IsEmpty()) return false;

    int bestNodes[3] = { 0, 0, 0 };
    float bestWeights[3] = { 0, 0, 0 };
    if (list.GetCount() == 1) {
        list.Pop(bestNodes, bestWeights);
    } else {
        // Larger than any squared distance between byte colours (at most 195075), so the first
        // crossing popped replaces it.
        float bestDistance = 1e10f;
        int nodes[3];
        float weights[3];
        while (list.Pop(nodes, weights)) {
            float distance = 0.0f;
            for (int c = 0; c < 3; ++c) {
                float x = 0.0f;
                for (int i = 0; i < 3; ++i) x += weights[i] * float(cube_->At(c, nodes[i]));
                const float d = x - target[c];
                distance += d * d;
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                std::copy_n(nodes, 3, bestNodes);
                std::copy_n(weights, 3, bestWeights);
            }
        }
    }
    // Here the top coordinate counts as 256, not limited to 255.
    const int binSize = cube_->BinSize();
    // For dim 17, weights 0.25 and 0.75 on coordinates 15 and 16 give 60 + 192 = 252, where a cap
    // at 255 would give 251. Only the blended value is limited to a byte.
    for (int c = 0; c < 3; ++c) {
        float value = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const int node = bestNodes[i];
            const int coordinate = c == 0 ? node / D2 : (c == 1 ? (node % D2) / D : node % D);
            value += bestWeights[i] * float(coordinate * binSize);
        }
        result[c] = ClampRound(value);
    }
    return true;
}

// Tests each grey between the two ends that ComputeGreyRange found, and reports all gaps instead
// of stopping at the first. The counter is an int, so the loop also ends when mMaxGrey is 255.
int CubeInverter::CheckGreyLineInGamut() const
{
    int missing = 0;
    unsigned char result[3];
    for (int n = mMinGrey; n <= mMaxGrey; ++n) {
        const unsigned char grey[3]
            = { static_cast<unsigned char>(n), static_cast<unsigned char>(n), static_cast<unsigned char>(n) };
        if (!FindExactInverse(grey, result)) {
            std::cerr << "CheckGreyLineInGamut(): (" << n << ", " << n << ", " << n << ") is not in gamut\n";
            ++missing;
        }
    }
    return missing == 0 ? 1 : 0;
}

// Equal nodes mean that two different inputs measured the same colour, so that colour has no
// single inverse. The pairwise comparison grows with the square of the node count, to about 12
// million pairs for dim 17 when no duplicate is found.
int CubeInverter::HasDuplicateNodes() const
{
    if (!cube_) return 0;
    for (int a = 0; a < cube_->Size(); ++a)
        for (int b = a + 1; b < cube_->Size(); ++b)
            if (cube_->At(0, a) == cube_->At(0, b) && cube_->At(1, a) == cube_->At(1, b)
                && cube_->At(2, a) == cube_->At(2, b))
                return 1;
    return 0;
}
