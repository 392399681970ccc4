// INI files: parsing, looking up and writing back any bytes.
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses the input, looks up every key of each section listed, then sets one value and parses the
// written text again. Results are dropped, so only a crash is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::IniFile file = platform::IniFile::Parse(text);
    for (const auto& section : file.Sections())
        for (const auto& key : file.Keys(section)) (void)file.Value(section, key);
    file.SetValue("Copiva", "Key", "value");
    (void)platform::IniFile::Parse(file.Text());
    return 0;
}
