#pragma once

#include <filesystem>

namespace platform {

// The folder that stands for the Windows folder (WIN.INI, the programs' INI
// files, TWAIN_32.DLL and the TWAIN_32 driver families).
// $COPIVA_WINDOWS_DIR when set; otherwise "windows" inside the program folder
// when the program folder is writable or set by $COPIVA_PROGRAM_DIR;
// otherwise the user's own copy of it, $XDG_CONFIG_HOME/copiva.
std::filesystem::path WindowsDirectory();

// The running program's own folder (the programs' data, the profile data
// tree). $COPIVA_PROGRAM_DIR when set; otherwise the folder of the
// executable when it is writable (the build tree, a user's own install);
// otherwise the user's own copy of it, $XDG_DATA_HOME/copiva.
std::filesystem::path ProgramDirectory();

// The folder of the executable itself.
std::filesystem::path ExecutableDirectory();

// The temporary folder: $TMPDIR when it names a folder, otherwise /tmp.
// Empty when neither exists (callers then fall back to ".").
std::filesystem::path TempDirectory();

}
