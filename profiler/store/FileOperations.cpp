/*
 * Carries out Windows-style file operations with POSIX calls and the standard library, turning
 * system errors into plain return values. Path arguments pass through the platform's resolver
 * before they reach the system. A search reads its whole folder in FindFirst and stores the
 * matches in the handle; FindNext only steps through that snapshot, so later changes in the folder
 * do not show. The two move options are process-wide atomics, independent of any search or move.
 */
#include "FileOperations.h"

#include "PathString.h"

#include "platform/WindowsPath.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::atomic<int> moveOption1 { 0 };
std::atomic<int> moveOption2 { 0 };

fs::path Resolve(std::string_view path) { return platform::ResolvePath(path); }

// The backslash is required: "C:\x" passes, "C:" and "C:/x" do not. Callers rely on the length
// check when they cut off 2 or 3 characters.
bool HasDriveRoot(std::string_view path) { return path.size() >= 3 && path[1] == ':' && path[2] == '\\'; }

}

// Reading the old value and storing the new one is a single atomic step, so two threads cannot
// both receive the same previous setting.
int SetMoveOption1(int value) { return moveOption1.exchange(value); }
int SetMoveOption2(int value) { return moveOption2.exchange(value); }
int GetMoveOption1() { return moveOption1.load(); }
int GetMoveOption2() { return moveOption2.load(); }

bool MoveFilePath(std::string_view source, std::string_view target)
{
    const fs::path from = Resolve(source), to = Resolve(target);
    // The kernel refuses to replace an existing target, with no window
    // between a test and the move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // An existing target ends here too. errno must be read before any other call can change it.
    if (errno != EXDEV) return false;
    // Another disk: a file is copied and then removed.
    std::error_code error;
    // The link itself is examined, not what it points to, so across disks neither links nor
    // folders are moved.
    if (!fs::is_regular_file(fs::symlink_status(from, error))) return false;
    // Without an overwrite option an existing target is an error, which keeps the no-replace rule
    // on this path as well.
    if (!fs::copy_file(from, to, fs::copy_options::none, error) || error) return false;
    // If the source cannot be removed, the copy is taken back, so that a failed move does not
    // leave two files.
    if (!fs::remove(from, error)) {
        fs::remove(to, error);
        return false;
    }
    return true;
}

bool MoveFilePathWith(std::string_view source, std::string_view target, int) { return MoveFilePath(source, target); }

bool IgnorePath(std::string_view) { return true; }
bool IgnorePathWith(std::string_view, int) { return true; }

bool GetCurrentDir(std::span<char> buffer, unsigned length, bool addSeparator)
{
    // Only the low 16 bits count: a length of 65536 becomes 0 and the call fails without touching
    // the buffer.
    const std::size_t room = std::min<std::size_t>(length & 0xFFFF, buffer.size());
    if (room > 0) buffer[0] = '\0';
    std::error_code error;
    const std::string current = fs::current_path(error).string();
    if (error) return false;
    char separator = '/';
    GetPathSeparator(separator);
    // The root folder already ends in a separator and must not get a second one.
    const bool append = addSeparator && (current.empty() || current.back() != separator);
    const std::size_t needed = current.size() + (append ? 1 : 0) + 1;
    if (needed > room) return false;
    std::memcpy(buffer.data(), current.data(), current.size());
    std::size_t at = current.size();
    if (append) buffer[at++] = separator;
    buffer[at] = '\0';
    return true;
}

bool SetCurrentDir(std::string_view path)
{
    std::error_code error;
    fs::current_path(Resolve(path), error);
    return !error;
}

