/*
 * Finds, loads and unloads the scanner's driver library. Open takes the path from ChoosePath,
 * loads it with the current directory preserved, and wraps the module in a ScannerLibrary, through
 * which entries are looked up by name. Destroying that object closes the scanner before the module
 * goes.
 */
#include "scanner/ScannerLibrary.h"

#include "platform/Folders.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"
#include "platform/ScannerDriverAbi.h"
#include "platform/WindowsPath.h"
#include "scanner/ScannerExceptions.h"

#include <array>
#include <string_view>
#include <system_error>

inline namespace COPIVA_PIXEL_NS {
namespace {

#if COPIVA_PIXELS_ARE_RGB
// The order is the order of preference: ChoosePath takes the first file that exists.
constexpr std::array<std::string_view, 3> kDriverFamilies {
    "TWAIN_32\\KDFS\\HXDRV32S.DLL",
    "TWAIN_32\\KDFB\\HXDRV32B.DLL",
    "TWAIN_32\\KALDO\\HXDRV32.DLL",
};
#else
constexpr std::array<std::string_view, 4> kDriverFamilies {
    "TWAIN_32\\KDFB3\\HXDRV32C.DLL",
    "TWAIN_32\\KDFS\\HXDRV32S.DLL",
    "TWAIN_32\\KDFB\\HXDRV32B.DLL",
    "TWAIN_32\\KALDO\\HXDRV32.DLL",
};
#endif

class LoadedModule : public DriverModule {
public:
    explicit LoadedModule(std::unique_ptr<platform::Library> library) : library_(std::move(library)) { }
    void* Symbol(const char* name) const override { return library_->Symbol(name); }

private:
    std::unique_ptr<platform::Library> library_;
};

}

CurrentDirectorySaver::CurrentDirectorySaver()
{
    std::error_code error;
    saved_ = std::filesystem::current_path(error);
}

CurrentDirectorySaver::~CurrentDirectorySaver()
{
    // An empty path means the directory could not be read, so there is nothing to go back to.
    if (saved_.empty()) return;
    std::error_code error;
    // The error is dropped because a destructor must not throw.
    std::filesystem::current_path(saved_, error);
}

std::filesystem::path ScannerLibrary::ChoosePath()
{
    const auto windows = platform::WindowsDirectory();
    if (platform::GetVersionPlatformId() == platform::PlatformWin32s)
        return platform::ResolvePath(windows, "relay32.dll");
    std::filesystem::path path;
    for (std::string_view family : kDriverFamilies) {
        path = platform::ResolvePath(windows, family);
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    // With no candidate present the last one is returned; loading it then fails and the exception
    // names that path.
    return path;
}

std::unique_ptr<ScannerLibrary> ScannerLibrary::Open()
{
    const auto path = ChoosePath();
    std::unique_ptr<platform::Library> library;
    {
        // The block ends right after Load, so the directory is restored before the result is
        // tested.
        CurrentDirectorySaver keepDirectory;
        library = platform::Library::Load(path.string());
    }
    if (!library) throw LibraryException(path.string());
    return std::make_unique<ScannerLibrary>(std::make_unique<LoadedModule>(std::move(library)));
}

ScannerLibrary::ScannerLibrary(std::unique_ptr<DriverModule> module) : module_(std::move(module)) { }

ScannerLibrary::~ScannerLibrary()
{
    if (!module_) return;
    // The entry may be missing. The call is made here because module_ is destroyed only after this
    // body, so the code is still loaded.
    if (auto* close = Entry<scannerdriver::PMCloseScannerFn>("PMCloseScanner")) close();
}

void* ScannerLibrary::Symbol(const char* name) const { return module_ ? module_->Symbol(name) : nullptr; }

}
