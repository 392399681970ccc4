#include "platform/Folders.h"

#include "platform/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

std::filesystem::path FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    return value;
}

// Where the programs keep their files when no variable says: decided and
// seeded once per process.
struct Placement {
    std::filesystem::path program;
    std::filesystem::path windows;
};

const Placement& DefaultPlacement()
{
    static const Placement placement = [] {
        const std::filesystem::path installed = ExecutableDirectory();
        Placement own { installed, installed / "windows" };
        if (IsWritableFolder(installed)) return own;
        const std::filesystem::path data = UserDataFolder();
        const std::filesystem::path config = UserConfigFolder();
        if (data.empty() || config.empty()) return own;
        // A seeding that fails part way (a full disk) still leaves the user's
        // folders, where a later write reports its own failure; the reason
        // is told on the way.
        const auto tell = [](const std::filesystem::path& folder, std::error_code error) {
            if (error) std::fprintf(stderr, "copiva: %s is incomplete: %s\n", folder.c_str(), error.message().c_str());
        };
        tell(data, SeedProgramFolder(installed, data));
        tell(config, SeedWindowsFolder(installed / "windows", config));
        return Placement { data, config };
    }();
    return placement;
}

}

std::filesystem::path ExecutableDirectory()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
}

std::filesystem::path ProgramDirectory()
{
    if (auto dir = FromEnvironment("COPIVA_PROGRAM_DIR"); !dir.empty()) return dir;
    return DefaultPlacement().program;
}

std::filesystem::path WindowsDirectory()
{
    if (auto dir = FromEnvironment("COPIVA_WINDOWS_DIR"); !dir.empty()) return dir;
    if (auto dir = FromEnvironment("COPIVA_PROGRAM_DIR"); !dir.empty()) return dir / "windows";
    return DefaultPlacement().windows;
}

std::filesystem::path TempDirectory()
{
    std::error_code error;
    if (auto dir = FromEnvironment("TMPDIR"); !dir.empty() && std::filesystem::is_directory(dir, error)) return dir;
    if (std::filesystem::is_directory("/tmp", error)) return "/tmp";
    return {};
}

}
