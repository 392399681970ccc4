#pragma once
// The copier's document: it has no file of its own and only carries the
// copy settings across runs, in [Settings] of the program's private profile.
#include <array>
#include <string_view>

class CopySettings;

inline constexpr std::string_view kCopierProfile = "tovrin40.ini";

class CTovrinDoc {
public:
    // Loads the stored settings into `settings`; they are written back when
    // the document ends.
    explicit CTovrinDoc(CopySettings& settings);
    ~CTovrinDoc();
    CTovrinDoc(const CTovrinDoc&) = delete;
    CTovrinDoc& operator=(const CTovrinDoc&) = delete;

    // Each key as signed 16 bits, its default when missing; then every value
    // brought into the range of the control that edits it.
    void LoadSettings();
    void SaveSettings() const;

private:
    CopySettings& settings_;
};

struct StoredSetting {
    std::string_view key;
    int defaultValue;
};
// The keys in the order they are read and written.
extern const std::array<StoredSetting, 11> kStoredSettings;
