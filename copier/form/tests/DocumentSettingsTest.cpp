/*
 * Checks how CTovrinDoc moves copy settings between the copier's profile file and a CopySettings
 * object. Its constructor fills the object from the file, and its destructor writes the values
 * back, so the tests control its lifetime with scopes. The fixture places the profile in a
 * temporary Windows folder, which keeps a user's own settings out of it.
 */
#include "CTovrinDoc.h"

#include "imaging/CopySettings.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DocumentSettings : public ::testing::Test {
protected:
    DocumentSettings() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }
    void Store(const char* key, const char* value)
    {
        platform::WritePrivateProfileString("Settings", key, value, kCopierProfile);
    }
    TempFolder folder_;
    ScopedEnvironment windows_;
};

TEST_F(DocumentSettings, KeysAreReadAsSignedSixteenBitsThenBroughtIntoRange)
{
    struct Case {
        const char* key;
        const char* stored; // null: the key is missing
        // A pointer to member lets one loop check any field, each case naming its own.
        std::int16_t CopySettings::*field;
        int expected;
    };
    const Case cases[] = {
        { "CopyNumber", nullptr, &CopySettings::CopyNumber, 1 },
        { "Zoom", nullptr, &CopySettings::Zoom, 100 },
        { "WhitePoint", nullptr, &CopySettings::WhitePoint, 255 },
        { "Brightness", nullptr, &CopySettings::Brightness, 0 },
        { "CopyNumber", "7", &CopySettings::CopyNumber, 7 },
        { "Zoom", "150", &CopySettings::Zoom, 150 },
        // 70000 keeps its low half, 4464, which no control can set.
        { "CopyNumber", "70000", &CopySettings::CopyNumber, 99 },
        { "WhitePoint", "70000", &CopySettings::WhitePoint, 4464 },
        { "Zoom", "65586", &CopySettings::Zoom, 50 }, // low half 50
        { "Contrast", "-1", &CopySettings::Contrast, -1 },
        { "CopyNumber", "-1", &CopySettings::CopyNumber, 1 },
        { "BlackPoint", "-1", &CopySettings::BlackPoint, -1 },
        { "Magenta", "-40000", &CopySettings::Magenta, 99 }, // low half 25536
        { "Zoom", "20", &CopySettings::Zoom, 50 },
        { "Zoom", "900", &CopySettings::Zoom, 200 },
        { "Brightness", "-150", &CopySettings::Brightness, -99 },
        { "Saturation", "120", &CopySettings::Saturation, 99 },
        { "Black", "300", &CopySettings::Black, 99 },
        { "CopyNumber", "0", &CopySettings::CopyNumber, 1 },
        { "Yellow", "12abc", &CopySettings::Yellow, 12 },
        { "Cyan", "abc", &CopySettings::Cyan, 0 },
    };
    for (const Case& c : cases) {
        // The document of the previous case wrote its settings when it ended, so without this a
        // missing key would be found.
        std::filesystem::remove(platform::PrivateProfilePath(kCopierProfile));
        if (c.stored) Store(c.key, c.stored);
        CopySettings settings;
        // No case expects 42, so a field that the constructor leaves alone makes the check fail.
        settings.*c.field = 42;
        CTovrinDoc document(settings);
        EXPECT_EQ(settings.*c.field, c.expected) << c.key << "=" << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(DocumentSettings, AFirstRunWritesAllElevenKeysWhenItEnds)
{
    ASSERT_FALSE(std::filesystem::exists(platform::PrivateProfilePath(kCopierProfile)));
    {
        CopySettings settings;
        // Declared after settings, so it is destroyed first and can still read the values changed
        // below when it writes them.
        CTovrinDoc document(settings);
        EXPECT_EQ(settings.CopyNumber, 1);
        EXPECT_EQ(settings.WhitePoint, 255);
        settings.Brightness = -12;
        settings.Zoom = 175;
    }
    const auto ini = platform::IniFile::Load(platform::PrivateProfilePath(kCopierProfile));
    // Only two settings were changed, yet all are stored: WhitePoint appears with its default of
    // 255.
    ASSERT_EQ(ini.Keys("Settings").size(), 11u);
    for (const StoredSetting& setting : kStoredSettings) EXPECT_TRUE(ini.Value("Settings", setting.key)) << setting.key;
    EXPECT_EQ(ini.Value("Settings", "Brightness"), "-12");
    EXPECT_EQ(ini.Value("Settings", "Zoom"), "175");
    EXPECT_EQ(ini.Value("Settings", "WhitePoint"), "255");

    CopySettings again;
    // A second document reads the file back, which shows that negative values such as -12 survive
    // the way through text.
    CTovrinDoc reread(again);
    EXPECT_EQ(again.Brightness, -12);
    EXPECT_EQ(again.Zoom, 175);
}

} // namespace
