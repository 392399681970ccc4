#pragma once

#include <cstdlib>
#include <filesystem>

// What every test process starts with: Qt's offscreen platform, a private
// runtime folder, and where the build tree's program folder and the sources
// are (COPIVA_BUILD_PROGRAM_DIR, COPIVA_SOURCE_DIR), and the build tree's own
// SANE configuration (the test backend), so that no test lists the machine's
// scanners. Values already set win.
inline void ApplyTestEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("COPIVA_BUILD_PROGRAM_DIR", COPIVA_TEST_PROGRAM_DIR_VALUE, 0);
    setenv("COPIVA_SOURCE_DIR", COPIVA_TEST_SOURCE_DIR_VALUE, 0);
    setenv("SANE_CONFIG_DIR", COPIVA_TEST_PROGRAM_DIR_VALUE "/sane", 0);
    std::error_code error;
    std::filesystem::create_directories(COPIVA_TEST_RUNTIME_DIR_VALUE, error);
    std::filesystem::permissions(COPIVA_TEST_RUNTIME_DIR_VALUE, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    setenv("XDG_RUNTIME_DIR", COPIVA_TEST_RUNTIME_DIR_VALUE, 0);
}
