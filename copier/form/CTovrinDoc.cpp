/*
 * Moves eleven copy settings between the caller's CopySettings object and the program's profile.
 * Loading and saving both walk kStoredSettings and reach the matching member through FieldOf, so
 * the shared index alone ties a key to its field.
 */
#include "CTovrinDoc.h"

#include "imaging/CopySettings.h"
#include "platform/Profile.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::string_view kSection = "Settings";

std::int16_t& FieldOf(CopySettings& settings, size_t index)
{
    // Same order as kStoredSettings: index 4 is WhitePoint in both. Reordering one list alone
    // would store values under the wrong keys. The index is not checked.
    std::int16_t* fields[] = { &settings.CopyNumber, &settings.Zoom,       &settings.Brightness, &settings.Saturation,
                               &settings.WhitePoint, &settings.BlackPoint, &settings.Cyan,       &settings.Magenta,
                               &settings.Yellow,     &settings.Black,      &settings.Contrast };
    return *fields[index];
}

} // namespace

const std::array<StoredSetting, 11> kStoredSettings = { {
    { "CopyNumber", 1 },
    { "Zoom", 100 },
    { "Brightness", 0 },
    { "Saturation", 0 },
    { "WhitePoint", 255 },
    { "BlackPoint", 0 },
    { "Cyan", 0 },
    { "Magenta", 0 },
    { "Yellow", 0 },
    { "Black", 0 },
    { "Contrast", 0 },
} };

CTovrinDoc::CTovrinDoc(CopySettings& settings) : settings_(settings) { LoadSettings(); }

CTovrinDoc::~CTovrinDoc()
{
    if (closed_) return;
    if (const auto saved = SaveSettings(); !saved)
        std::fprintf(stderr, "tovrin40: the settings were not saved: %s\n", saved.Reason().c_str());
}

platform::Outcome CTovrinDoc::Close()
{
    // Set before the save, so the destructor does not try again even when this one fails.
    closed_ = true;
    return SaveSettings();
}

void CTovrinDoc::LoadSettings()
{
    for (size_t i = 0; i < kStoredSettings.size(); ++i) {
        const int value = platform::GetPrivateProfileInt(kSection, kStoredSettings[i].key,
                                                         kStoredSettings[i].defaultValue, kCopierProfile);
        // Keeps the low 16 bits as a signed number: 65535 becomes -1, 70000 becomes 4464.
        FieldOf(settings_, i) = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    }
    // A hand-edited or damaged file must not reach the colour arithmetic with
    // values no control could have set.
    settings_.ClampLoadedValues();
}

platform::Outcome CTovrinDoc::SaveSettings() const
{
    for (size_t i = 0; i < kStoredSettings.size(); ++i) {
        // The longest value, -32768, takes six characters, so to_chars cannot run out of room. It
        // writes no terminator, hence the length taken from end.
        char text[8];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<int>(FieldOf(settings_, i))).ptr;
        // The next key would meet the same full disk or locked folder.
        auto written = platform::WritePrivateProfileEntry(kSection, kStoredSettings[i].key,
                                                          std::string_view(text, end - text), kCopierProfile);
        if (!written) return written;
    }
    return platform::Outcome::Done();
}
