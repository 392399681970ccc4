/*
 * Checks which driver library path is chosen below the Windows folder, and what opening and
 * releasing a library does. The path tests point COPIVA_WINDOWS_DIR at a fresh TempFolder and put
 * dummy files in it, so the answer depends on which files exist. The release test works on the
 * fake driver's shared state instead, which it resets first.
 */
#include "FakeDriver.h"

#include "platform/OsVersion.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerLibrary.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file)
{
    // An ofstream creates no folders, so without this step the open would fail silently and the
    // file would stay absent.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "not a library";
}

// Paths are relative to the Windows folder. The build decides which choice counts: builderChoice
// when COPIVA_PIXELS_ARE_RGB is set, otherwise copierChoice.
struct ChoiceCase {
    std::vector<const char*> present;
    const char* copierChoice;
    const char* builderChoice;
};

class LibraryChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(LibraryChoice, TheFirstExistingFamilyWins)
{
    TempFolder windows;
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    for (const char* file : GetParam().present) Touch(windows.Path() / file);
#if COPIVA_PIXELS_ARE_RGB
    const char* expected = GetParam().builderChoice;
#else
    const char* expected = GetParam().copierChoice;
#endif
    EXPECT_EQ(ScannerLibrary::ChoosePath(), windows.Path() / expected);
}

// With nothing present the KALDO path still comes back, so a chosen path need not exist. With
// KDFB3 and KDFB both present the two builds differ: one takes KDFB3, the other KDFB.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryChoice,
    ::testing::Values(
        ChoiceCase { {}, "TWAIN_32/KALDO/HXDRV32.DLL", "TWAIN_32/KALDO/HXDRV32.DLL" },
        ChoiceCase { { "TWAIN_32/KALDO/HXDRV32.DLL", "TWAIN_32/KDFS/HXDRV32S.DLL" },
                     "TWAIN_32/KDFS/HXDRV32S.DLL",
                     "TWAIN_32/KDFS/HXDRV32S.DLL" },
        ChoiceCase { { "TWAIN_32/KDFB3/HXDRV32C.DLL", "TWAIN_32/KDFB/HXDRV32B.DLL" },
                     "TWAIN_32/KDFB3/HXDRV32C.DLL",
                     "TWAIN_32/KDFB/HXDRV32B.DLL" },
        // Names are matched without regard to case.
        ChoiceCase { { "twain_32/kdfb/hxdrv32b.dll" }, "twain_32/kdfb/hxdrv32b.dll", "twain_32/kdfb/hxdrv32b.dll" }));

TEST(ScannerLibrary, NoLibraryGivesTheLastFamilysPath)
{
    TempFolder windows;
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    try {
        ScannerLibrary::Open();
        FAIL();
    } catch (const LibraryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "can't open library " + (windows.Path() / "TWAIN_32/KALDO/HXDRV32.DLL").string());
    }
}

TEST(ScannerLibrary, AFileThatIsNoLibraryDoesNotLoad)
{
    TempFolder windows;
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    Touch(windows.Path() / "TWAIN_32/KDFB/HXDRV32B.DLL");
    EXPECT_THROW(ScannerLibrary::Open(), LibraryException);
}

TEST(ScannerLibrary, Win32sTakesTheRelayLibrary)
{
    TempFolder windows;
    ScopedEnvironment env("COPIVA_WINDOWS_DIR", windows.Path().c_str());
    platform::SetVersionPlatformIdForTesting(platform::PlatformWin32s);
    Touch(windows.Path() / "TWAIN_32/KDFB/HXDRV32B.DLL");
    EXPECT_EQ(ScannerLibrary::ChoosePath(), windows.Path() / "relay32.dll");
    // The override outlives the test body unless it is cleared. The check above is an EXPECT, so
    // this line is reached even when that check fails.
    platform::SetVersionPlatformIdForTesting(std::nullopt);
}

TEST(ScannerLibrary, ClosesTheScannerBeforeFreeing)
{
    fake::ResetState();
    fake::Library().reset();
    EXPECT_TRUE(fake::State().closed);
    EXPECT_TRUE(fake::State().freed);
}

TEST(ScannerLibrary, ALibraryThatDidNotLoadFreesNothing)
{
    ScannerLibrary nothing(nullptr);
    EXPECT_EQ(nothing.Symbol("PMCloseScanner"), nullptr);
}

}
