/*
 * Holds a scanned page in a temporary file and reads it back in strips for further copies. The
 * file object opens the stream and deletes the file at its end. The reader checks headers and
 * length in its constructor and records the outcome in status_; ReadStrip then hands out rows in
 * order, and once the status has left Good it gives no more.
 */
#include "CopyCacheFile.h"

#include <limits>

#include <algorithm>
#include <istream>
#include <system_error>

CopyCacheFile::CopyCacheFile(const std::filesystem::path& name) : name_(name)
{
    std::error_code error;
    // The path is made absolute at once, so that a later change of the current directory cannot
    // make the destructor delete another file.
    fullPath_ = std::filesystem::absolute(name, error);
    if (error) fullPath_ = name;
    stream_.open(fullPath_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
}

CopyCacheFile::~CopyCacheFile()
{
    // Closed before the removal, because Windows does not delete a file that is still open this
    // way.
    stream_.close();
    std::error_code error;
    std::filesystem::remove(fullPath_, error);
}

bool CopyCacheFile::FinishWriting()
{
    if (!stream_.is_open()) return false;
    stream_.flush();
    // An earlier failed write shows here as well, since the stream keeps its error bits until they
    // are cleared.
    return stream_.good();
}

inline namespace COPIVA_PIXEL_NS {

std::istream& ReadCacheStrip(std::istream& in, ScanStrip& strip, int maxRows)
{
    const std::streamsize stride = strip.Stride();
    const int rows = std::clamp(maxRows, 0, strip.GetRowCapacity());
    strip.SetFirstLine(0);
    strip.SetEndLine(0);
    // Also keeps the division by the stride below from dividing by 0.
    if (stride == 0 || rows == 0) return in;
    in.read(reinterpret_cast<char*>(strip.RowPtr(0)), stride * rows);
    // Only whole rows count: 2500 bytes at a stride of 1000 give 2 rows, and the half row after
    // them lies beyond the end line.
    strip.SetEndLine(static_cast<int>(in.gcount() / stride));
    return in;
}

std::istream& ReadCacheStrip(std::istream& in, ScanStrip& strip)
{
    return ReadCacheStrip(in, strip, strip.GetRowCapacity());
}

CopyCacheReader::CopyCacheReader(std::istream& in, int width, int height) : in_(in)
{
    // A stream that cannot seek is read from where it stands.
    in_.clear();
    in_.seekg(0);
    if (in_.fail()) in_.clear();
    std::array<std::uint8_t, BmpFileHeader::kSize> fileBytes {};
    std::array<std::uint8_t, kBmpInfoHeaderSize> infoBytes {};
    in_.read(reinterpret_cast<char*>(fileBytes.data()), fileBytes.size());
    in_.read(reinterpret_cast<char*>(infoBytes.data()), infoBytes.size());
    // One test serves both reads, as a failed first read makes the second fail too.
    if (!in_) {
        status_ = Status::BadHeader;
        return;
    }
    const BmpFileHeader file = ParseFileHeader(fileBytes);
    header_ = ParseInfoHeader(infoBytes);
    constexpr std::int64_t kHeaders = BmpFileHeader::kSize + kBmpInfoHeaderSize;
    // The size is worked out only for the scan's own image: a header of any
    // other size is refused before its product can overflow.
    const bool sameImage = width > 0 && height > 0 && header_.biWidth == width && header_.biHeight == height
        && BmpStride(header_) <= (std::numeric_limits<std::int64_t>::max() - kHeaders) / height;
    // 0 stands for a refused header and is not used further, because sameImage is part of matches.
    const std::int64_t pixelBytes = sameImage ? BmpStride(header_) * header_.biHeight : 0;
    const bool matches = sameImage && file.type == 0x4D42 && file.pixelOffset == kHeaders
        && header_.biSize == kBmpInfoHeaderSize && header_.biPlanes == 1 && header_.biBitCount == 24
        && header_.biCompression == 0 && file.fileSize == pixelBytes + kHeaders;
    if (!matches) {
        status_ = Status::BadHeader;
        return;
    }
    // The whole image must be there before the first row is printed.
    const std::istream::pos_type start = in_.tellg();
    // Without a position the length cannot be checked beforehand; missing rows then show in
    // ReadStrip.
    if (start == std::istream::pos_type(-1)) return;
    in_.seekg(0, std::ios::end);
    const std::istream::pos_type end = in_.tellg();
    in_.clear();
    // Back to just behind the headers, where the first ReadStrip expects row 0.
    in_.seekg(start);
    if (!in_)
        status_ = Status::ReadError;
    else if (end != std::istream::pos_type(-1) && std::int64_t(end) < kHeaders + pixelBytes)
        status_ = Status::Truncated;
}

std::unique_ptr<ScanStrip> CopyCacheReader::MakeStrip(int rows) const
{
    // A refused header describes no image to make room for.
    return std::make_unique<ScanStrip>(rows, IsGood() ? std::max(header_.biWidth, 0) : 0, IntPair(0, 0));
}

int CopyCacheReader::ReadStrip(ScanStrip& strip, int maxRows)
{
    strip.SetFirstLine(0);
    strip.SetEndLine(0);
    if (status_ != Status::Good || AtEnd()) return 0;
    // Another width could mean another stride, and the rows would then be read out of step.
    if (strip.GetWidth() != header_.biWidth) {
        status_ = Status::BadHeader;
        return 0;
    }
    // With 960 of 1000 rows read and room for 64, 40 are wanted.
    const int wanted = std::min({ std::max(maxRows, 0), strip.GetRowCapacity(), header_.biHeight - rowsRead_ });
    ReadCacheStrip(in_, strip, wanted);
    const int rows = strip.LineCount();
    rowsRead_ += rows;
    // A short read hands out nothing, not even its whole rows. The bad bit tells a stream error
    // from a file that simply ended.
    if (rows < wanted) {
        status_ = in_.bad() ? Status::ReadError : Status::Truncated;
        strip.SetEndLine(0);
        return 0;
    }
    return rows;
}

double CopyCacheReader::Progress() const { return header_.biHeight > 0 ? double(rowsRead_) / header_.biHeight : 0.0; }

BmpInfoHeader CopyCacheReader::StripHeader(int rows) const
{
    // Only the height changes; width, resolution and the other fields stay those of the whole
    // image.
    BmpInfoHeader strip = header_;
    strip.biHeight = rows;
    return strip;
}

}
