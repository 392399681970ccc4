/*
 * Turns the copy settings into one ready colour transform, for the copy or for the preview. The
 * copy tries a profile first; a candidate that reports a non-zero status is dropped and the form
 * without a profile takes its place. Text mode and the preview go straight to that form. The
 * result is null when memory runs out or the last candidate fails too.
 */
#include "imaging/ColorChain.h"

#include <new>

namespace {

std::unique_ptr<ColorTransform> Usable(std::unique_ptr<ColorTransform> chain)
{
    if (chain && chain->GetStatus() != 0) chain.reset();
    return chain;
}

template <typename T, typename... Args> std::unique_ptr<ColorTransform> Make(Args&&... args)
{
    // Only a failed allocation becomes null; other exceptions from a constructor pass through to
    // the caller.
    try {
        return Usable(std::make_unique<T>(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

ChainAdjustments ColorChainAdjustments(const CopySettings& s)
{
    // Cyan, magenta and yellow change sign, black does not: Cyan = 10 enters the chain as -10.
    return { s.Contrast, s.Brightness, s.Saturation, -s.Cyan, -s.Magenta, -s.Yellow, s.Black };
}

ChainAdjustments TextModeAdjustments(const CopySettings& s) { return { s.Contrast, s.Brightness, 0, 0, 0, 0, 0 }; }

std::unique_ptr<ColorTransform> BuildCopyColorChain(const CopySettings& settings, std::string_view profileFolder,
                                                    std::string_view scannerModel, int mediaIndex, bool useLutTransform,
                                                    const ProfileRecordReader& reader)
{
    if (settings.TextMode) return Make<ProfileTransform>(TextModeAdjustments(settings));

    if (!useLutTransform) {
        if (auto chain = Make<ProfileCurveTransform>(profileFolder, scannerModel, mediaIndex, settings.Contrast,
                                                     settings.Brightness, reader))
            return chain;
        return Make<ProfileCurveTransform>(settings.Contrast, settings.Brightness);
    }

    const ChainAdjustments adjustments = ColorChainAdjustments(settings);
    if (auto chain = Make<ProfileTransform>(profileFolder, scannerModel, mediaIndex, adjustments, reader)) return chain;
    // Without a profile the colour values keep the same sign as with one,
    // so the copy moves the way the preview shows.
    return Make<ProfileTransform>(adjustments);
}

std::unique_ptr<ColorTransform> BuildPreviewColorChain(const CopySettings& settings)
{
    return Make<ProfileTransform>(settings.TextMode ? TextModeAdjustments(settings) : ColorChainAdjustments(settings));
}
