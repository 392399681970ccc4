#pragma once

#include "BmpHeaders.h"

#include "imaging/ScanStrip.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <iosfwd>
#include <memory>

// The temporary file that holds the scanned page for the second and further
// copies: a 24-bit Windows bitmap written by a BmpStreamSink (top row first).
// It exists from construction (the caller made the empty file with
// GetTempFileName) to destruction, which deletes it.
class CopyCacheFile {
public:
    explicit CopyCacheFile(const std::filesystem::path& name);
    ~CopyCacheFile();
    CopyCacheFile(const CopyCacheFile&) = delete;
    CopyCacheFile& operator=(const CopyCacheFile&) = delete;

    std::iostream& GetStream() { return stream_; }
    bool IsOpen() const { return stream_.is_open(); }
    const std::filesystem::path& GetName() const { return name_; }
    const std::filesystem::path& GetFullPath() const { return fullPath_; }

    // Ends the writing of the first copy: false when any byte did not reach
    // the file (a full disk, a file that never opened). Buffered bytes are
    // written here, so a failure may show only now.
    bool FinishWriting();

private:
    std::filesystem::path name_;
    std::filesystem::path fullPath_;
    std::fstream stream_;
};

inline namespace COPIVA_PIXEL_NS {

// Reads up to `maxRows` (at most the strip's capacity) whole rows of the
// strip's stride into the strip from its row 0: the strip's first line is 0
// and its end line the number of whole rows read.
std::istream& ReadCacheStrip(std::istream& in, ScanStrip& strip, int maxRows);
std::istream& ReadCacheStrip(std::istream& in, ScanStrip& strip);

// One pass over the cache for one further copy. The headers are checked
// against the scan that wrote them and the stream's length against the
// headers before any row is handed out, so a bad cache prints nothing.
class CopyCacheReader {
public:
    enum class Status {
        Good,
        BadHeader, // not the bitmap of this scan (or the first copy wrote none)
        Truncated, // fewer rows in the file than its header claims
        ReadError, // the stream failed while reading
    };

    // From the stream's start; width and height of the scanned image.
    CopyCacheReader(std::istream& in, int width, int height);

    Status GetStatus() const { return status_; }
    bool IsGood() const { return status_ == Status::Good; }
    const BmpInfoHeader& GetHeader() const { return header_; }

    // A strip able to hold `rows` rows of the cached image.
    std::unique_ptr<ScanStrip> MakeStrip(int rows) const;
    // The next rows, at most `maxRows` and the strip's capacity and never
    // past the image: answers their number, 0 when the image is done or the
    // stream failed (then the status says which).
    int ReadStrip(ScanStrip& strip, int maxRows = std::numeric_limits<int>::max());

    bool AtEnd() const { return rowsRead_ >= header_.biHeight; }
    int RowsRead() const { return rowsRead_; }
    // Rows read over the image's height.
    double Progress() const;
    // The header that describes `rows` rows of the image as one bitmap.
    BmpInfoHeader StripHeader(int rows) const;

private:
    std::istream& in_;
    BmpInfoHeader header_;
    Status status_ = Status::Good;
    int rowsRead_ = 0;
};

}
