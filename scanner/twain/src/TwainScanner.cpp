/*
 * Drives one scan through a TWAIN source, from opening it to handing out rows of RGB pixels in
 * strips. StartScan negotiates capabilities, enables the source, waits until it is ready and lets
 * TakeImage size the buffer and the strip. ReadStrip then has to be called until it returns true;
 * it goes through ReadBlocks, which fetches memory blocks into buffer_ and converts them row by
 * row. block_, consumed_ and currentLine_ carry the position from one strip to the next. Most
 * failures close the session before they throw, and Reset opens it again.
 */
#include "scanner/TwainScanner.h"

#include "scanner/ScannerExceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

inline namespace COPIVA_PIXEL_NS {

namespace {

// Serves twice in GetResolutions: filtered and rounded when the source reports a range, and
// offered whole when the source reports nothing usable.
constexpr std::array<int, 13> kResolutionTable { 50, 72, 90, 120, 180, 200, 240, 280, 300, 360, 600, 720, 800 };

// Bounds on what a source may report for one image.
constexpr std::int32_t kLargestWidth = 1 << 16;
constexpr std::int32_t kLargestLength = 1 << 20;
constexpr std::uint32_t kLargestBuffer = 64u << 20;
// Enumerations longer than this are not taken from a source.
constexpr std::uint32_t kLongestEnumeration = 1024;

const char* const kReceiveFailed = "can not receive data from the scanner";
// An image that ends, or a source that closes, before its first line.
const char* const kNoLines = "el escáner terminó el escaneo sin enviar ninguna línea";

// A container answered by MSG_GET / MSG_GETCURRENT; freed when read.
struct Container {
    // Takes over the pointer the source left in the capability, so it must be built after the call
    // has answered, not before.
    explicit Container(TW_CAPABILITY& capability) : memory(capability.hContainer) { }
    ~Container() { std::free(memory); }
    // A copy would free the same memory a second time.
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    void* memory;
};

// "text: the scanner's words", or the text alone when there are none.
std::string WithWords(const char* text, const std::string& words)
{
    return words.empty() ? std::string(text) : std::string(text) + ": " + words;
}

// Hands back the raw 32 bits, which the caller reads as a fixed-point number or a flag. The
// container type is checked again because the answer may come in another type than the one
// requested.
std::optional<TW_UINT32> OneValueOf(const TW_CAPABILITY& capability)
{
    if (capability.ConType != TWON_ONEVALUE || !capability.hContainer) return std::nullopt;
    return static_cast<const TW_ONEVALUE*>(capability.hContainer)->Item;
}

}

// When Open throws, the object was never complete, so ~TwainScanner does not run; only the members
// and bases are destroyed.
TwainScanner::TwainScanner(std::string_view productName, QObject* parent)
{
    SetParentWindow(parent);
    SetWantedSource(productName);
    Open();
}

TwainScanner::~TwainScanner() { TwainScanner::Close(); }

// The capability calls at the end need an open source, so they follow the four session steps.
// Reset comes here too: a reopened scanner is back at 100 percent, 360 dpi and no source
// interface, while gray_ keeps its value.
void TwainScanner::Open()
{
    LoadSourceManager();
    OpenSourceManager();
    SelectSource();
    OpenSource();
    SetMagnification(100.0);
    SetResolution(IntPair(360, 360));
    showUI_ = false;
    buffer_.clear();
    DeleteStrip();
}

void TwainScanner::Close()
{
    // The session closes before the buffer goes, because FetchBlock gives the source a pointer
    // into buffer_.
    TwainSession::Close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    DeleteStrip();
}

void TwainScanner::Fail(const char* text)
{
    // Closing first lets the catch block in StartScan see a closed session and skip its own
    // clean-up.
    Close();
    throw ScannerException(text);
}

void TwainScanner::FailWithSourceWords(const char* text)
{
    // Must come before Close: a closed session answers every call with TWRC_FAILURE, and the words
    // would be lost.
    const SourceStatus status = TakeSourceStatus();
    Close();
    throw ScannerException(WithWords(text, status.words));
}

void TwainScanner::Cancelled()
{
    Close();
    throw ScannerCancelException("Scan cancelled.");
}

void TwainScanner::CheckStatus(const char* failureText)
{
    // A status that cannot be had is not taken for success.
    TW_STATUS status {};
    status.ConditionCode = TWCC_BUMMER;
    // The code is set again after a failed call, since the source may have written to the status
    // all the same; a leftover zero would read as TWCC_SUCCESS.
    if (CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS) status.ConditionCode = TWCC_BUMMER;
    if (status.ConditionCode == TWCC_SUCCESS || status.ConditionCode == TWCC_BADCAP
        || status.ConditionCode == TWCC_BADVALUE)
        return;
    Fail(failureText);
}

// A tolerated refusal returns like a success, so callers cannot tell whether the source took the
// value. That is why TakeImage reads the real image format later.
void TwainScanner::SetOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 item, const char* failureText)
{
    TW_ONEVALUE value {};
    value.ItemType = itemType;
    value.Item = item;
    TW_CAPABILITY request {};
    request.Cap = capability;
    request.ConType = TWON_ONEVALUE;
    // Points at a local, valid for this call only; unlike the containers of MSG_GET it is not
    // freed.
    request.hContainer = &value;
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &request) != TWRC_SUCCESS) CheckStatus(failureText);
}