std::uint32_t GetAttributes(std::string_view path)
{
    const fs::path resolved = Resolve(path);
    struct stat status { };
    if (::stat(resolved.c_str(), &status) != 0) return kInvalidAttributes;
    std::uint32_t attributes = 0;
    if (S_ISDIR(status.st_mode)) attributes |= kAttributeDirectory;
    // Only a permission refusal counts as read-only; other failures, such as a disk mounted
    // read-only, leave the flag clear.
    if (::access(resolved.c_str(), W_OK) != 0 && errno == EACCES) attributes |= kAttributeReadOnly;
    const std::string name = resolved.filename().string();
    if (!name.empty() && name.front() == '.' && name != "." && name != "..") attributes |= kAttributeHidden;
    // Normal stands alone and is never combined with another flag. A writable folder named
    // ".cache" gives 0x10 | 0x02 = 0x12.
    return attributes == 0 ? kAttributeNormal : attributes;
}

std::uint64_t GetDiskSpace(std::string_view path, std::uint64_t* total)
{
    if (total) *total = 0;
    const fs::path root = HasDriveRoot(path) ? Resolve(path.substr(0, 3)) : fs::path(".");
    struct statvfs disk { };
    if (::statvfs(root.c_str(), &disk) != 0) return 0;
    // Widened before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000, more than 32
    // bits hold.
    if (total) *total = std::uint64_t(disk.f_blocks) * disk.f_frsize;
    // Counts the blocks open to ordinary users, without those reserved for the superuser.
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

bool GetDrivePart(std::string_view path, std::string& drive)
{
    if (!HasDriveRoot(path)) return false;
    drive = std::string(path.substr(0, 2));
    return true;
}

namespace {

// "*.*" is every name, as the platform reads it; otherwise the shell's rules
// without regard to letter case.
bool Matches(const std::string& mask, const std::string& name)
{
    // Must come before fnmatch, which would demand a dot for "*.*" and so miss "README". It also
    // lets these two masks find names with a leading dot, which "*.dat" does not.
    if (mask == "*.*" || mask == "*") return true;
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

}

bool FindFirst(FindHandlePtr& handle, std::string_view pattern, FindData& data)
{
    handle.reset();
    // "C:\data\*.dat" splits into folder "C:\data\" and mask "*.dat". A pattern that ends in a
    // separator has no mask and fails.
    const std::size_t cut = pattern.find_last_of("/\\");
    const std::string mask(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
    const std::string_view folderText
        = cut == std::string_view::npos ? std::string_view(".") : pattern.substr(0, cut + 1);
    if (mask.empty()) return false;
    const fs::path folder = Resolve(folderText);
    std::error_code error;
    auto found = std::make_unique<FindHandle>();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!Matches(mask, name)) continue;
        FindData entry;
        entry.name = name;
        entry.attributes = GetAttributes((folder / name).string());
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) entry.size = it->file_size(sizeError);
        found->entries.push_back(std::move(entry));
    }
    // A read error part way through discards the entries gathered so far, so no incomplete listing
    // is handed out.
    if (error || found->entries.empty()) return false;
    // Directory order is unspecified; sorting by byte value makes the sequence repeatable, with
    // capitals before small letters.
    std::sort(found->entries.begin(), found->entries.end(),
              [](const FindData& a, const FindData& b) { return a.name < b.name; });
    data = found->entries[found->next++];
    handle = std::move(found);
    return true;
}

bool FindNext(FindHandlePtr& handle, FindData& data)
{
    // At the end `data` keeps its last entry and the handle stays set until FindEnd or another
    // FindFirst.
    if (!handle || handle->next >= handle->entries.size()) return false;
    data = handle->entries[handle->next++];
    return true;
}

bool FindEnd(FindHandlePtr& handle)
{
    handle.reset();
    return true;
}

bool IsFindHandle(const FindHandlePtr& handle) { return handle != nullptr; }

void SetWindowTextCompact(QWidget& window, std::string_view path)
{
    const QFontMetrics metrics(window.font());
    const auto width = [&](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
    };
    char separator = '/';
    GetPathSeparator(separator);
    // The width is measured once, so the window needs its final size and font before this call; a
    // later resize does not shorten the text again.
    const std::string shortened = CompactPath(path, window.contentsRect().width(), width, separator);
    const QString text = QString::fromStdString(shortened);
    if (auto* label = qobject_cast<QLabel*>(&window))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(&window))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(&window))
        edit->setText(text);
    else
        window.setWindowTitle(text);
}
