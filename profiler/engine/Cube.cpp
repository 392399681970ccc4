/*
 * Holds a colour table sampled on a regular grid and reads it in both directions. Create fixes the
 * grid shape and derives the strides, the bin width and the two 256-entry tables that split an
 * input byte into cell and offset; CreateIdentity, CopyFrom and Read all fill the cube through it.
 * Interpolate runs forward from inputs to stored values, while InTetrahedron works backward from a
 * point among the stored values to weights inside one tetrahedron. Both directions cut a cell into
 * the same six tetrahedra around its main diagonal.
 */
#include "Cube.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <vector>

namespace {

// Vertex codes of the six tetrahedra (bits: channel 0, 1, 2), V1 then V2.
constexpr int kTetrahedronCodes[6][2] = {
    { 0b110, 0b010 }, { 0b100, 0b110 }, { 0b101, 0b100 }, { 0b001, 0b101 }, { 0b011, 0b001 }, { 0b010, 0b011 },
};

}

int Cube::Create(short channels, short dim)
{
    Clear();
    if (channels != 3 || dim <= 2) return 0;
    // Counts the doublings n that lead to dim - 1. For dim 17, n is 4, which makes shift_ 4,
    // binSize_ 16, dither_ 15 and diagonal_ 289 + 17 + 1 = 307.
    int e = 1;
    short n = 0;
    while (e + 1 < dim) {
        e *= 2;
        ++n;
    }
    // Beyond 8 doublings a cell would be narrower than one input value.
    if (dim != e + 1 || n > 8) return 0;

    numChannels_ = channels;
    dim_ = dim;
    cells_ = static_cast<short>(e);
    dimExponent_ = n;
    shift_ = static_cast<short>(8 - n);
    size_ = dim * dim * dim;
    stride0_ = dim * dim;
    stride1_ = dim;
    stride2_ = 1;
    diagonal_ = dim * dim + dim + 1;
    binSize_ = static_cast<short>(1 << (8 - n));
    dither_ = static_cast<short>(binSize_ - 1);
    // With dim 17, input 200 splits into bin 12 and offset 8. Input 255 gives bin 15, not 16, so a
    // bin names a cell that has a further node on each axis, and Interpolate can add diagonal_
    // without leaving the array.
    for (int v = 0; v < 256; ++v) {
        bin_[v] = static_cast<unsigned char>(v >> shift_);
        offset_[v] = static_cast<unsigned char>(v - (bin_[v] << shift_));
    }
    // Zeroed, so that a node nobody filled is never stray memory.
    channels_.reset(new (std::nothrow) std::unique_ptr<unsigned char[]>[channels]);
    // The shape is already set here, so a failed allocation has to go through Clear; otherwise
    // IsEmpty would answer false for a cube without nodes.
    if (!channels_) {
        Clear();
        return 0;
    }
    for (int c = 0; c < channels; ++c) {
        channels_[c].reset(new (std::nothrow) unsigned char[size_]());
        if (!channels_[c]) {
            Clear();
            return 0;
        }
    }
    return 1;
}

void Cube::Clear()
{
    channels_.reset();
    numChannels_ = dim_ = cells_ = dimExponent_ = shift_ = 0;
    size_ = stride0_ = stride1_ = stride2_ = diagonal_ = 0;
    binSize_ = dither_ = 0;
    bin_.fill(0);
    offset_.fill(0);
}

// With dim 17, coordinate 3 stands for input 48; the last one, 16, would give 256, which does not
// fit a byte, hence the cap.
int Cube::InputValue(int coordinate) const { return std::min(coordinate * binSize_, 255); }

// Undoes the node numbering: with dim 17, node 307 gives 1, 18 / 17 = 1 and 1. Needs a created
// cube, because it divides by stride0_ and dim_.
void Cube::CoordinatesOfNode(int node, int c[3]) const
{
    c[0] = node / stride0_;
    c[1] = (node % stride0_) / dim_;
    c[2] = node % dim_;
}