std::string TwainScanner::GetName() { return {}; }

std::string TwainScanner::GetRomVersion() { return {}; }

// Both axes get the pair's second value; GetResolutions offers pairs that hold the same number
// twice.
void TwainScanner::SetResolution(const IntPair& resolution)
{
    TW_FIX32 value {};
    value.Whole = static_cast<TW_INT16>(resolution.Second());
    value.Frac = 0;
    SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(value), "can not set the X resolution of the scanner");
    SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Bits(value), "can not set the Y resolution of the scanner");
}

void TwainScanner::SetMagnification(double percent)
{
    // The source expects a factor, not a percentage: 100 becomes 1.0 and 50 becomes 0.5.
    const TW_UINT32 value = Fix32Bits(ToFix32(percent / 100.0));
    SetOneValue(ICAP_XSCALING, TWTY_FIX32, value, "can not set the X resolution of the scanner");
    SetOneValue(ICAP_YSCALING, TWTY_FIX32, value, "can not set the Y resolution of the scanner");
}

// Appends to the caller's list without clearing it.
void TwainScanner::GetResolutions(std::vector<IntPair>& resolutions)
{
    std::size_t added = 0;
    TW_CAPABILITY request {};
    request.Cap = ICAP_XRESOLUTION;
    request.ConType = TWON_DONTCARE16;
    request.hContainer = nullptr;
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request) == TWRC_SUCCESS && request.hContainer) {
        const Container container(request);
        if (request.ConType == TWON_ENUMERATION) {
            const auto* list = static_cast<const TW_ENUMERATION*>(container.memory);
            if (list->ItemType == TWTY_FIX32 && list->NumItems <= kLongestEnumeration) {
                for (TW_UINT32 i = 0; i < list->NumItems; ++i) {
                    TW_FIX32 item;
                    // Copied out byte by byte, as an item at this offset need not be aligned for
                    // TW_FIX32.
                    std::memcpy(&item, list->ItemList + i * sizeof(TW_FIX32), sizeof item);
                    // Only the whole part is kept; a fraction of a dpi is dropped.
                    resolutions.emplace_back(item.Whole, item.Whole);
                    ++added;
                }
            }
        } else if (request.ConType == TWON_RANGE) {
            const auto* range = static_cast<const TW_RANGE*>(container.memory);
            const double minimum = FromFix32(Fix32FromBits(range->MinValue));
            const double maximum = FromFix32(Fix32FromBits(range->MaxValue));
            double step = FromFix32(Fix32FromBits(range->StepSize));
            // Guards the division below against a step of zero.
            if (step <= 0.0) step = 1.0;
            for (const int v : kResolutionTable) {
                if (v < minimum || v > maximum) continue;
                // Quantised from the range's minimum, in the range's steps.
                const int w = static_cast<int>(minimum + std::floor((v - minimum) / step) * step);
                // With a minimum of 100 and a step of 100, both 120 and 180 become 100, so the
                // list can hold duplicates.
                resolutions.emplace_back(w, w);
                ++added;
            }
        }
    }
    // Counts what was added here rather than testing the list for emptiness, because the caller
    // may have passed in entries of its own.
    if (added == 0)
        for (const int v : kResolutionTable) resolutions.emplace_back(v, v);
}

