#pragma once

#include "imaging/ColorTransform.h"
#include "imaging/CopySettings.h"
#include "imaging/ProfileTransform.h"

#include <memory>
#include <string_view>

// The copy's colour chain: text mode carries contrast and brightness only;
// otherwise the profile of (printer's profile folder, scanner model, media
// index) with every adjustment, falling back to the chain without a profile.
// Null when no chain could be built: the copy is then printed unchanged.
// `useLutTransform` is the printer's choice between the grid chain and the
// curve-only chain.
std::unique_ptr<ColorTransform> BuildCopyColorChain(const CopySettings& settings, std::string_view profileFolder,
                                                    std::string_view scannerModel, int mediaIndex,
                                                    bool useLutTransform = true,
                                                    const ProfileRecordReader& reader = {});

// The preview's chain: never a profile record. Null when it could not be built.
std::unique_ptr<ColorTransform> BuildPreviewColorChain(const CopySettings& settings);

// The adjustments of a colour chain. "Red", "Green" and "Blue" are stored as
// cyan, magenta and yellow; the chain takes them negated so that a positive
// value moves the colour towards red, green or blue.
ChainAdjustments ColorChainAdjustments(const CopySettings& settings);
ChainAdjustments TextModeAdjustments(const CopySettings& settings);