int Cube::CreateIdentity(short dim)
{
    if (!Create(3, dim)) return 0;
    // With these values Interpolate returns its own input. For 245 at dim 17 the sum is 11 x 240 +
    // 5 x 255 + 15 = 3930, and 3930 >> 4 is 245; the rounding up makes good the last node's cap at
    // 255.
    for (int node = 0; node < size_; ++node) {
        int c[3];
        CoordinatesOfNode(node, c);
        for (int k = 0; k < 3; ++k) channels_[k][node] = static_cast<unsigned char>(InputValue(c[k]));
    }
    return 1;
}

// Clears before it looks at the source, so other must be a different cube: passing this one
// empties it and answers 0.
int Cube::CopyFrom(const Cube* other)
{
    Clear();
    if (other == nullptr || other->IsEmpty()) return 0;
    if (!Create(other->numChannels_, other->dim_)) return 0;
    for (int c = 0; c < numChannels_; ++c) std::copy_n(other->channels_[c].get(), size_, channels_[c].get());
    return 1;
}

// Walks from the cell's own node to the opposite corner one axis at a time, largest offset first;
// the order of the offsets picks the tetrahedron that holds the input. An empty cube writes
// nothing and answers 0.
short Cube::Interpolate(const unsigned char in[3], unsigned char out[3]) const
{
    const int f[3] = { offset_[in[0]], offset_[in[1]], offset_[in[2]] };
    const int p = bin_[in[0]] * stride0_ + bin_[in[1]] * stride1_ + bin_[in[2]];
    const int step[3] = { stride0_, stride1_, stride2_ };

    // Largest offset first; ties go in channel order.
    int a, b, c;
    if (f[0] >= f[1]) {
        if (f[1] >= f[2]) {
            a = 0;
            b = 1;
            c = 2;
        } else if (f[0] >= f[2]) {
            a = 0;
            b = 2;
            c = 1;
        } else {
            a = 2;
            b = 0;
            c = 1;
        }
    } else {
        if (f[0] >= f[2]) {
            a = 1;
            b = 0;
            c = 2;
        } else if (f[1] >= f[2]) {
            a = 1;
            b = 2;
            c = 0;
        } else {
            a = 2;
            b = 1;
            c = 0;
        }
    }

    const int first = p + step[a];
    const int second = first + step[b];
    const int last = p + diagonal_;
    // The weights are the gaps between the sorted offsets and add up to binSize_. Offsets 5, 12, 5
    // with binSize_ 16 take channel 1 first and give 4, 7, 0 and 5.
    const int w0 = binSize_ - f[a];
    const int w1 = f[a] - f[b];
    const int w2 = f[b] - f[c];
    const int w3 = f[c];
    for (int k = 0; k < numChannels_; ++k) {
        const unsigned char* ch = channels_[k].get();
        // Sixteen bits are enough: the largest bin is 128 wide, and 128 x 255 + 127 is 32767.
        const auto sum
            = static_cast<std::uint16_t>(w0 * ch[p] + w1 * ch[first] + w2 * ch[second] + w3 * ch[last] + dither_);
        out[k] = static_cast<unsigned char>(sum >> shift_);
    }
    return numChannels_;
}

// Changes the nodes in place, so repeated calls add up. The lift for brightness comes first,
// because the saturation limits are worked out from the lifted values.
void Cube::Enhance(float saturation, float brightness)
{
    for (int node = 0; node < size_; ++node) {
        float v[3] = { float(channels_[0][node]), float(channels_[1][node]), float(channels_[2][node]) };
        float top = std::max({ v[0], v[1], v[2] });
        float mean = (v[0] + v[1] + v[2]) / 3.0f;

        // The same amount goes to all three channels, which keeps their differences. It is never
        // negative, and it stops where the largest channel reaches 255.
        float t = std::max(0.0f, std::min(255.0f, mean * brightness));
        if (top + t > 255.0f) t = 255.0f - top;
        for (float& value : v) value += t;

        mean = (v[0] + v[1] + v[2]) / 3.0f;
        top = std::max({ v[0], v[1], v[2] });
        const float low = std::min({ v[0], v[1], v[2] });
        if (top - mean > 5.0f) {
            float k = saturation;
            // Limits the factor instead of clipping channels one by one, which would alter their
            // proportions. For 200, 100, 60 (mean 120) and saturation 2, the top would reach 280,
            // so k drops to 135 / 80 = 1.6875 and the node becomes 255, 86, 19. The second limit
            // can only lower k further.
            if (mean + (top - mean) * k > 255.0f) k = (255.0f - mean) / (top - mean);
            if (mean + (low - mean) * k < 0.0f) k = mean / (mean - low);
            for (float& value : v) value = mean + (value - mean) * k;
        }
        for (int c = 0; c < 3; ++c) channels_[c][node] = ClampRound(v[c]);
    }
}

