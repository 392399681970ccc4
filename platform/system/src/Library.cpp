/*
 * Loads shared libraries with dlopen from paths that ResolvePath has matched to the disk. The
 * object owns the handle, so entry points taken from it must not be called after it is gone.
 */
#include "platform/Library.h"

#include "platform/WindowsPath.h"

#include <dlfcn.h>

namespace platform {
namespace {
// Kept per thread: ask LastLoadError on the thread that called Load, before its next Load.
thread_local std::string lastError;
}

Library::Library(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) { }

Library::~Library() { dlclose(handle_); }

std::unique_ptr<Library> Library::Load(std::string_view windowsPath)
{
    return Load(std::filesystem::path(), windowsPath);
}

std::unique_ptr<Library> Library::Load(const std::filesystem::path& base, std::string_view windowsPath)
{
    auto path = ResolvePath(base, windowsPath);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        lastError = "no such file: " + path.string();
        return nullptr;
    }
    // A path with a separator keeps dlopen from searching the system folders.
    auto absolute = std::filesystem::absolute(path, error);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        lastError = why ? why : "cannot load " + path.string();
        return nullptr;
    }
    lastError.clear();
    return std::unique_ptr<Library>(new Library(handle, absolute));
}

std::string Library::LastLoadError() { return lastError; }

void* Library::Symbol(const char* name) const { return dlsym(handle_, name); }

}
