#pragma once

#include "imaging/PixelOrder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class Library;
}

inline namespace COPIVA_PIXEL_NS {

// Where the driver's entry points come from: a loaded shared library, or a
// table of functions in tests.
class DriverModule {
public:
    virtual ~DriverModule() = default;
    // The exported entry point, or null when there is none of that name.
    virtual void* Symbol(const char* name) const = 0;
};

// Keeps the process's current directory unchanged across a library load.
class CurrentDirectorySaver {
public:
    CurrentDirectorySaver();
    ~CurrentDirectorySaver();
    CurrentDirectorySaver(const CurrentDirectorySaver&) = delete;
    CurrentDirectorySaver& operator=(const CurrentDirectorySaver&) = delete;

private:
    std::filesystem::path saved_;
};

// The maker's driver library, chosen and loaded by one rule for the driver
// scanner and the identification channel alike. Destroying it calls
// "PMCloseScanner" when exported, then frees the library.
class ScannerLibrary {
public:
    // The path the chooser takes: on Win32s "relay32.dll" in the Windows
    // folder; otherwise the first driver family file that exists, the last
    // family's path when none does. The profile builder's build does not
    // search the KDFB3 family.
    static std::filesystem::path ChoosePath();

    // Chooses and loads; LibraryException "can't open library <path>" when
    // the chosen file does not load.
    static std::unique_ptr<ScannerLibrary> Open();

    // Holds an already loaded module (null: nothing to close or free).
    explicit ScannerLibrary(std::unique_ptr<DriverModule> module);
    ~ScannerLibrary();
    ScannerLibrary(const ScannerLibrary&) = delete;
    ScannerLibrary& operator=(const ScannerLibrary&) = delete;

    void* Symbol(const char* name) const;
    template <typename Function> Function* Entry(const char* name) const
    {
        return reinterpret_cast<Function*>(Symbol(name));
    }

private:
    std::unique_ptr<DriverModule> module_;
};

}
