/*
 * Keeps a rectangle of pixels in an uncompressed bitmap file that is written and read back strip
 * by strip. The constructor checks the size, opens the file and writes the headers; Write and Read
 * then share one cursor, a row number for bottom-up files and a byte position otherwise.
 * SeekToPixels has to rewind that cursor between writing rows and reading them back. Callers pass
 * rows top row first, and RowOffset finds the place of each in the file.
 */
#include "imaging/CacheFile.h"

#include "platform/ByteStream.h"
#include "platform/RunOnUi.h"
#include "platform/TempFile.h"

#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// pwrite may store fewer bytes than asked, so the loop goes on with the rest. On failure the bytes
// stored so far stay in the file.
bool WriteAll(int fd, std::span<const std::byte> bytes, std::int64_t offset)
{
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(std::size_t(written));
        offset += written;
    }
    return true;
}

// Reaching the end of the file before the buffer is full counts as failure, and the front of the
// buffer may already be overwritten.
bool ReadAll(int fd, std::span<std::byte> bytes, std::int64_t offset)
{
    while (!bytes.empty()) {
        ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes = bytes.subspan(std::size_t(got));
        offset += got;
    }
    return true;
}

// A bitmap file holds its size in 32 bits and its width and height as
// signed 32-bit values: a rectangle beyond them cannot be a cache file.
bool FitsBitmapFile(std::int64_t width, std::int64_t height, std::int64_t stride, std::int64_t pixelOffset)
{
    constexpr std::int64_t kMaxFileSize = 0xFFFFFFFFll;
    constexpr std::int64_t kMaxSide = 0x7FFFFFFFll;
    const std::int64_t rows = height < 0 ? -height : height;
    if (width > kMaxSide || rows > kMaxSide) return false;
    // Dividing avoids a product that could overflow: a colour image 40000 wide has a stride of
    // 120000, which leaves room for 35791 rows, so 40000 rows are refused.
    return stride == 0 || rows <= (kMaxFileSize - pixelOffset) / stride;
}

}

void CCacheFile::ShowMessageBox(std::string_view text, std::string_view caption)
{
    // The lambda copies the views and not their characters, so the text must live until the box
    // has been shown.
    platform::runOnUi([text, caption] {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(caption.data(), qsizetype(caption.size())),
                        QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Ok);
        box.exec();
    });
}

// The height keeps its sign while the width is clamped to zero. The stride rounds up to a multiple
// of four: 101 colour pixels take 303 bytes, stored as 304. The derived members read width_,
// height_ and colour_, which must therefore be declared before them.
CCacheFile::CCacheFile(int left, int top, int right, int bottom, const std::optional<std::filesystem::path>& name,
                       bool deleteOnClose, bool colour, MessageBox messageBox)
    : deleteOnClose_(deleteOnClose), width_(std::max<std::int64_t>(0, std::int64_t(right) - left)),
      height_(std::int64_t(bottom) - top), bottomUp_(height_ >= 1), colour_(colour),
      stride_((width_ * (colour ? 3 : 1) + 3) & ~std::int64_t(3)), position_(GetPixelOffset())
{
    if (!FitsBitmapFile(width_, height_, stride_, GetPixelOffset())) {
        // Nothing is created; every operation fails as with a file that
        // could not be written.
        if (messageBox) messageBox(kWriteFailedText, kWriteFailedCaption);
        return;
    }
    if (name) {
        name_ = *name;
        // Truncating keeps bytes of a longer earlier file from remaining after the new rows.
        fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (auto temp = platform::CreateTempFile("lm")) {
        name_ = *temp;
        fd_ = ::open(name_.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    }
    if (!WriteHeaders() && messageBox) messageBox(kWriteFailedText, kWriteFailedCaption);
}

CCacheFile::~CCacheFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (deleteOnClose_ && !name_.empty()) {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(name_, ignored);
    }
}

bool CCacheFile::WriteHeaders()
{
    if (fd_ < 0) return false;
    const std::int64_t rows = height_ < 0 ? -height_ : height_;
    platform::ByteWriter out;
    out.Text("BM");
    // The size covers the rows before they are written: 10 rows of 304 bytes and 54 bytes of
    // headers give 3094.
    out.U32(std::uint32_t(rows * stride_ + GetPixelOffset()));
    out.U16(0);
    out.U16(0);
    out.U32(std::uint32_t(GetPixelOffset()));
    out.U32(40);
    out.I32(std::int32_t(width_));
    out.I32(std::int32_t(height_));
    out.U16(1);
    out.U16(colour_ ? 24 : 8);
    out.Zeros(6 * 4);
    if (!colour_)
        for (int i = 0; i < 256; ++i) out.U32(std::uint32_t(i) * 0x01010101u);
    return WriteAll(fd_, out.Data(), 0);
}

void CCacheFile::SeekToPixels()
{
    row_ = 0;
    position_ = GetPixelOffset();
}

std::size_t CCacheFile::Read(std::span<std::byte> buffer)
{
    if (fd_ < 0) return 0;
    if (!bottomUp_) {
        std::size_t done = 0;
        while (done < buffer.size()) {
            ssize_t got = ::pread(fd_, buffer.data() + done, buffer.size() - done, position_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += std::size_t(got);
            position_ += got;
        }
        return done;
    }
    // Whole rows are transferred; a buffer of 77 bytes with a stride of 24 receives 3 rows and its
    // last 5 bytes stay as they were.
    const std::size_t rows = stride_ > 0 ? buffer.size() / std::size_t(stride_) : 0;
    std::size_t done = 0;
    for (std::size_t r = 0; r < rows && row_ < height_; ++r) {
        if (!ReadAll(fd_, buffer.subspan(r * stride_, std::size_t(stride_)), RowOffset(row_))) break;
        ++row_;
        done += std::size_t(stride_);
    }
    return done;
}

bool CCacheFile::Write(std::span<const std::byte> buffer)
{
    if (fd_ < 0) return false;
    if (!bottomUp_) {
        if (!WriteAll(fd_, buffer, position_)) return false;
        position_ += std::int64_t(buffer.size());
        return true;
    }
    const std::size_t rows = stride_ > 0 ? buffer.size() / std::size_t(stride_) : 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // Writing past the last row fails, but the rows stored earlier in the same call remain and
        // the cursor stays after them.
        if (row_ >= height_ || !WriteAll(fd_, buffer.subspan(r * stride_, std::size_t(stride_)), RowOffset(row_)))
            return false;
        ++row_;
    }
    return true;
}
