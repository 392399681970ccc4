#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A shared library loaded at run time by a Windows-style path, the stand-in
// for LoadLibrary / GetProcAddress / FreeLibrary. The library is unloaded
// when the object dies.
class Library {
public:
    // Resolves the path (see ResolvePath) and loads it. Null when the file is
    // missing or cannot be loaded; LastLoadError() then tells why.
    static std::unique_ptr<Library> Load(std::string_view windowsPath);
    static std::unique_ptr<Library> Load(const std::filesystem::path& base, std::string_view windowsPath);
    static std::string LastLoadError();

    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The exported entry point, or null when the library has none of that name.
    void* Symbol(const char* name) const;

    template <typename Function> Function* Entry(const char* name) const
    {
        return reinterpret_cast<Function*>(Symbol(name));
    }

    const std::filesystem::path& Path() const { return path_; }
    // The loaded library's own handle: what a library's entries take as its
    // instance.
    void* Handle() const { return handle_; }

private:
    Library(void* handle, std::filesystem::path path);

    void* handle_;
    std::filesystem::path path_;
};

}