// The height is asked for only when the width was answered; otherwise the 8.5 by 11 area stands.
// LongestImage relies on a positive bottom edge, which the last checks ensure.
ScanRect TwainScanner::GetMaxScanArea()
{
    ScanRect area(0.0, 0.0, 8.5, 11.0);
    TW_CAPABILITY width {};
    width.Cap = ICAP_PHYSICALWIDTH;
    width.ConType = TWON_ONEVALUE;
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &width) == TWRC_SUCCESS) {
        const Container widthContainer(width);
        if (const auto value = OneValueOf(width)) area.SetRight(FromFix32(Fix32FromBits(*value)));
        TW_CAPABILITY height {};
        height.Cap = ICAP_PHYSICALHEIGHT;
        height.ConType = TWON_ONEVALUE;
        if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &height) == TWRC_SUCCESS) {
            const Container heightContainer(height);
            if (const auto value = OneValueOf(height)) area.SetBottom(FromFix32(Fix32FromBits(*value)));
        }
    }
    if (area.Right() <= 0.0) area.SetRight(8.48);
    if (area.Bottom() <= 0.0) area.SetBottom(11.0);
    return area;
}

void TwainScanner::SetScanArea(const ScanRect& area)
{
    TW_IMAGELAYOUT layout {};
    layout.Frame.Left = ToFix32(area.Left());
    layout.Frame.Top = ToFix32(area.Top());
    layout.Frame.Right = ToFix32(area.Right());
    layout.Frame.Bottom = ToFix32(area.Bottom());
    // Only an outright failure counts. Other return codes, such as TWRC_CHECKSTATUS for an
    // adjusted frame, are accepted.
    if (CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) == TWRC_FAILURE) Fail("can not set the scanning area");
}

void TwainScanner::SetDraftMode(bool) { }

// Writes none of the three outputs, so the caller's variables keep what they held.
void TwainScanner::GetZoomRange(double*, double*, double*) { }

// Not sent to the source: ConvertRow does the greying on three-byte pixels.
void TwainScanner::SetGray(bool gray) { gray_ = gray; }

bool TwainScanner::IsGray() { return gray_; }

void TwainScanner::SetShowUI(bool show) { showUI_ = show; }

bool TwainScanner::IsDocumentLoaded()
{
    TW_CAPABILITY enabled {};
    enabled.Cap = CAP_FEEDERENABLED;
    enabled.ConType = TWON_ONEVALUE;
    // A source that cannot tell about a feeder, or has it switched off, is treated as a flatbed,
    // which can always scan.
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &enabled) != TWRC_SUCCESS) return true;
    const Container enabledContainer(enabled);
    const auto feeder = OneValueOf(enabled);
    if (!feeder || *feeder == 0) return true;
    TW_CAPABILITY loaded {};
    loaded.Cap = CAP_FEEDERLOADED;
    loaded.ConType = TWON_ONEVALUE;
    // Here the feeder is known to be in use, so an unanswered question counts as empty and
    // StartScan returns nullptr.
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &loaded) != TWRC_SUCCESS) return false;
    const Container loadedContainer(loaded);
    const auto value = OneValueOf(loaded);
    return value && *value != 0;
}