// Solves for the point as a weighted mean of the four vertices, after a cheap bounding-box test.
// The weights array may hold partial results when the answer is 0.
int Cube::InTetrahedron(const unsigned char point[3], const Tetrahedron& t, float weights[4]) const
{
    int vertex[4][3];
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) vertex[i][c] = channels_[c][t[i]];
    for (int c = 0; c < 3; ++c) {
        const int low = std::min({ vertex[0][c], vertex[1][c], vertex[2][c], vertex[3][c] });
        const int high = std::max({ vertex[0][c], vertex[1][c], vertex[2][c], vertex[3][c] });
        if (point[c] < low || point[c] > high) return 0;
    }

    int e1[3], e2[3], e3[3], p[3];
    for (int c = 0; c < 3; ++c) {
        e1[c] = vertex[1][c] - vertex[0][c];
        e2[c] = vertex[2][c] - vertex[0][c];
        e3[c] = vertex[3][c] - vertex[0][c];
        p[c] = point[c] - vertex[0][c];
    }
    auto cross = [](const int a[3], const int b[3], int out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const int a[3], const int b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };

    int c23[3];
    cross(e2, e3, c23);
    int det = dot(e1, c23);
    // If all four vertices are equal, the opened edges give det 1 and p is zero, so vertex 0 takes
    // the whole weight.
    if (det == 0) {
        // A flat tetrahedron gets one retry with slightly opened edges.
        e1[0] += 1;
        e2[1] += 1;
        e3[2] += 1;
        cross(e2, e3, c23);
        det = dot(e1, c23);
        if (det == 0) return 0;
    }
    int c31[3], c12[3];
    cross(e3, e1, c31);
    cross(e1, e2, c12);
    const float d = static_cast<float>(det);
    weights[1] = static_cast<float>(dot(p, c23)) / d;
    weights[2] = static_cast<float>(dot(p, c31)) / d;
    weights[3] = static_cast<float>(dot(p, c12)) / d;
    weights[0] = 1.0f - weights[1] - weights[2] - weights[3];
    // The small tolerance keeps points on a shared face from being lost to float rounding; the
    // clamp then removes the excess.
    for (int i = 0; i < 4; ++i)
        if (weights[i] < -0.0001f || weights[i] > 1.0001f) return 0;
    for (int i = 0; i < 4; ++i) weights[i] = std::clamp(weights[i], 0.0f, 1.0f);
    return 1;
}

// The base must be the lowest corner of a cell, not a node on an upper face of the grid. With dim
// 17, base 0 and tag 1 give nodes 0, 306, 17 and 307.
Cube::Tetrahedron Cube::TetrahedronOf(int base, int tag) const
{
    auto offsetOf = [this](int code) {
        return ((code >> 2) & 1) * stride0_ + ((code >> 1) & 1) * stride1_ + (code & 1) * stride2_;
    };
    const int* codes = kTetrahedronCodes[tag - 1];
    return { base, base + offsetOf(codes[0]), base + offsetOf(codes[1]), base + diagonal_ };
}

