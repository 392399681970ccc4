#pragma once

#include "imaging/ColorTransform.h"

// Table transforms made from the shaped curves: contrast, brightness and the
// per-channel curves. All of them compose with each other.

class ToneCurveTransform : public RgbLutTransform {
public:
    explicit ToneCurveTransform(int strength);
    int IsTableTransform() const override { return 1; }

private:
    void BuildTables(int strength);
};

class ColorCurveTransform : public RgbLutTransform {
public:
    ColorCurveTransform(int strength, int a, int b, int c);
    int IsTableTransform() const override { return 1; }

private:
    void BuildTables(int strength, int a, int b, int c);
};

class InverseColorCurveTransform : public RgbLutTransform {
public:
    InverseColorCurveTransform(int a, int b, int c);
    int IsTableTransform() const override { return 1; }

private:
    void BuildTables(int a, int b, int c);
};

// Brightness: the same value on the three channels.
class BrightnessCurveTransform : public InverseColorCurveTransform {
public:
    explicit BrightnessCurveTransform(int value);
};

class GrayCurveTransform : public GrayTransformBase {
public:
    explicit GrayCurveTransform(int strength);
    int IsTableTransform() const override { return 1; }

private:
    void BuildTables(int strength);
};

class PlainGrayCurveTransform : public GrayTransformBase {
public:
    explicit PlainGrayCurveTransform(int value);
    int IsTableTransform() const override { return 1; }

private:
    void BuildTables(int value);
};