void TwainScanner::Reset()
{
    if (IsClosed()) Open();
    TW_PENDINGXFERS pending {};
    // Drops transfers still pending in the source; the return code is not looked at.
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

void TwainScanner::Negotiate()
{
    SetOneValue(CAP_XFERCOUNT, TWTY_INT16, 1, "can not set scanner to scan one page");
    TW_ONEVALUE rgb { TWTY_INT16, TWPT_RGB };
    TW_CAPABILITY pixelType { ICAP_PIXELTYPE, TWON_ONEVALUE, &rgb };
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &pixelType) == TWRC_SUCCESS)
        sourceSendsRgb_ = false;
    else
        CheckStatus("can not set scanner to scan in rgb mode");
    // After an accepted pixel type both requests are sent. After a tolerated refusal the flag
    // still holds what TakeImage saw in the last image, and an RGB image then skips them.
    if (!sourceSendsRgb_) {
        SetOneValue(ICAP_BITDEPTH, TWTY_INT16, 8, "can not set the bit depth of the scanner data");
        SetOneValue(ICAP_PLANARCHUNKY, TWTY_INT16, TWPC_CHUNKY, "can not set scanner to send rgb data");
    }
    // FetchBlock knows only memory transfers, so no other mechanism would work.
    SetOneValue(ICAP_XFERMECH, TWTY_INT16, TWSX_MEMORY, "can not set scanner to do buffered transfers");
    SetOneValue(ICAP_GAMMA, TWTY_FIX32, Fix32Bits(ToFix32(1.0)), "can not set the gamma curve of the scanner");
}

ScanStrip* TwainScanner::StartScan()
{
    // A scan that was left running is ended first.
    EndTransferAndDisable();
    buffer_.clear();
    DeleteStrip();
    lastBlock_ = false;
    if (IsClosed()) throw ScannerException("can not start scanning");
    try {
        // Nothing has been enabled yet, so an empty feeder needs no undoing and is reported by
        // nullptr, not by an exception.
        if (!IsDocumentLoaded()) return nullptr;
        Negotiate();
        if (!EnableSource(showUI_)) {
            // An empty feeder leaves the source open for the next try.
            const SourceStatus status = TakeSourceStatus();
            if (status.conditionCode == TWCC_NOMEDIA)
                throw ScannerNoDocumentException(WithWords("can not start scanning", status.words));
            Close();
            throw ScannerException(WithWords("can not start scanning", status.words));
        }
        // Nothing is asked of the image before the source says it is ready.
        const TW_UINT16 message = WaitForSourceMessage();
        if (message == MSG_CLOSEDSREQ) Cancelled();
        // Covers the timeout and a failed source too, both of which arrive as MSG_NULL.
        if (message != MSG_XFERREADY) Fail(kReceiveFailed);
        MarkTransferReady();
        TakeImage();
        return Strip();
    } catch (...) {
        // Still open after, for instance, an empty feeder or a failed allocation: the source is
        // disabled but stays open for another try.
        if (!IsClosed()) {
            EndTransferAndDisable();
            DeleteStrip();
        }
        throw;
    }
}

