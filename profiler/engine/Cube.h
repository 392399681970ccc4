#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// A computed channel value rounded to the nearest byte, clamped to 0..255.
inline unsigned char ClampRound(float value)
{
    if (value < 0.0f) return 0;
    if (value > 255.0f) return 255;
    return static_cast<unsigned char>(static_cast<int>(value + 0.5f));
}

// The profile builder's colour table: Dim x Dim x Dim nodes (Dim = 2^n + 1),
// one byte per channel, with fixed-point tetrahedral interpolation. Channel 0
// is red, 1 green, 2 blue; node (c0, c1, c2) is c0 x Dim^2 + c1 x Dim + c2.
class Cube {
public:
    // Four node indices: the cell's own node, two intermediate nodes and the
    // opposite corner.
    using Tetrahedron = std::array<int, 4>;
    // Per vertex, its coordinate on one axis.
    using TetrahedronAxis = std::array<int, 4>;
    struct TetrahedronCoordinates {
        TetrahedronAxis axis[3];
    };

    Cube() = default;
    ~Cube() { Clear(); }
    Cube(const Cube&) = delete;
    Cube& operator=(const Cube&) = delete;

    // 1 on success; 0 (and the cube cleared) for another channel count, a dim
    // that is not 2^n + 1 with 1 <= n <= 8, or no memory. Every node starts 0.
    int Create(short channels, short dim);
    void Clear();
    int CreateIdentity(short dim);
    int CopyFrom(const Cube* other);

    // Rounds up; answers the number of channels written.
    short Interpolate(const unsigned char in[3], unsigned char out[3]) const;
    void Enhance(float saturation, float brightness);
    int InTetrahedron(const unsigned char point[3], const Tetrahedron& tetrahedron, float weights[4]) const;

    // The six tetrahedra of the cell whose first node is base, tagged 1 to 6.
    Tetrahedron Tetrahedron1(int base) const;
    Tetrahedron Tetrahedron2(int base) const;
    Tetrahedron Tetrahedron3(int base) const;
    Tetrahedron Tetrahedron4(int base) const;
    Tetrahedron Tetrahedron5(int base) const;
    Tetrahedron Tetrahedron6(int base) const;
    // tag 1..6
    Tetrahedron TetrahedronOf(int base, int tag) const;
    // The same tetrahedra as vertex coordinates per axis.
    TetrahedronCoordinates TetrahedronCoordinatesOf(int base, int tag) const;
    // Each coordinate becomes its input value (k x BinSize, at most 255).
    void ValuesOf(int* axis0, int* axis1, int* axis2, int count) const;
    // The three input values of a node.
    std::array<int, 3> CoordinatesOf(int node) const;
    // The input value of coordinate k along an axis.
    int InputValue(int coordinate) const;

    unsigned char At(int channel, int node) const { return channels_[channel][node]; }
    void Set(int channel, int node, unsigned char value) { channels_[channel][node] = value; }
    const unsigned char* Channel(int channel) const { return channels_[channel].get(); }

    short NumChannels() const { return numChannels_; }
    short Dim() const { return dim_; }
    short Cells() const { return cells_; }
    short DimExponent() const { return dimExponent_; }
    short Shift() const { return shift_; }
    int Size() const { return size_; }
    int Stride0() const { return stride0_; }
    int Stride1() const { return stride1_; }
    int Stride2() const { return stride2_; }
    int Diagonal() const { return diagonal_; }
    short BinSize() const { return binSize_; }
    short Dither() const { return dither_; }
    bool IsEmpty() const { return numChannels_ == 0; }

    // Reads whitespace-separated triples from a text file; 1 on success.
    int Read(const std::string& fileName);
    void Dump() const;

private:
    void CoordinatesOfNode(int node, int c[3]) const;

    short numChannels_ = 0;
    short dim_ = 0;
    short cells_ = 0;
    short dimExponent_ = 0;
    short shift_ = 0;
    int size_ = 0;
    int stride0_ = 0;
    int stride1_ = 0;
    int stride2_ = 0;
    int diagonal_ = 0;
    short binSize_ = 0;
    short dither_ = 0;
    std::array<unsigned char, 256> bin_ {};
    std::array<unsigned char, 256> offset_ {};
    std::unique_ptr<std::unique_ptr<unsigned char[]>[]> channels_;
};
