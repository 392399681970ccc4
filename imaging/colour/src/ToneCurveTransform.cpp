/*
 * Turns contrast, colour and brightness settings into 256-entry lookup tables, one per channel or
 * a single one for grey. Each BuildTables gets its curves from the shared curve builder and,
 * except in PlainGrayCurveTransform, mirrors them into the member tables. Mirroring reverses the
 * direction of a shape: a curve that darkens becomes a table that lightens.
 */
#include "imaging/ToneCurveTransform.h"

#include "imaging/ToneCurves.h"

namespace {

std::span<const std::uint8_t, 256> Curve(const ShapedCurves& curves, int k)
{
    // This is a view into the caller's buffer, so it must be used while that buffer lives.
    return std::span<const std::uint8_t, 256>(curves.data() + k * 256, 256);
}

} // namespace

ToneCurveTransform::ToneCurveTransform(int strength) { BuildTables(strength); }

void ToneCurveTransform::BuildTables(int strength)
{
    ShapedCurves curves {};
    BuildShapedCurves(strength, 0, 0, 0, 0, curves);
    MirrorCurve(Curve(curves, 0), red_);
    MirrorCurve(Curve(curves, 1), green_);
    MirrorCurve(Curve(curves, 2), blue_);
}

ColorCurveTransform::ColorCurveTransform(int strength, int a, int b, int c) { BuildTables(strength, a, b, c); }

void ColorCurveTransform::BuildTables(int strength, int a, int b, int c)
{
    ShapedCurves curves {};
    BuildShapedCurves(strength, a, b, c, 0, curves);
    MirrorCurve(Curve(curves, 0), red_);
    MirrorCurve(Curve(curves, 1), green_);
    MirrorCurve(Curve(curves, 2), blue_);
}

InverseColorCurveTransform::InverseColorCurveTransform(int a, int b, int c) { BuildTables(a, b, c); }

void InverseColorCurveTransform::BuildTables(int a, int b, int c)
{
    ShapedCurves curves {};
    // The minus signs cancel the reversal by MirrorCurve, so positive values lighten. With 10,
    // curve entry 128 is 120, which mirrors to 127 -> 135.
    BuildShapedCurves(10, -a, -b, -c, 0, curves);
    MirrorCurve(Curve(curves, 0), red_);
    MirrorCurve(Curve(curves, 1), green_);
    MirrorCurve(Curve(curves, 2), blue_);
}

BrightnessCurveTransform::BrightnessCurveTransform(int value) : InverseColorCurveTransform(value, value, value) { }

GrayCurveTransform::GrayCurveTransform(int strength) { BuildTables(strength); }

void GrayCurveTransform::BuildTables(int strength)
{
    ByteTable curve {};
    BuildShapedCurve(strength, 0, curve);
    MirrorCurve(curve, table_);
}

PlainGrayCurveTransform::PlainGrayCurveTransform(int value) { BuildTables(value); }

// The curve goes straight into the table without mirroring, so the value keeps its sign: 10 maps
// 127 to 135.
void PlainGrayCurveTransform::BuildTables(int value) { BuildShapedCurve(10, value, table_); }
