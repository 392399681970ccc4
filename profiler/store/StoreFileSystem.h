#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

// The changes the store makes to the data tree, each answering the reason it
// failed (an empty code on success). Reads go to the disk directly; every
// change goes through here so that a test can make any one of them fail.
class StoreFileSystem {
public:
    virtual ~StoreFileSystem() = default;

    // One folder level; its parent must exist.
    virtual std::error_code CreateFolder(const std::filesystem::path& folder) = 0;
    // A new file holding `bytes`, written and closed; fails when the name is
    // taken.
    virtual std::error_code WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) = 0;
    // `bytes` added at the end of a file, which is created when missing.
    virtual std::error_code Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) = 0;
    virtual std::error_code Truncate(const std::filesystem::path& file, std::uintmax_t size) = 0;
    // Replaces `to` when it exists.
    virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::error_code RemoveFile(const std::filesystem::path& file) = 0;
    // An empty folder only.
    virtual std::error_code RemoveFolder(const std::filesystem::path& folder) = 0;
    // The renames and removals in `folder` made durable.
    virtual std::error_code SyncFolder(const std::filesystem::path& folder) = 0;
};

// The file system of this machine, through checked POSIX calls.
class DiskFileSystem : public StoreFileSystem {
public:
    std::error_code CreateFolder(const std::filesystem::path& folder) override;
    std::error_code WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) override;
    std::error_code Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) override;
    std::error_code Truncate(const std::filesystem::path& file, std::uintmax_t size) override;
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::error_code RemoveFile(const std::filesystem::path& file) override;
    std::error_code RemoveFolder(const std::filesystem::path& folder) override;
    std::error_code SyncFolder(const std::filesystem::path& folder) override;
};

// The file system the store uses: the disk, unless a test put its own in.
StoreFileSystem& ActiveStoreFileSystem();

class ScopedStoreFileSystemForTesting {
public:
    explicit ScopedStoreFileSystemForTesting(StoreFileSystem& fileSystem);
    ~ScopedStoreFileSystemForTesting();
    ScopedStoreFileSystemForTesting(const ScopedStoreFileSystemForTesting&) = delete;
    ScopedStoreFileSystemForTesting& operator=(const ScopedStoreFileSystemForTesting&) = delete;

private:
    StoreFileSystem* previous_;
};