void TwainScanner::TakeImage()
{
    TW_IMAGEINFO info {};
    if (CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) Fail(kReceiveFailed);
    if (info.BitsPerPixel == 24)
        bytesPerPixel_ = 3;
    else if (info.BitsPerPixel == 8)
        bytesPerPixel_ = 1;
    else
        Fail(kReceiveFailed);
    sourceSendsRgb_ = info.PixelType == static_cast<TW_INT16>(TWPT_RGB);
    // A length of -1: not known before the scan (hand-held and sheet-fed scanners).
    const bool lengthKnown = info.ImageLength > 0 && info.ImageLength <= kLargestLength;
    if (info.ImageWidth <= 0 || info.ImageWidth > kLargestWidth || (!lengthKnown && info.ImageLength != -1))
        Fail(kReceiveFailed);
    setup_ = {};
    if (CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup_) != TWRC_SUCCESS) Fail(kReceiveFailed);
    imageWidth_ = info.ImageWidth;
    // Such an image ends where the source's data ends: the strip announces the
    // longest image the bed allows, and the sinks take the lines that come.
    totalLines_ = lengthKnown ? info.ImageLength : LongestImage(info.YResolution.Whole);
    // Cannot overflow: the widest row is 65536 pixels of 3 bytes, 196608 bytes.
    const std::uint32_t row = static_cast<std::uint32_t>(imageWidth_) * static_cast<std::uint32_t>(bytesPerPixel_);
    std::uint32_t size = setup_.Preferred != 0 ? setup_.Preferred : setup_.MinBufSize;
    size = std::min(size, kLargestBuffer);
    // A buffer always holds at least one row.
    size = std::max(size, row);
    // For 2550 pixels of 3 bytes a row takes 7650 bytes, so a preferred size of 4096 is raised to
    // 7650, while 65536 is used as it is.
    buffer_.assign(size, 0);

    NewStrip(kStripLines, imageWidth_, IntPair(info.XResolution.Whole, info.YResolution.Whole));
    SetStripFirstLine(0);
    SetStripEndLine(0);
    SetStripArea(IntRect(0, 0, imageWidth_, totalLines_));
    currentLine_ = 0;
    consumed_ = 0;
    // An empty block counts as used up, which makes the first ReadBlocks fetch one.
    block_ = {};
}

int TwainScanner::LongestImage(int resolution)
{
    const double inches = GetMaxScanArea().Bottom();
    // 11 inches at 300 dpi give 3300 lines; a resolution of zero or less counts as 1.
    const double lines = std::ceil(inches * std::max(resolution, 1));
    return static_cast<int>(std::clamp<double>(lines, 1.0, kLargestLength));
}

// Returns true with the strip that ends the image; that strip may still hold new rows. Any
// exception leaves the session closed.
bool TwainScanner::ReadStrip()
{
    if (IsClosed() || State() != SourceState::TransferReady || !Strip()) throw ScannerException(kReceiveFailed);
    bool complete = false;
    try {
        // Other objects of the thread get their events while the source is read.
        PumpEvents();
        if (EventFailed()) Fail(kReceiveFailed);
        if (TakeSourceMessage() == MSG_CLOSEDSREQ) {
            if (currentLine_ == 0) Fail(kNoLines);
            // The source closed after some lines: equal first and end lines make an empty strip,
            // and the image ends with what has arrived.
            SetStripFirstLine(currentLine_);
            SetStripEndLine(currentLine_);
            complete = true;
        } else {
            complete = ReadBlocks();
        }
    } catch (...) {
        Close();
        throw;
    }
    if (complete) EndTransferAndDisable();
    return complete;
}

bool TwainScanner::BlockUsedUp() const
{
    const std::uint64_t pixels
        = static_cast<std::uint64_t>(block_.Columns) * static_cast<std::uint64_t>(bytesPerPixel_);
    // Compares the pixel bytes, not the padded row, so a last row without padding still counts.
    // With 300 pixel bytes, 304 bytes per row and 604 written, the second row starts at 304 and
    // just fits.
    return block_.Rows == 0 || consumed_ + pixels > block_.BytesWritten;
}

