#pragma once

#include "StoreFileSystem.h"

// The disk, except that one chosen change fails: the `failAt`-th change (from
// 1) of the kinds selected answers `error`. A failing write first puts half
// of its bytes on the disk, as a disk that fills up does. Works as root,
// which no permission stops.
class FailingFileSystem : public StoreFileSystem {
public:
    enum Kinds : unsigned { Writes = 1, Renames = 2, Removals = 4, Folders = 8, All = 15 };

    FailingFileSystem(int failAt, std::error_code error, unsigned kinds = All)
        : failAt_(failAt), error_(error), kinds_(kinds)
    {
    }

    // The number of changes of the selected kinds asked for so far.
    int Count() const { return count_; }
    bool Failed() const { return failed_; }

    std::error_code CreateFolder(const std::filesystem::path& folder) override
    {
        if (auto error = Step(Folders)) return error;
        return disk_.CreateFolder(folder);
    }
    std::error_code WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) override
    {
        if (auto error = Step(Writes)) {
            disk_.WriteNewFile(file, bytes.first(bytes.size() / 2));
            return error;
        }
        return disk_.WriteNewFile(file, bytes);
    }
    std::error_code Append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) override
    {
        if (auto error = Step(Writes)) {
            disk_.Append(file, bytes.first(bytes.size() / 2));
            return error;
        }
        return disk_.Append(file, bytes);
    }
    std::error_code Truncate(const std::filesystem::path& file, std::uintmax_t size) override
    {
        return disk_.Truncate(file, size);
    }
    std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (auto error = Step(Renames)) return error;
        return disk_.Rename(from, to);
    }
    std::error_code RemoveFile(const std::filesystem::path& file) override
    {
        if (auto error = Step(Removals)) return error;
        return disk_.RemoveFile(file);
    }
    std::error_code RemoveFolder(const std::filesystem::path& folder) override
    {
        if (auto error = Step(Removals)) return error;
        return disk_.RemoveFolder(folder);
    }

    std::error_code SyncFolder(const std::filesystem::path& folder) override { return disk_.SyncFolder(folder); }

private:
    std::error_code Step(unsigned kind)
    {
        // Undoing after the failure must work, as it would on a real disk
        // that has room again for what it held before.
        if (failed_ || (kinds_ & kind) == 0) return {};
        if (++count_ != failAt_) return {};
        failed_ = true;
        return error_;
    }

    DiskFileSystem disk_;
    int failAt_;
    std::error_code error_;
    unsigned kinds_;
    int count_ = 0;
    bool failed_ = false;
};
