#pragma once

#include <filesystem>
#include <system_error>

namespace platform {

// The user's own copies of an installed program folder that the user may not
// write to: what the programs change is copied, the rest is linked, so that
// both folders are laid out as the installed ones. Seeding adds what is
// missing and never overwrites what the user's copy already holds.

// $XDG_CONFIG_HOME/copiva (~/.config/copiva): the Windows folder's copy.
// $XDG_DATA_HOME/copiva (~/.local/share/copiva): the program folder's copy.
// Empty when there is no home folder to put them in.
std::filesystem::path UserConfigFolder();
std::filesystem::path UserDataFolder();

// The program folder's copy: the data tree copied, every other entry but the
// Windows folder linked.
std::error_code SeedProgramFolder(const std::filesystem::path& installed, const std::filesystem::path& user);
// The Windows folder's copy: folders made, libraries linked, other files
// (the INI files) copied.
std::error_code SeedWindowsFolder(const std::filesystem::path& installed, const std::filesystem::path& user);

// True when this process may create files in the folder (a read-only mount
// says no even to root).
bool IsWritableFolder(const std::filesystem::path& folder);

}
