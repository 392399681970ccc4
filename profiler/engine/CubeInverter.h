#pragma once

#include "Cube.h"

#include <array>
#include <memory>
#include <vector>

// For a wanted scanned colour, the printer colour that produces it: an exact
// search through the tetrahedra of the measured cube, or, outside the
// printer's gamut, the inverse of the point where the line toward the grey
// axis crosses the gamut's boundary.
class CubeInverter {
public:
    CubeInverter() { Clear(); }
    ~CubeInverter() { Clear(); }
    CubeInverter(const CubeInverter&) = delete;
    CubeInverter& operator=(const CubeInverter&) = delete;

    void Clear();
    // Copies the measured cube: later changes to it do not reach the inverter.
    int Init(const Cube* measured, float saturation, float brightness, float greyBlend);

    int FindInverse(const unsigned char target[3], unsigned char result[3], int* exact) const;
    int FindExactInverse(const unsigned char target[3], unsigned char result[3]) const;
    int MapToGamut(const unsigned char target[3], unsigned char result[3]) const;

    // Offered checks; the inversion never calls them.
    int CheckGreyLineInGamut() const;
    int HasDuplicateNodes() const;

    unsigned char MinGrey() const { return mMinGrey; }
    unsigned char MaxGrey() const { return mMaxGrey; }
    unsigned char MidGrey() const { return midGrey_; }
    float GreyThreshold() const { return mGreyThreshold; }
    float Saturation() const { return saturation_; }
    float Brightness() const { return brightness_; }
    float GreyBlend() const { return greyBlend_; }

private:
    struct Box {
        unsigned char low[3];
        unsigned char high[3];
    };

    void ComputeGreyRange();
    void ComputeBoxes();
    void ComputeTriangles();
    bool CrossBoundary(const float target[3], const float grey[3], unsigned char result[3]) const;
    struct Triangle {
        int nodes[3];
        double v[3][3]; // the vertices' outputs
        double low[3], high[3];
    };
    struct Line {
        double from[3];
        double inverseDirection[3];
        bool flat[3]; // no movement on that axis
    };
    void PushCrossing(class SearchList& list, const float target[3], const float grey[3], const Line& line,
                      const Triangle& triangle) const;

    std::unique_ptr<Cube> cube_;
    float saturation_ = 1.0f;
    float brightness_ = 0.0f;
    float greyBlend_ = 0.5f;
    float mGreyThreshold = 0.0f;
    unsigned char mMinGrey = 0;
    unsigned char mMaxGrey = 255;
    unsigned char midGrey_ = 127;
    // The value range of every tetrahedron (cell x 6 + tag - 1), so that the
    // exact search rejects almost every candidate with six comparisons.
    std::vector<Box> boxes_;
    // For each of 16 x 16 x 16 buckets of colour space, the tetrahedra whose
    // range meets it, in search order.
    static constexpr int kBucketShift = 4;
    static constexpr int kBuckets = 256 >> kBucketShift;
    std::vector<int> bucketStart_; // bucket b holds bucketItems_[start[b] .. start[b + 1])
    std::vector<int> bucketItems_;
    // The boundary triangles in walk order, with their ranges, so that a line
    // far from a triangle is passed over before the equations are solved.
    std::vector<Triangle> triangles_;
    // The range of each row of a face (2 x cells triangles in a row of the
    // walk), checked before its triangles.
    struct Range {
        double low[3], high[3];
    };
    std::vector<Range> rowRanges_;
    static bool LineMeets(const Line& line, const double low[3], const double high[3]);
};
