/*
 * Runs a scan through the driver library's exported functions and hands the image over in strips.
 * Construction binds the entry points and checks that the scanner is ready; the setters then pass
 * values on or keep them for later. StartScan resets the device, sends the kept choices again,
 * learns the image size from the driver and prepares the strip. ReadStrip refills that same strip
 * until it answers true, with linesDone_ and totalLines_ carrying the position between calls.
 * AbortScan uses ReadStrip too, to empty the driver after a stop.
 */
#include "scanner/DriverScanner.h"

#include "imaging/WholeTruncation.h"
#include "platform/OsVersion.h"
#include "platform/Sleep.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"
#include "scanner/ScannerIdentification.h"
#include "scanner/ScannerModelTable.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

inline namespace COPIVA_PIXEL_NS {
namespace {

// The function type is deduced from the slot, so each name must be paired with the slot of its own
// signature.
template <typename Function> void Bind(const ScannerLibrary& library, Function*& slot, const char* name)
{
    slot = library.Entry<Function>(name);
    if (slot == nullptr) throw ScannerException("Can't open the scanner");
}

// Inches to 1/100 inch, truncated toward zero; an edge the scan area cut to
// hundredths keeps its hundredths.
std::int32_t Hundredths(double inches)
{
    // Within what the driver's 32-bit field holds; not a number is nothing.
    const double hundredths = TruncateKeepingWhole(inches * 100.0);
    // Comparisons with a NaN are false, so the negated test sends NaN to 0 together with zero and
    // negative values.
    if (!(hundredths > 0.0)) return 0;
    return hundredths >= double(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
                                                                          : static_cast<std::int32_t>(hundredths);
}

}

DriverScanner::DriverScanner() : DriverScanner(ScannerLibrary::Open()) { }

// If this throws, ~DriverScanner does not run, but the library_ member is still destroyed, which
// closes the scanner and frees the library.
DriverScanner::DriverScanner(std::unique_ptr<ScannerLibrary> library) : library_(std::move(library))
{
    BindEntries();
    if (entries_.getScannerStatus() != 1) throw ScannerException("scanner is not ready");
}

// The library goes last: once it is freed, the pointers in entries_ lead nowhere.
DriverScanner::~DriverScanner()
{
    if (progress_) progress_->ScannerClosed();
    DeleteStrip();
    grey_.Reset();
    library_.reset();
}

// All of these are required, so later calls need no null checks. PMAbortScan is not among them;
// AbortScan looks it up when needed, and a library without it can still scan.
void DriverScanner::BindEntries()
{
    if (!library_) throw ScannerException("Can't open the scanner");
    const ScannerLibrary& lib = *library_;
    Bind(lib, entries_.read, "PMRead");
    Bind(lib, entries_.write, "PMWrite");
    Bind(lib, entries_.getScannerStatus, "PMGetScannerStatus");
    Bind(lib, entries_.getRom, "PMGetRom");
    Bind(lib, entries_.getResolution, "PMGetResolution");
    Bind(lib, entries_.setResolution, "PMSetResolution");
    Bind(lib, entries_.setMagnification, "PMSetMagnification");
    Bind(lib, entries_.getMaxScan, "PMGetMaxScan");
    Bind(lib, entries_.setImageSize, "PMSetImageSize");
    Bind(lib, entries_.setScanSpeed, "PMSetScanSpeed");
    Bind(lib, entries_.setScanMode, "PMSetScanMode");
    Bind(lib, entries_.getZoomRange, "PMGetZoomRange");
    Bind(lib, entries_.setPixelType, "PMSetPixelType");
    Bind(lib, entries_.setGammaTable, "PMSetGammaTable");
    Bind(lib, entries_.setColorCoeff, "PMSetColorCoeff");
    Bind(lib, entries_.setHalftone, "PMSetHalftone");
    Bind(lib, entries_.setGamma, "PMSetGamma");
    Bind(lib, entries_.setBrightness, "PMSetBrightness");
    Bind(lib, entries_.setColorCorrect, "PMSetColorCorrect");
    Bind(lib, entries_.setSharpness, "PMSetSharpness");
    Bind(lib, entries_.setScanPass, "PMSetScanPass");
    Bind(lib, entries_.setTET, "PMSetTET");
    Bind(lib, entries_.setAAS, "PMSetAAS");
    Bind(lib, entries_.initAcquire, "PMInitAcquire");
    Bind(lib, entries_.acquireImage, "PMAcquireImage");
}

void DriverScanner::SendCommand(std::uint8_t letter)
{
    const std::uint8_t command[2] = { scannerdriver::kEscape, letter };
    if (entries_.write(command, 2) == 0) throw ScannerException("Can't send command to the scanner");
}

// Waits 100 ms for the device before reading one byte. A byte other than the acknowledgement gives
// false; only a failed read throws. Reset does not look at the answer.
bool DriverScanner::ReadAck()
{
    platform::Sleep(100);
    std::uint8_t ack = 0;
    if (entries_.read(&ack, 1) == 0) throw ScannerException("Can't read ACK from the scanner");
    return ack == scannerdriver::kAck;
}

// Accepts a reply only when it starts with STX and its status byte has no error bit. The length of
// the data that follows is in bytes 2 and 3.
std::array<std::uint8_t, scannerdriver::kReplyHeaderBytes> DriverScanner::ReadReplyHeader()
{
    std::array<std::uint8_t, scannerdriver::kReplyHeaderBytes> header {};
    if (entries_.read(header.data(), static_cast<std::int32_t>(header.size())) == 0 || header[0] != scannerdriver::kStx
        || (header[1] & scannerdriver::kStatusError) != 0)
        throw ScannerException("Can't read from the scanner");
    return header;
}

std::string DriverScanner::GetName()
{
    SendCommand(scannerdriver::kCommandIdentity);
    const auto header = ReadReplyHeader();
    // Low byte first: 0x10 and 0x01 give 0x0110 = 272. Two bytes limit the buffer to 65535, and a
    // length of 0 skips the read.
    const int count = header[2] | (header[3] << 8);
    std::vector<std::uint8_t> info(static_cast<std::size_t>(count));
    if (count > 0 && entries_.read(info.data(), count) == 0) throw ScannerException("Can't query the scanner");
    std::string name = BidiChannel::LookupScannerName(header, info);
    if (name == kUnknownScanner) std::cerr << "info data length of unknown scanner: " << count << '\n';
    return name;
}

// A failed query gives an empty text, not an exception. The last byte is overwritten so that the
// text ends even if the driver fills the whole array.
std::string DriverScanner::GetRomVersion()
{
    char text[scannerdriver::kRomTextBytes] = {};
    if (entries_.getRom(text) == 0) return {};
    text[sizeof text - 1] = '\0';
    return text;
}

// Appends to the list without clearing it, and leaves it as it was when the driver's table is
// unusable. One driver value serves both directions.
void DriverScanner::GetResolutions(std::vector<IntPair>& resolutions)
{
    const std::uint16_t* table = nullptr;
    const std::int32_t count = entries_.getResolution(&table);
    // The count is the driver's word for the table's length; a count beyond
    // any scanner's list is nonsense, not a longer list.
    if (table == nullptr || count < 0 || count > kMaxResolutions) return;
    for (std::int32_t i = 0; i < count; ++i) resolutions.emplace_back(table[i], table[i]);
}

// The driver gets only the second value; the pair is kept for the strip, its position and the size
// check in StartScan.
void DriverScanner::SetResolution(const IntPair& resolution)
{
    entries_.setResolution(resolution.Second());
    resolution_ = resolution;
}

void DriverScanner::SetMagnification(double percent)
{
    // The fraction is dropped, so 99.9 is sent as 99. The kept value also raises the limit in
    // CheckImageSize.
    magnification_ = static_cast<int>(percent);
    entries_.setMagnification(magnification_);
}

// Puts the device and the driver's settings back to defaults, including normal scan mode and
// colour. Choices such as draft or grey must therefore be applied after this call, as StartScan
// does.
void DriverScanner::Reset()
{
    SendCommand(scannerdriver::kCommandReset);
    ReadAck();
    entries_.setGamma(100);
    entries_.setBrightness(0);
    entries_.setColorCorrect(0);
    entries_.setScanMode(1);
    entries_.setSharpness(0);
    entries_.setScanPass(0);
    entries_.setTET(0);
    entries_.setAAS(0);
    entries_.setHalftone(0);
    entries_.setPixelType(scannerdriver::kPixelColour);
}

// The driver answers in 1/100 inch: 850 becomes 8.5. If it writes nothing the bed is 0 by 0, and
// CheckImageSize then refuses every size above zero.
ScanRect DriverScanner::GetMaxScanArea()
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    entries_.getMaxScan(0, &width, &height);
    return ScanRect(0.0, 0.0, width / 100.0, height / 100.0);
}

// The driver takes width and height first, then left and top. The untruncated inches are kept for
// the strip's pixel position.
void DriverScanner::SetScanArea(const ScanRect& area)
{
    entries_.setImageSize(Hundredths(area.Width()), Hundredths(area.Height()), Hundredths(area.Left()),
                          Hundredths(area.Top()));
    left_ = area.Left();
    top_ = area.Top();
}

void DriverScanner::SetDraftMode(bool draft)
{
    draft_ = draft;
    ApplyDraftMode();
}

// Speed and mode change together: draft is speed 1 with mode 0, normal is speed 0 with mode 1. It
// is kept apart from SetDraftMode so that StartScan can repeat it after the reset.
void DriverScanner::ApplyDraftMode()
{
    entries_.setScanSpeed(draft_ ? 1 : 0);
    entries_.setScanMode(draft_ ? 0 : 1);
}

void DriverScanner::GetZoomRange(double* minimum, double* maximum, double* step)
{
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    entries_.getZoomRange(&a, &b, &c);
    *minimum = a;
    *maximum = b;
    *step = c;
}

// Only notes the choice; the driver hears of it at the next StartScan.
void DriverScanner::SetGray(bool gray) { pixelType_ = gray ? scannerdriver::kPixelGrey : scannerdriver::kPixelColour; }

bool DriverScanner::IsGray() { return pixelType_ == scannerdriver::kPixelGrey; }

void DriverScanner::CheckImageSize(std::int32_t width, std::int32_t height)
{
    // The driver's sizes size every buffer: they must fit the bed at the scan
    // resolution (enlarged by the magnification, when one is set).
    int dpi = resolution_.Second();
    // Without a chosen resolution the largest listed one sets the limit. If none is listed either,
    // no positive size passes.
    if (dpi <= 0) {
        std::vector<IntPair> listed;
        GetResolutions(listed);
        for (const auto& r : listed) dpi = std::max(dpi, r.Second());
    }
    const ScanRect bed = GetMaxScanArea();
    // An 8.5 inch bed at 300 dpi allows 2550 pixels, and 5100 at 200 percent. Reductions count as
    // 100 percent, so they never lower the limit.
    const double scale = dpi * std::max(100, magnification_) / 100.0;
    const double maxWidth = std::ceil(bed.Width() * scale);
    const double maxHeight = std::ceil(bed.Height() * scale);
    if (width < 0 || height < 0 || width > maxWidth || height > maxHeight)
        throw ScannerException("Can't initialize the scanner for reading image");
}

// The order matters: reset, then the kept choices, then the acquisition, whose record gives the
// size for strip and buffers. The returned strip is refilled by each ReadStrip, so its rows must
// be used before the next call.
ScanStrip* DriverScanner::StartScan()
{
    if (progress_) progress_->ScanStarted();
    Reset();
    // The reset puts the scan mode back to normal: the draft choice holds.
    ApplyDraftMode();
    entries_.setPixelType(pixelType_);
    entries_.setHalftone(0);

    // Every value maps to itself, so the table leaves the tones unchanged.
    std::uint8_t identity[scannerdriver::kGammaTableBytes];
    for (int i = 0; i < scannerdriver::kGammaTableBytes; ++i) identity[i] = static_cast<std::uint8_t>(i);
    entries_.setGammaTable(identity, identity, identity);
    // Three equal weights on the diagonal and zeros elsewhere: no channel takes anything from
    // another.
    const std::int8_t matrix[scannerdriver::kColourCoefficientBytes] = { 32, 0, 0, 0, 32, 0, 0, 0, 32 };
    entries_.setColorCoeff(matrix);

    scannerdriver::AcquisitionRecord record;
    entries_.initAcquire(1, 0, &record);
    if (record.status != 1) throw ScannerException("Can't initialize the scanner for reading image");
    // Must come before the strip and grey buffer are made, since both are sized from this record.
    CheckImageSize(record.width, record.height);

    // A buffer left from an earlier grey scan would send a colour scan down the grey path in
    // ReadStrip.
    grey_.Reset();
    NewStrip(kStripLines, record.width, resolution_);
    linesDone_ = 0;
    totalLines_ = record.height;
    SetStripEndLine(0);
    SetStripFirstLine(0);
    // 0.29 inch at 100 dpi multiplies to just under 29 in floating point; the helper keeps it at
    // 29 where a plain cast would give 28.
    const int x = static_cast<int>(TruncateKeepingWhole(resolution_.Second() * left_));
    const int y = static_cast<int>(TruncateKeepingWhole(resolution_.First() * top_));
    SetStripArea(IntRect(x, y, x + record.width, y + totalLines_));
    if (IsGray()) grey_.Reset(std::make_unique<GreyLineBuffer>(kStripLines, record.width));
    return Strip();
}

// Returns the lines stored, which is fewer than asked only when the driver reports the end. If 40
// of 100 lines arrive, the next call asks for 60 and writes them from row 40 on.
int DriverScanner::ReadLines(std::byte* firstRow, std::size_t stride, int lines, bool& lastLines)
{
    // Win32s reads one line per call; elsewhere one call may bring them all,
    // but a driver may deliver fewer: ask again for the rest.
    const bool lineByLine = platform::GetVersionPlatformId() == platform::PlatformWin32s;
    int got = 0;
    lastLines = false;
    while (got < lines && !lastLines) {
        const int ask = lineByLine ? 1 : lines - got;
        const std::size_t bytes = stride * static_cast<std::size_t>(ask);
        // The driver takes the buffer size as 32 bits; a larger value would wrap in the cast and
        // announce a smaller buffer.
        if (bytes > std::numeric_limits<std::uint32_t>::max()) throw ScannerException("error in scanning image");
        scannerdriver::AcquisitionRecord record;
        entries_.acquireImage(reinterpret_cast<std::uint8_t*>(firstRow + stride * static_cast<std::size_t>(got)),
                              static_cast<std::uint32_t>(bytes), &record);
        // A count above the request would move the next write position past the rows the caller
        // provided.
        if (record.status != 1 || record.linesDelivered < 0 || record.linesDelivered > ask)
            throw ScannerException("error in scanning image");
        lastLines = record.lastLines != 0;
        // Nothing delivered and not the end: the driver is stuck.
        if (record.linesDelivered == 0 && !lastLines) throw ScannerException("error in scanning image");
        got += record.linesDelivered;
    }
    return got;
}

// Answers true when the scan is complete. The strip then covers image lines linesDone_ up to, but
// not including, linesDone_ + got.
bool DriverScanner::ReadStrip()
{
    ScanStrip* strip = Strip();
    if (strip == nullptr) throw ScannerException("error in scanning image");
    const int wanted = std::min(totalLines_ - linesDone_, kStripLines);
    if (progress_) {
        const unsigned height = static_cast<unsigned>(strip->GetArea().Height());
        // Counts the lines finished before this strip: 125 of 250 report 50. A strip area of
        // height 0 reports 0 and avoids the division.
        progress_->StripStarted(height == 0 ? 0 : static_cast<int>(static_cast<unsigned>(linesDone_) * 100u / height));
    }
    if (wanted <= 0) {
        // Every line is in: nothing more is asked of the driver.
        SetStripFirstLine(linesDone_);
        SetStripEndLine(linesDone_);
        return true;
    }

    bool lastLines = false;
    int got = 0;
    // The scan's kind was fixed when it started: a grey scan has its buffer.
    if (GreyLineBuffer* buffer = grey_.Get()) {
        GreyLineBuffer& grey = *buffer;
        // Grey lines have one byte per pixel and cannot go straight into the strip, so they land
        // in the side buffer and each byte is tripled.
        got = ReadLines(grey.Bits(), grey.Stride(), wanted, lastLines);
        for (int y = 0; y < got; ++y) {
            const unsigned char* in = grey.RowPtr(static_cast<std::size_t>(y));
            RgbPixel* out = strip->RowPtr(y);
            for (int x = 0; x < strip->GetWidth(); ++x) out[x] = RgbPixel(in[x], in[x], in[x]);
        }
    } else {
        // Colour lines have the strip's own layout apart from channel order, so the driver writes
        // straight into its raster.
        got = ReadLines(strip->GetRaster().Bits(), strip->Stride(), wanted, lastLines);
#if !COPIVA_PIXELS_ARE_RGB
        // The driver delivers red, green, blue; the copier's pixels hold blue first.
        for (int y = 0; y < got; ++y) {
            RgbPixel* row = strip->RowPtr(y);
            for (int x = 0; x < strip->GetWidth(); ++x) std::swap(row[x].bytes[0], row[x].bytes[2]);
        }
#endif
    }
    SetStripFirstLine(linesDone_);
    SetStripEndLine(linesDone_ + got);
    linesDone_ += got;
    // Either sign ends the scan: the driver's flag may come before the announced height is
    // reached, or the count may be full without the flag.
    return lastLines || linesDone_ >= totalLines_;
}

// Throws before anything is stopped when the library has no abort function. Otherwise it stops the
// scan and reads the remaining strips away.
void DriverScanner::AbortScan()
{
    auto* abort = library_->Entry<scannerdriver::PMAbortScanFn>("PMAbortScan");
    if (abort == nullptr) throw ScannerException("can't abort the scan");
    abort();
    try {
        // The limit of 100 strips keeps the drain finite if the driver never reports an end.
        // Progress is still reported for each strip, and the strip's contents are overwritten.
        for (int i = 0; i < 100; ++i) {
            if (ReadStrip()) break;
        }
    } catch (...) {
        // Draining only empties the driver; a failure there changes nothing.
    }
}

// Loads the library and checks the scanner at once, so a failure surfaces here as an exception and
// not at the first scan.
std::unique_ptr<Scanner> CreateDriverScanner() { return std::make_unique<DriverScanner>(); }

// The handle takes over the new scanner; when creating the scanner throws, no handle is made.
std::unique_ptr<ScannerHandle> CreateDriverScannerHandle()
{
    return std::make_unique<ScannerHandle>(CreateDriverScanner());
}

}