Cube::Tetrahedron Cube::Tetrahedron1(int base) const { return TetrahedronOf(base, 1); }
Cube::Tetrahedron Cube::Tetrahedron2(int base) const { return TetrahedronOf(base, 2); }
Cube::Tetrahedron Cube::Tetrahedron3(int base) const { return TetrahedronOf(base, 3); }
Cube::Tetrahedron Cube::Tetrahedron4(int base) const { return TetrahedronOf(base, 4); }
Cube::Tetrahedron Cube::Tetrahedron5(int base) const { return TetrahedronOf(base, 5); }
Cube::Tetrahedron Cube::Tetrahedron6(int base) const { return TetrahedronOf(base, 6); }

// Must use the same vertex order as TetrahedronOf, so that weights fit both. The code 0b110 adds 1
// on axes 0 and 1 and nothing on axis 2.
Cube::TetrahedronCoordinates Cube::TetrahedronCoordinatesOf(int base, int tag) const
{
    int c[3];
    CoordinatesOfNode(base, c);
    const int codes[4] = { 0b000, kTetrahedronCodes[tag - 1][0], kTetrahedronCodes[tag - 1][1], 0b111 };
    TetrahedronCoordinates result {};
    for (int v = 0; v < 4; ++v)
        for (int axis = 0; axis < 3; ++axis) result.axis[axis][v] = c[axis] + ((codes[v] >> (2 - axis)) & 1);
    return result;
}

// Overwrites the coordinates in place, so a second call on the same arrays would scale them again.
void Cube::ValuesOf(int* axis0, int* axis1, int* axis2, int count) const
{
    for (int i = 0; i < count; ++i) {
        axis0[i] = InputValue(axis0[i]);
        axis1[i] = InputValue(axis1[i]);
        axis2[i] = InputValue(axis2[i]);
    }
}

std::array<int, 3> Cube::CoordinatesOf(int node) const
{
    int c[3];
    CoordinatesOfNode(node, c);
    return { InputValue(c[0]), InputValue(c[1]), InputValue(c[2]) };
}

// The file lists nodes in index order, with the channel 2 coordinate running fastest. The checks
// before Create leave the present cube untouched when they fail; a cubic count that Create
// refuses, such as 64 triples (dim 4), clears it.
int Cube::Read(const std::string& fileName)
{
    std::ifstream in(fileName);
    if (!in) return 0;
    std::vector<long> values;
    long value = 0;
    while (in >> value) values.push_back(value);
    // Reading text that is not a number stops the loop before the end of the file, which eof tells
    // apart from a normal finish.
    if (!in.eof() || values.empty() || values.size() % 3 != 0) return 0;
    const std::size_t nodes = values.size() / 3;
    int d = 2;
    while (std::size_t(d) * d * d < nodes) ++d;
    // The count must be an exact cube, 4913 triples for dim 17, and the bound keeps the cast to
    // short from changing d.
    if (std::size_t(d) * d * d != nodes || d > 32767) return 0;
    for (long v : values)
        if (v < 0 || v > 255) return 0;
    if (!Create(3, static_cast<short>(d))) return 0;
    for (std::size_t node = 0; node < nodes; ++node)
        for (int c = 0; c < 3; ++c) channels_[c][node] = static_cast<unsigned char>(values[node * 3 + c]);
    return 1;
}

void Cube::Dump() const
{
    std::cout << "\nShowing Cube:\n"
              << "\t NumChannels = " << numChannels_ << '\n'
              << "\t Dim         = " << dim_ << '\n'
              << "\t DimExponent = " << dimExponent_ << '\n'
              << "\t 8 - exp     = " << shift_ << '\n'
              << "\t Size        = " << size_ << '\n'
              << "\t BinSize     = " << binSize_ << '\n'
              << "\t Dither      = " << dither_ << '\n'
              << "\n\t Channels:\n";
    if (!channels_) {
        std::cout << "\t\t NULL\n";
        return;
    }
    for (int node = 0; node < size_; ++node) {
        std::cout << "\t\t [" << node << "]  ";
        for (int c = 0; c < numChannels_; ++c) std::cout << (c ? " " : "") << int(channels_[c][node]);
        std::cout << '\n';
    }
}
