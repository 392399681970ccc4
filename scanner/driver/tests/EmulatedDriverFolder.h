#pragma once

// A private Windows folder holding a copy of the emulated driver library,
// with a configuration of the test's own, and a program folder beside it.
// Each copy is a library of its own, so every test starts a fresh scanner.

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class EmulatedDriverFolder {
public:
    // `config` is the library's configuration file; "Page = page.ppm" names
    // the page that WritePage writes.
    explicit EmulatedDriverFolder(const std::string& config)
        : windowsEnv_("COPIVA_WINDOWS_DIR", (root_.Path() / "windows").c_str()),
          programEnv_("COPIVA_PROGRAM_DIR", (root_.Path() / "program").c_str())
    {
        const auto family = root_.Path() / "windows/TWAIN_32/KDFB";
        std::filesystem::create_directories(family);
        std::filesystem::create_directories(root_.Path() / "program");
        std::filesystem::copy_file(COPIVA_EMULATED_DRIVER, family / "HXDRV32B.DLL");
        std::ofstream(family / "HXDRV32B.INI") << config;
    }

    std::filesystem::path Family() const { return root_.Path() / "windows/TWAIN_32/KDFB"; }
    std::filesystem::path Program() const { return root_.Path() / "program"; }

    // A binary PPM of width x height whose pixel (x, y) is colour(x, y).
    void WritePage(const std::string& name, int width, int height,
                   const std::function<void(int x, int y, std::uint8_t rgb[3])>& colour) const
    {
        std::ofstream out(Family() / name, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t rgb[3];
                colour(x, y, rgb);
                out.write(reinterpret_cast<const char*>(rgb), 3);
            }
    }

    void WriteProgramFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(Program() / name, std::ios::binary) << text;
    }

private:
    TempFolder root_;
    ScopedEnvironment windowsEnv_;
    ScopedEnvironment programEnv_;
};
