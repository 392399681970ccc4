/*
 * Builds colour transforms for byte images out of a scanner profile and a set of adjustments.
 * ProfileTransform folds the adjustments into one 9x9x9 grid LUT while it is constructed, so Apply
 * needs only that LUT; ProfileCurveTransform holds three 256-entry curves and folds contrast and
 * brightness into those. The profile arrives as one fixed-size record, from the reader passed in
 * or else from the installed default. A missing record leaves status_ at -1 rather than throwing.
 */
#include "imaging/ProfileTransform.h"

#include "imaging/GrayBalanceTransform.h"
#include "imaging/SaturationTransform.h"
#include "imaging/ToneCurveTransform.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// None until a caller installs one: without a reader there is no profile.
ProfileRecordReader& DefaultReaderSlot()
{
    // Being local to the function, the slot is constructed on first use, so it can be filled even
    // during static initialisation of another source file.
    static ProfileRecordReader reader;
    return reader;
}

bool ReadRecord(const ProfileRecordReader& given, std::string_view folder, std::string_view model, int mode,
                std::span<std::uint8_t, kProfileRecordSize> record)
{
    // An empty reader counts as "not given". Both arms are const lvalues, so the reference binds
    // without copying the callable.
    const ProfileRecordReader& reader = given ? given : DefaultProfileRecordReader();
    if (!reader) return false;
    try {
        return reader(folder, model, mode, record);
    } catch (...) {
        // A reader that fails in any way means "no profile".
        return false;
    }
}

} // namespace

void SetDefaultProfileRecordReader(ProfileRecordReader reader) { DefaultReaderSlot() = std::move(reader); }

const ProfileRecordReader& DefaultProfileRecordReader() { return DefaultReaderSlot(); }

std::array<std::int16_t, 729 * 3> IdentityGridNodes()
{
    std::array<std::int16_t, 729 * 3> nodes {};
    // Nodes lie 32 apart, but the ninth would be 256, which no byte can reach, so it is pinned to
    // 255.
    auto v = [](int n) { return static_cast<std::int16_t>(n == 8 ? 255 : 32 * n); };
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b) {
                // Red varies slowest and blue fastest. Node (1, 2, 8) starts at (81 + 18 + 8) * 3
                // = 321 and holds 32, 64, 255.
                const int k = (r * 81 + g * 9 + b) * 3;
                nodes[k] = v(r);
                nodes[k + 1] = v(g);
                nodes[k + 2] = v(b);
            }
    return nodes;
}

ProfileTransform::ProfileTransform(const ChainAdjustments& adjustments) { Build(adjustments); }

// The LUT stays the caller's: it must outlive this object, and Build changes it in place by
// absorbing the adjustments. A null pointer makes Build create an identity LUT instead.
ProfileTransform::ProfileTransform(CurveLutTransform* lut, const ChainAdjustments& adjustments) : lut_(lut)
{
    Build(adjustments);
}

ProfileTransform::ProfileTransform(std::string_view profileFolder, std::string_view scannerModel, int modeIndex,
                                   const ChainAdjustments& adjustments, const ProfileRecordReader& reader)
{
    try {
        std::vector<std::uint8_t> record(kProfileRecordSize, 0);
        if (!ReadRecord(reader, profileFolder, scannerModel, modeIndex,
                        std::span<std::uint8_t, kProfileRecordSize>(record.data(), kProfileRecordSize))) {
            // Leaving before Build matters: with lut_ still null, Build would put in an identity
            // grid and Apply would run, whereas now Apply returns -1.
            status_ = -1;
            return;
        }
        // The first 256 bytes are the input curve and the rest are grid nodes, one byte each,
        // widened here to the 16-bit type the LUT takes.
        std::vector<std::int16_t> nodes(record.begin() + 256, record.end());
        ownedLut_
            = std::make_unique<CurveLutTransform>(9, nodes, std::span<const std::uint8_t, 256>(record.data(), 256));
        lut_ = ownedLut_.get();
    } catch (const std::bad_alloc&) {
        status_ = -1;
        return;
    }
    Build(adjustments);
}

void ProfileTransform::Build(const ChainAdjustments& adjustments)
{
    adjustments_ = adjustments;
    try {
        if (lut_ == nullptr) {
            const auto nodes = IdentityGridNodes();
            ownedLut_ = std::make_unique<CurveLutTransform>(9, nodes, IdentityTable());
            lut_ = ownedLut_.get();
        }
        // The order is part of the result. Saturation mixes the channels while the curves treat
        // each one alone, so swapping steps would give other colours.
        SaturationTransform saturation(adjustments.saturation);
        lut_->AbsorbTransform(&saturation);
        ToneCurveTransform tone(adjustments.contrast);
        lut_->AbsorbTransform(&tone);
        BrightnessCurveTransform brightness(adjustments.brightness);
        lut_->AbsorbTransform(&brightness);
        GrayBalanceTransform balance(adjustments.cyan, adjustments.magenta, adjustments.yellow, adjustments.black);
        lut_->AbsorbTransform(&balance);
    } catch (const std::bad_alloc&) {
        status_ = -1;
    }
}

int ProfileTransform::Apply(std::uint8_t* bits, int bytesPerRow, int rows)
{
    if (lut_ == nullptr) return -1;
    lut_->Apply(bits, bytesPerRow, rows);
    return 1;
}

ProfileCurveTransform::ProfileCurveTransform(int contrast, int brightness)
{
    red_ = green_ = blue_ = IdentityTable();
    ComposeAdjustments(contrast, brightness);
}

ProfileCurveTransform::ProfileCurveTransform(std::string_view profileFolder, std::string_view scannerModel,
                                             int modeIndex, int contrast, int brightness,
                                             const ProfileRecordReader& reader)
{
    try {
        std::vector<std::uint8_t> record(kProfileRecordSize, 0);
        if (!ReadRecord(reader, profileFolder, scannerModel, modeIndex,
                        std::span<std::uint8_t, kProfileRecordSize>(record.data(), kProfileRecordSize))) {
            status_ = -1;
            return;
        }
        std::copy_n(record.begin(), 256, red_.begin());
    } catch (const std::bad_alloc&) {
        status_ = -1;
        return;
    }
    // The record's single curve serves all three channels, so this copy has to follow the read
    // into red_ and precede the adjustments.
    green_ = blue_ = red_;
    ComposeAdjustments(contrast, brightness);
}

void ProfileCurveTransform::ComposeAdjustments(int contrast, int brightness)
{
    contrast_ = static_cast<std::int16_t>(contrast);
    brightness_ = static_cast<std::int16_t>(brightness);
    const ToneCurveTransform tone(contrast);
    Compose(&tone);
    const BrightnessCurveTransform bright(brightness);
    Compose(&bright);
}
