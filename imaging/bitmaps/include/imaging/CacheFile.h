#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

// An image of a pixel rectangle kept in a Windows bitmap file, 24-bit colour
// or 8-bit grey: rows go in and come out top-down, while the file holds them
// bottom-up, each image row at its own place whatever the strips it was
// written in.
class CCacheFile {
public:
    static constexpr std::string_view kWriteFailedText = "Can't write to the cache file";
    static constexpr std::string_view kWriteFailedCaption = "Lumo Copy";
    // Shows a failure (text, caption); the default is an exclamation box
    // without owner.
    using MessageBox = std::function<void(std::string_view text, std::string_view caption)>;
    static void ShowMessageBox(std::string_view text, std::string_view caption);

    // With a name, that file (created when missing, emptied when it exists);
    // without, a new "lm" file in the temporary folder. The headers are
    // written at once; when they cannot be, or the rectangle is larger than
    // a bitmap file can describe (no file is made then), `messageBox` says
    // so and every later operation fails.
    CCacheFile(int left, int top, int right, int bottom, const std::optional<std::filesystem::path>& name,
               bool deleteOnClose, bool colour, MessageBox messageBox = ShowMessageBox);
    ~CCacheFile();
    CCacheFile(const CCacheFile&) = delete;
    CCacheFile& operator=(const CCacheFile&) = delete;

    // The next whole rows of `buffer` (top-down): answers the bytes read.
    // Reading stops at the image's last row and at the first failed read.
    std::size_t Read(std::span<std::byte> buffer);
    // The next whole rows from `buffer` (top-down): true when every row was
    // written; false at the first that fails or lies below the image.
    bool Write(std::span<const std::byte> buffer);
    // Back to the first image row.
    void SeekToPixels();

    std::int64_t GetStride() const { return stride_; }
    std::int64_t GetPixelOffset() const { return colour_ ? 54 : 54 + 1024; }
    bool IsBottomUp() const { return bottomUp_; }
    const std::filesystem::path& GetFileName() const { return name_; }

private:
    bool WriteHeaders();
    std::int64_t RowOffset(std::int64_t row) const { return GetPixelOffset() + (height_ - 1 - row) * stride_; }

    int fd_ = -1;
    std::filesystem::path name_;
    bool deleteOnClose_;
    std::int64_t width_, height_;
    bool bottomUp_;
    bool colour_;
    std::int64_t stride_;
    // Bottom-up: the image row the next read or write begins at; otherwise
    // the byte position in the file.
    std::int64_t row_ = 0;
    std::int64_t position_;
};
