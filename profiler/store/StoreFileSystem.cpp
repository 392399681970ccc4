/*
 * Carries out the store's file steps with POSIX calls and answers with an error code instead of
 * throwing. Callers reach them through one active pointer, which starts at the disk and which a
 * scoped guard can swap and later restore. File bytes are synced before the file is closed, but
 * the names in a folder need a SyncFolder of their own.
 */
#include "StoreFileSystem.h"

#include "platform/DurableWrites.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Writes every byte and syncs, then closes; a failure of any is the answer.
std::error_code WriteAllAndClose(int fd, std::span<const std::uint8_t> bytes)
{
    std::error_code result = platform::WriteAll(fd, std::as_bytes(bytes));
    if (!result && ::fsync(fd) != 0) result = LastError();
    // close comes first in the test so that it runs after a failed write as well; the earlier
    // error is the one kept.
    if (::close(fd) != 0 && !result) result = LastError();
    return result;
}

StoreFileSystem*& ActivePointer()
{
    static DiskFileSystem disk;
    static StoreFileSystem* active = &disk;
    return active;
}

}

std::error_code DiskFileSystem::CreateFolder(const std::filesystem::path& folder)
{
    return ::mkdir(folder.c_str(), 0777) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFileSystem::WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    // O_EXCL makes an existing file an error, so nothing is overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    return WriteAllAndClose(fd, bytes);
}

std::error_code DiskFileSystem::Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    return WriteAllAndClose(fd, bytes);
}

std::error_code DiskFileSystem::Truncate(const std::filesystem::path& file, std::uintmax_t size)
{
    return ::truncate(file.c_str(), static_cast<off_t>(size)) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // An existing target file is replaced in one step.
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFileSystem::RemoveFile(const std::filesystem::path& file)
{
    return ::unlink(file.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFileSystem::RemoveFolder(const std::filesystem::path& folder)
{
    return ::rmdir(folder.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code DiskFileSystem::SyncFolder(const std::filesystem::path& folder) { return platform::SyncFolder(folder); }

StoreFileSystem& ActiveStoreFileSystem() { return *ActivePointer(); }

// Guards may nest and must end in reverse order; the file system passed in has to outlive its
// guard.
ScopedStoreFileSystemForTesting::ScopedStoreFileSystemForTesting(StoreFileSystem& fileSystem)
    : previous_(ActivePointer())
{
    ActivePointer() = &fileSystem;
}

ScopedStoreFileSystemForTesting::~ScopedStoreFileSystemForTesting() { ActivePointer() = previous_; }
