#include "platform/Folders.h"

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

}

std::filesystem::path ProgramDirectory()
{
    if (auto dir = FromEnvironment("COPIVA_PROGRAM_DIR"); !dir.empty()) return dir;
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
}

std::filesystem::path WindowsDirectory()
{
    if (auto dir = FromEnvironment("COPIVA_WINDOWS_DIR"); !dir.empty()) return dir;
    return ProgramDirectory() / "windows";
}

std::filesystem::path TempDirectory()
{
    std::error_code error;
    if (auto dir = FromEnvironment("TMPDIR"); !dir.empty() && std::filesystem::is_directory(dir, error)) return dir;
    if (std::filesystem::is_directory("/tmp", error)) return "/tmp";
    return {};
}

}
