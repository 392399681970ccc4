/*
 * Finds the user's own folders and fills them from an installed program folder. Both seedings walk
 * the installed side and place each entry through LinkMissing or CopyMissing, which leave alone
 * what the user already has, so seeding can be repeated at each start. The program folder is
 * walked at its top level only, with its data tree handed to SeedTree; the Windows folder goes
 * through SeedTree whole.
 */
#include "platform/UserFolders.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path HomeRelative(const char* variable, const char* fallback)
{
    // A value that is not an absolute path counts as unset. With HOME=/home/user and the fallback
    // ".config" the answer is /home/user/.config/copiva.
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value) / "copiva";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    return fs::path(home) / fallback / "copiva";
}

bool IsLibrary(const fs::path& file)
{
    // Folded to lower case so that TWAIN_32.DLL counts as a library too.
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".dll" || extension == ".so";
}

// A link to `target`, unless `place` already holds something that works; a
// dangling link (the installation moved) is put right.
void LinkMissing(const fs::path& target, const fs::path& place, std::error_code& error)
{
    std::error_code ignored;
    // exists follows a link and so is false for a dangling one, while is_symlink looks at the link
    // itself. The dangling link has to go first, as create_symlink fails on a name already taken.
    if (fs::exists(place, ignored)) return;
    if (fs::is_symlink(place, ignored)) fs::remove(place, ignored);
    fs::create_symlink(target, place, error);
}

void CopyMissing(const fs::path& from, const fs::path& to, std::error_code& error)
{
    std::error_code ignored;
    // Unlike LinkMissing, this leaves even a dangling link as it is.
    if (fs::exists(to, ignored) || fs::is_symlink(to, ignored)) return;
    fs::copy_file(from, to, error);
    // The copy is the user's to change, whatever the installed file's mode.
    if (!error) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ignored);
}

// Copies the tree's folders and files that `to` lacks; `link` says which files
// are linked instead.
template <typename LinkRule>
void SeedTree(const fs::path& from, const fs::path& to, LinkRule link, std::error_code& error)
{
    fs::create_directories(to, error);
    if (error) return;
    // A folder is visited before its contents, so its counterpart is made before the files inside
    // it are placed.
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path place = to / fs::relative(it->path(), from);
        std::error_code step;
        if (it->is_directory(step))
            fs::create_directories(place, step);
        else if (link(it->path()))
            LinkMissing(it->path(), place, step);
        else
            CopyMissing(it->path(), place, step);
        if (step && !error) error = step;
    }
}

}

fs::path UserConfigFolder() { return HomeRelative("XDG_CONFIG_HOME", ".config"); }

fs::path UserDataFolder() { return HomeRelative("XDG_DATA_HOME", ".local/share"); }

std::error_code SeedProgramFolder(const fs::path& installed, const fs::path& user)
{
    std::error_code error;
    fs::create_directories(user, error);
    if (error) return error;
    for (auto it = fs::directory_iterator(installed, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        // Only the top level is walked: a folder other than these two becomes a single link, and
        // what is inside it is shared with the installation.
        const fs::path name = it->path().filename();
        std::error_code step;
        // Left out because SeedWindowsFolder makes its copy elsewhere.
        if (name == "windows") continue;
        // The rule links nothing, so libraries inside the data tree are copied as well.
        if (name == "data")
            SeedTree(
                it->path(), user / name, [](const fs::path&) { return false; }, step);
        else
            LinkMissing(it->path(), user / name, step);
        // What has been placed so far stays, and the next seeding passes over it.
        if (step) return step;
    }
    return error;
}

std::error_code SeedWindowsFolder(const fs::path& installed, const fs::path& user)
{
    // When the installed folder is missing the user's folder is still made, and the error is
    // answered.
    std::error_code error;
    SeedTree(installed, user, IsLibrary, error);
    return error;
}

// Creating a file takes both write and search permission on the folder. A missing folder answers
// false.
bool IsWritableFolder(const fs::path& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

}
