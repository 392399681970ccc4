#pragma once
// A Windows folder, program folder, temporary folder and PDF folder of a test's
// own, with the build's source manager and emulated driver library copied in,
// the built-in PDF printer as WIN.INI's printer and SANE's test devices: where
// the form's end-to-end tests preview and copy.

#include "CacheFiles.h"
#include "SaneTestConfiguration.h"

#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class CopyTreeInBuild {
public:
    CopyTreeInBuild()
        : windowsEnv_("COPIVA_WINDOWS_DIR", (root_ / "windows").c_str()),
          programEnv_("COPIVA_PROGRAM_DIR", (root_ / "program").c_str()),
          saneEnv_("SANE_CONFIG_DIR", SaneTestConfiguration().Path().c_str()),
          tempEnv_("TMPDIR", (root_ / "tmp").c_str())
    {
    }

    // Empty when the tree is laid out; otherwise what of the build is missing.
    std::string LayOut()
    {
        const char* build = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
        built_ = std::filesystem::path(build ? build : "");
        if (!build || !std::filesystem::exists(built_ / "windows/TWAIN_32.DLL")
            || !std::filesystem::exists(built_ / "windows/TWAIN_32/KDFB/HXDRV32B.DLL")
            || !std::filesystem::exists(built_ / "samplepage.ppm"))
            return "the build's source manager, driver library or sample page are not there";
        for (const char* folder : { "windows/TWAIN_32/KDFB", "program", "tmp", "out" })
            std::filesystem::create_directories(root_ / folder);
        std::filesystem::copy_file(built_ / "windows/TWAIN_32.DLL", root_ / "windows/TWAIN_32.DLL");
        std::filesystem::copy_file(built_ / "windows/TWAIN_32/KDFB/HXDRV32B.DLL",
                                   root_ / "windows/TWAIN_32/KDFB/HXDRV32B.DLL");
        sampleEnv_.emplace("COPIVA_SAMPLE_PAGE", (built_ / "samplepage.ppm").c_str());
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
        platform::WriteProfileString("Copiva PDF", "Folder", (root_ / "out").string());
        return {};
    }

    // The emulated driver scans the sample page at 300 dpi.
    void PlaceSamplePageInTheDriver() const
    {
        std::filesystem::copy_file(built_ / "samplepage.ppm", root_ / "windows/TWAIN_32/KDFB/page.ppm");
        std::ofstream(root_ / "windows/TWAIN_32/KDFB/HXDRV32B.INI")
            << "Resolutions = 50,100,150,200,240,300,600\nBedWidth = 850\nBedHeight = 1170\nPage = page.ppm\n";
    }

    const std::filesystem::path& Root() const { return root_.Path(); }
    const std::filesystem::path& Built() const { return built_; }
    std::filesystem::path Out() const { return root_ / "out"; }
    std::vector<std::filesystem::path> CacheFiles() const { return CopyCacheFilesIn(root_ / "tmp"); }

private:
    TempFolder root_;
    ScopedEnvironment windowsEnv_;
    ScopedEnvironment programEnv_;
    ScopedEnvironment saneEnv_;
    ScopedEnvironment tempEnv_;
    std::optional<ScopedEnvironment> sampleEnv_;
    std::filesystem::path built_;
};
