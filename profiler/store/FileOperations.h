#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Thin file-system operations of the profile builder, each answering true on
// success. Paths may be written Windows-style ("C:\data\x.dat"); they are
// resolved as the rest of the program resolves them.

// The two option values of the move operations, shared by the whole
// program: each setter answers the previous value.
int SetMoveOption1(int value);
int SetMoveOption2(int value);
int GetMoveOption1();
int GetMoveOption2();

// Moves a file or folder; fails when the target exists (a move never
// replaces). The option is accepted and not used.
bool MoveFilePath(std::string_view source, std::string_view target);
bool MoveFilePathWith(std::string_view source, std::string_view target, int option);

// Nothing happens; both answer true.
bool IgnorePath(std::string_view path);
bool IgnorePathWith(std::string_view path, int option);

// The current folder, zero-terminated, in the first `length` characters of
// `buffer` (length taken as a 16-bit value, and never beyond the buffer);
// with `addSeparator` a separator is appended. Fails, leaving the buffer
// empty, when the folder and its terminator (and separator) do not fit.
bool GetCurrentDir(std::span<char> buffer, unsigned length, bool addSeparator);
bool SetCurrentDir(std::string_view path);

// The attributes of a file, as the platform names them; kInvalidAttributes
// when there is nothing at the path.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;
std::uint32_t GetAttributes(std::string_view path);

// Free bytes on the disk of `path` ("X:\..." names its root; any other path
// means the current folder's disk), and the disk's size in `total` when
// given; 0 for both when the disk cannot be asked. Sizes are whole: no disk
// is reported as smaller than it is.
std::uint64_t GetDiskSpace(std::string_view path, std::uint64_t* total = nullptr);

// "X:" of a path "X:\...": true; false for any other path.
bool GetDrivePart(std::string_view path, std::string& drive);

// One entry found by FindFirst or FindNext.
struct FindData {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
};

// A search of one folder for the names that match a pattern ("folder\*.dat";
// "*" and "?" as wildcards, letter case ignored, "*.*" every name).
class FindHandle {
public:
    std::vector<FindData> entries;
    std::size_t next = 0;
};
using FindHandlePtr = std::unique_ptr<FindHandle>;
// Starts the search and gives its first entry; fails, leaving no handle,
// when the folder cannot be read or nothing matches.
bool FindFirst(FindHandlePtr& handle, std::string_view pattern, FindData& data);
// The next entry; false when none is left or there is no search.
bool FindNext(FindHandlePtr& handle, FindData& data);
// Ends the search: the handle becomes null. Answers true.
bool FindEnd(FindHandlePtr& handle);
bool IsFindHandle(const FindHandlePtr& handle);

// The window's text becomes `path` shortened to the window's width, as the
// window's font measures it (CompactPath). Labels, buttons and line edits
// show it; any other window takes it as its title.
void SetWindowTextCompact(QWidget& window, std::string_view path);
