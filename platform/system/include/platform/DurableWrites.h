#pragma once
// Writes that reach the disk: every byte of a buffer, and a folder's renames
// and removals. Header-only, so that the readers' fuzz targets need no more
// sources.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace platform {

// Writes all of `bytes` to `fd`, going on after interrupted and short writes.
inline std::error_code WriteAll(int fd, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::error_code(errno, std::generic_category());
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

inline std::error_code WriteAll(int fd, std::string_view text) { return WriteAll(fd, std::as_bytes(std::span(text))); }

// fsync of a folder, so that the renames and removals in it are on the disk.
// A file system that cannot sync a folder (EINVAL) keeps them all the same.
inline std::error_code SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::error_code(errno, std::generic_category());
    std::error_code result;
    if (::fsync(fd) != 0 && errno != EINVAL) result = std::error_code(errno, std::generic_category());
    ::close(fd);
    return result;
}

}