void TwainScanner::FetchBlock()
{
    consumed_ = 0;
    block_ = {};
    block_.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    block_.Memory.Length = static_cast<TW_UINT32>(buffer_.size());
    block_.Memory.TheMem = buffer_.data();
    const TW_UINT16 rc = CallSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block_);
    if (rc == TWRC_CANCEL) Cancelled();
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) FailWithSourceWords(kReceiveFailed);
    // The final block arrives together with TWRC_XFERDONE; its rows are still to be converted.
    lastBlock_ = rc == TWRC_XFERDONE;
    if (block_.Rows == 0) return;
    const std::uint64_t pixels
        = static_cast<std::uint64_t>(block_.Columns) * static_cast<std::uint64_t>(bytesPerPixel_);
    // A row distance shorter than the pixels would make rows overlap.
    if (block_.Columns == 0 || block_.BytesPerRow < pixels) Fail(kReceiveFailed);
    const std::uint64_t claimed = static_cast<std::uint64_t>(block_.BytesPerRow) * block_.Rows;
    // Limits the source's count to what its rows and the buffer can hold. BlockUsedUp relies on
    // this to keep ConvertRow inside buffer_.
    block_.BytesWritten
        = static_cast<TW_UINT32>(std::min<std::uint64_t>({ block_.BytesWritten, claimed, buffer_.size() }));
    // A block without one full row would count as used up at once, and ReadBlocks would go on
    // fetching without gaining a line.
    if (block_.BytesWritten < pixels) Fail(kReceiveFailed);
}

void TwainScanner::ConvertRow(RgbPixel* row) const
{
    const std::uint8_t* source = buffer_.data() + consumed_;
    // The unsigned column count is capped before the cast, so a huge value cannot turn negative.
    // Columns beyond the image width are dropped.
    const int columns
        = std::min<int>(static_cast<int>(std::min<TW_UINT32>(block_.Columns, kLargestWidth)), imageWidth_);
    if (bytesPerPixel_ == 1) {
        for (int x = 0; x < columns; ++x) row[x] = RgbPixel(source[x], source[x], source[x]);
    } else if (gray_) {
        for (int x = 0; x < columns; ++x) {
            const std::uint8_t* p = source + 3 * x;
            // Green counts double: (200, 100, 40) gives 440 / 4 = 110. The largest result is 255,
            // so the cast loses nothing.
            const auto grey = static_cast<std::uint8_t>((p[0] + 2 * p[1] + p[2]) / 4);
            row[x] = RgbPixel(grey, grey, grey);
        }
    } else {
        for (int x = 0; x < columns; ++x) {
            const std::uint8_t* p = source + 3 * x;
            row[x] = RgbPixel(p[0], p[1], p[2]);
        }
    }
    // Columns the block does not cover are black.
    for (int x = columns; x < imageWidth_; ++x) row[x] = RgbPixel(0, 0, 0);
}

// Blocks and strips need not line up. With blocks of 64 rows, a strip of 100 takes 64 and then 36,
// and the other 28 wait in buffer_ for the next call.
bool TwainScanner::ReadBlocks()
{
    ScanStrip* strip = Strip();
    SetStripFirstLine(currentLine_);
    const int capacity = strip->GetRowCapacity();
    bool done = false;
    int rows = 0;
    while (rows < capacity && !done) {
        if (BlockUsedUp()) {
            // The image ends when the last block is used up, even short of its length.
            if (lastBlock_) {
                done = true;
                break;
            }
            FetchBlock();
            if (block_.Rows == 0) {
                done = true;
                break;
            }
            // Goes back to the check, so that a row is converted only from a block that holds one.
            continue;
        }
        ConvertRow(strip->RowPtr(rows));
        ++rows;
        ++currentLine_;
        // Steps over the padding at the end of the row as well.
        consumed_ += block_.BytesPerRow;
        // Rows the source sends beyond the announced length are ignored. An image of 250 lines
        // gives strips of 100, 100 and 50, the last with true.
        if (currentLine_ >= totalLines_) {
            currentLine_ = totalLines_;
            done = true;
        }
    }
    // A source that ends before its first line sent nothing: the scan failed
    // (a cancel comes as one).
    if (done && currentLine_ == 0) FailWithSourceWords(kNoLines);
    // The end line is one past the last row: a full second strip runs from 100 to 200.
    SetStripEndLine(currentLine_);
    return done;
}

void TwainScanner::AbortScan()
{
    // Unlike Close, this keeps the source open, so StartScan can follow directly.
    if (IsClosed()) return;
    // Undo the transfer and the enabling, so that the source is idle again.
    EndTransferAndDisable();
}

}
