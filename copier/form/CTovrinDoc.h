#pragma once
// The copier's document: it has no file of its own and only carries the
// copy settings across runs, in [Settings] of the program's private profile.
#include "platform/Outcome.h"

#include <array>
#include <string_view>

class CopySettings;

inline constexpr std::string_view kCopierProfile = "tovrin40.ini";

class CTovrinDoc {
public:
    // Loads the stored settings into `settings`; they are written back when
    // the document ends (unless Close wrote them), a failure then told on the
    // standard error.
    explicit CTovrinDoc(CopySettings& settings);
    ~CTovrinDoc();
    CTovrinDoc(const CTovrinDoc&) = delete;
    CTovrinDoc& operator=(const CTovrinDoc&) = delete;

    // Each key as signed 16 bits, its default when missing; then every value
    // brought into the range of the control that edits it.
    void LoadSettings();
    // Writes every key; stops at the first write that fails and answers its
    // reason (the file and the system's words).
    platform::Outcome SaveSettings() const;
    // The last save, for a caller that tells its failure itself; the
    // document's end then writes nothing more.
    platform::Outcome Close();

private:
    CopySettings& settings_;
    bool closed_ = false;
};

struct StoredSetting {
    std::string_view key;
    int defaultValue;
};
// The keys in the order they are read and written.
extern const std::array<StoredSetting, 11> kStoredSettings;
