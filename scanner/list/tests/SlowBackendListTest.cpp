// A SANE backend that takes seconds to list (as network backends do when
// nothing answers) does not hold up the scanner list's first answer: the
// built-in source is there at once, the backend's scanner once listed.

#include "testsupport/ChildProcess.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// The probe is the copier's build; the profile builder's runs the same code.
#ifndef COPIVA_PIXEL_ORDER_RGB
TEST(SlowBackendList, FirstAnswerComesBeforeTheListingEnds)
{
    const char* program = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
    ASSERT_NE(program, nullptr);
    TempFolder root;
    // The build's source manager in a Windows folder of the test's own, so
    // that no WIN.INI of the build tree adds the maker's scanners.
    const auto windows = root / "windows";
    std::filesystem::create_directories(windows);
    std::filesystem::create_symlink(std::filesystem::path(program) / "windows" / "TWAIN_32.DLL",
                                    windows / "TWAIN_32.DLL");
    const auto sane = root / "sane";
    std::filesystem::create_directories(sane);
    std::ofstream(sane / "dll.conf") << "slowtest\n";
    const auto log = root / "listings.txt";

    const ProgramRun run
        = RunProgram({ COPIVA_TEST_LOADER_PROBE },
                     { "HOME=" + root.Path().string(), std::string("COPIVA_PROGRAM_DIR=") + program,
                       "COPIVA_WINDOWS_DIR=" + windows.string(), "SANE_CONFIG_DIR=" + sane.string(),
                       "LD_LIBRARY_PATH=" COPIVA_TEST_SANE_BACKENDS, "COPIVA_SLOW_BACKEND_LOG=" + log.string() },
                     root.Path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.Lines(),
              (std::vector<std::string> {
                  "first: Sample Page|Sample Page: Copiva Sample Page",
                  "listing ended first: no",
                  "full: Sample Page|Sample Page: Copiva Sample Page|Copiva Slow Flatbed",
              }));
}

TEST(SlowBackendList, AListingThatNeverEndsDoesNotKeepTheProgramNorOutliveItsState)
{
    // Were main to return, the program's statics would go while the listing
    // still reads them (AddressSanitizer sees it); the program ends at once
    // instead, its output flushed and its exit code kept.
    const char* program = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
    ASSERT_NE(program, nullptr);
    TempFolder root;
    const ProgramRun run
        = RunProgram({ COPIVA_TEST_LOADER_PROBE, "--hang" },
                     { "HOME=" + root.Path().string(), std::string("COPIVA_PROGRAM_DIR=") + program,
                       "COPIVA_WINDOWS_DIR=" + (root / "windows").string(), "QT_QPA_PLATFORM=offscreen" },
                     root.Path());
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_EQ(run.Lines(), std::vector<std::string> { "ended" });
}
#endif

}
