#pragma once

#include "imaging/ColorTransform.h"
#include "imaging/LutTransform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

// A profile record: the 256-byte input curve, then 9 x 9 x 9 nodes of three
// bytes (red, green, blue), node index r x 81 + g x 9 + b.
inline constexpr std::size_t kProfileRecordSize = 2443;

// Reads the record of (profile folder, scanner model, mode index) into the
// buffer; false when there is no folder, file or record, or it is short.
using ProfileRecordReader
    = std::function<bool(std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize>)>;

// The reader used when a caller passes none; with none installed there is no
// profile. The colour engine knows no files: the data tree's reader is
// ReadDataTreeProfile (imaging/DataTreeProfileReader.h).
void SetDefaultProfileRecordReader(ProfileRecordReader reader);
const ProfileRecordReader& DefaultProfileRecordReader();

// The seven user adjustments folded into a chain, in the order the
// constructors take them.
struct ChainAdjustments {
    int contrast = 0;
    int brightness = 0;
    int saturation = 0;
    int cyan = 0;
    int magenta = 0;
    int yellow = 0;
    int black = 0;
};

// The copy's colour correction: one 9 x 9 x 9 curve look-up (from a profile
// record or the identity grid) with saturation, contrast, brightness and the
// grey balance folded into its nodes.
class ProfileTransform : public RgbLutTransform {
public:
    explicit ProfileTransform(const ChainAdjustments& adjustments);

    // Uses `lut` without owning it; a null lut is replaced by an identity
    // grid that this object owns.
    ProfileTransform(CurveLutTransform* lut, const ChainAdjustments& adjustments);

    ProfileTransform(std::string_view profileFolder, std::string_view scannerModel, int modeIndex,
                     const ChainAdjustments& adjustments, const ProfileRecordReader& reader = {});

    int GetStatus() const override { return status_; }
    // -1 without a look-up (pixels untouched), else 1.
    int Apply(std::uint8_t* bits, int bytesPerRow, int rows) override;
    int IsTableTransform() const override { return 0; }

    void Build(const ChainAdjustments& adjustments);

    const CurveLutTransform* LookUp() const { return lut_; }
    const ChainAdjustments& Adjustments() const { return adjustments_; }

private:
    std::unique_ptr<CurveLutTransform> ownedLut_;
    CurveLutTransform* lut_ = nullptr;
    ChainAdjustments adjustments_;
    std::int16_t status_ = 0;
};

// A curve-only correction: the record's input curve (or the identity) with
// contrast and brightness composed in.
class ProfileCurveTransform : public RgbLutTransform {
public:
    ProfileCurveTransform(int contrast, int brightness);
    ProfileCurveTransform(std::string_view profileFolder, std::string_view scannerModel, int modeIndex, int contrast,
                          int brightness, const ProfileRecordReader& reader = {});

    int GetStatus() const override { return status_; }
    int IsTableTransform() const override { return 1; }

private:
    void ComposeAdjustments(int contrast, int brightness);

    std::int16_t contrast_ = 0;
    std::int16_t brightness_ = 0;
    std::int16_t status_ = 0;
};

// Nodes of the identity grid: 32 x index, 255 for the last node.
std::array<std::int16_t, 729 * 3> IdentityGridNodes();
