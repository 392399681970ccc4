#pragma once

#include <filesystem>

namespace platform {

// The folder that stands for the Windows folder (WIN.INI, the programs' INI
// files, TWAIN_32.DLL and the TWAIN_32 driver families). $COPIVA_WINDOWS_DIR
// when set, otherwise "windows" inside the program folder.
std::filesystem::path WindowsDirectory();

// The running program's own folder. $COPIVA_PROGRAM_DIR when set, otherwise
// the folder of the executable.
std::filesystem::path ProgramDirectory();

// The temporary folder: $TMPDIR when it names a folder, otherwise /tmp.
// Empty when neither exists (callers then fall back to ".").
std::filesystem::path TempDirectory();

}
