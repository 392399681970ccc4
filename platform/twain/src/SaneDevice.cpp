/*
 * Runs one SANE scanner as an image device: it looks options up by name, sets them, starts a scan
 * and hands on its pixel bytes. A scan goes through Start, Parameters, Read until the data ends,
 * and Cancel. Parameters has to come before Read, because it sets the line and pixel byte counts
 * by which Read picks the direct or the padded path. The blocking calls sane_start and sane_read
 * sit between BeginWait and EndWait of a ScanWatch::Scan, so another thread can cancel them. The
 * SANE handle is shared and closes with its last owner.
 */
#include "SaneDevice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace twain_dsm {

namespace {

// SANE gives lengths in millimetres, while the scan settings and the bed size are in inches: an
// edge at 8.5 inches is set as 215.9.
constexpr double kMillimetresPerInch = 25.4;

const SANE_Option_Descriptor* Describe(SANE_Handle handle, int option)
{
    return sane_get_option_descriptor(handle, option);
}

// Accepts null, so a failed lookup can be passed straight in. An option can be inactive because of
// another option's value, so the answer may change after a set.
bool Settable(const SANE_Option_Descriptor* d)
{
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

// SANE_Fixed keeps 16 fractional bits: the word 98304 stands for 1.5, so a raw cast would be wrong
// for fixed-point options.
double ToDouble(const SANE_Option_Descriptor* d, SANE_Word word)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// Integer options get the nearest whole number, not a truncated one: 299.7 becomes 300.
SANE_Word ToWord(const SANE_Option_Descriptor* d, double value)
{
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
}

// Keeps a value inside the option's range constraint.
double ClampToRange(const SANE_Option_Descriptor* d, double value)
{
    // Word lists and unconstrained options pass through unchanged, which leaves the decision to
    // the backend. With a range of 0 to 215.9, a value of 220 becomes 215.9. The range's step is
    // not applied here.
    if (d->constraint_type != SANE_CONSTRAINT_RANGE) return value;
    const auto* range = d->constraint.range;
    return std::clamp(value, ToDouble(d, range->min), ToDouble(d, range->max));
}

// Returns -1 when the count cannot be read or no name matches; callers test for a negative number
// before they ask for a descriptor.
int OptionByName(SANE_Handle handle, std::string_view name)
{
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
    // By the SANE standard option 0 holds the number of options, itself included, so the search
    // starts at 1 and stops before count.
    for (int i = 1; i < count; ++i) {
        const auto* d = Describe(handle, i);
        if (d && d->name && name == d->name) return i;
    }
    return -1;
}

// Serves both the configuration file and SetString. False means that the option is missing or not
// settable, that the text does not fit its type, or that the backend refused it.
bool SetFromText(SANE_Handle handle, std::string_view name, const std::string& text)
{
    const int option = OptionByName(handle, name);
    const auto* d = option < 0 ? nullptr : Describe(handle, option);
    if (!Settable(d)) return false;
    if (d->type == SANE_TYPE_STRING) {
        // The option's size includes the terminating zero: with a size of 8, at most 7 characters
        // are kept and longer text is cut. The buffer has the full size because the backend may
        // use all of it.
        std::vector<char> value(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
        std::strncpy(value.data(), text.c_str(), value.size() - 1);
        return sane_control_option(handle, option, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
    }
    // Only single-word options go on from here. For an array option the backend would read past
    // the one word passed below.
    if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
    SANE_Word word = 0;
    if (d->type == SANE_TYPE_BOOL) {
        // Any other spelling, "on" or "Yes" included, switches the option off.
        word = (text == "yes" || text == "true" || text == "1") ? SANE_TRUE : SANE_FALSE;
    } else {
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text has to be a number, so "300dpi" is refused instead of being taken as 300.
        // std::from_chars ignores the locale: the decimal separator is a point.
        if (error != std::errc() || end != text.data() + text.size()) return false;
        word = ToWord(d, number);
    }
    return sane_control_option(handle, option, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
}

// Statuses without a case of their own, such as a busy device or an I/O error, all become Failed;
// SaneDevice::Failed keeps SANE's text to tell them apart.
DeviceStatus FromSane(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_GOOD:
        return DeviceStatus::Good;
    case SANE_STATUS_EOF:
        return DeviceStatus::EndOfImage;
    case SANE_STATUS_CANCELLED:
        return DeviceStatus::Cancelled;
    case SANE_STATUS_NO_DOCS:
        return DeviceStatus::NoDocument;
    case SANE_STATUS_JAMMED:
        return DeviceStatus::Jammed;
    case SANE_STATUS_COVER_OPEN:
        return DeviceStatus::CoverOpen;
    default:
        return DeviceStatus::Failed;
    }
}

// The current text of a string option; empty when there is none.
std::string StringValue(SANE_Handle handle, std::string_view name)
{
    const int option = OptionByName(handle, name);
    const auto* d = option < 0 ? nullptr : Describe(handle, option);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->type != SANE_TYPE_STRING || d->size <= 0) return {};
    // The extra zero byte keeps the text terminated even if the backend fills all d->size bytes.
    std::vector<char> value(static_cast<std::size_t>(d->size) + 1, '\0');
    if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    return std::string(value.data());
}

// Names of document feeders among the sources that SANE backends offer:
// "ADF", "ADF Duplex", "Automatic Document Feeder", "Document Feeder", ...
bool NamesAFeeder(std::string source)
{
    // Lower case makes the match independent of a backend's spelling. The cast to unsigned char is
    // needed because std::tolower is undefined for negative values, which non-ASCII bytes can
    // have.
    std::transform(source.begin(), source.end(), source.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : { "adf", "feeder", "duplex" })
        if (source.find(word) != std::string::npos) return true;
    return false;
}

bool IsOneColourFrame(const SANE_Parameters& p)
{
    return p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
}

// The longest line a device may announce: 100 inches of 16-bit RGB at 1200 dpi.
constexpr SANE_Int kLongestLine = 120000 * 6;

}

// The configured options go in before anyone shares the handle, so every source on the device
// starts from them. Returns null if the device cannot be opened.
std::shared_ptr<SaneHandle> SaneHandle::Open(const std::string& deviceName)
{
    SANE_Handle handle = nullptr;
    if (sane_open(deviceName.c_str(), &handle) != SANE_STATUS_GOOD || !handle) return nullptr;
    ApplyConfiguredOptions(handle, deviceName);
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<SaneHandle>(new SaneHandle(handle, deviceName));
}

SaneHandle::~SaneHandle() { sane_close(handle_); }

// Lines are applied in file order, so a later one can rely on an option that an earlier one made
// active. Settings that fail are passed over, and a missing file simply yields no lines.
void ApplyConfiguredOptions(SANE_Handle handle, const std::string& deviceName)
{
    const char* folder = std::getenv("SANE_CONFIG_DIR");
    if (!folder || !*folder) return;
    std::string base(folder);
    // SANE allows a search list; our file sits in its first folder.
    if (const auto colon = base.find(':'); colon != std::string::npos) base.resize(colon);
    std::ifstream file(base + "/copiva-sources.conf");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos || line.substr(0, space) != deviceName)
            continue;
        // Only the first space and the first equals sign separate, so values may contain both:
        // "dev source=ADF Duplex" sets source to "ADF Duplex". Nothing is trimmed.
        const std::string setting = line.substr(space + 1);
        const auto equals = setting.find('=');
        if (equals == std::string::npos) continue;
        SetFromText(handle, setting.substr(0, equals), setting.substr(equals + 1));
    }
}

SaneDevice::SaneDevice(std::shared_ptr<SaneHandle> handle) : handle_(std::move(handle)) { }

// The body runs before handle_ is released, so sane_cancel still gets an open handle.
SaneDevice::~SaneDevice() { Cancel(); }

int SaneDevice::FindOption(const char* name) const { return OptionByName(handle_->Get(), name); }

// Gives a value only for a range in millimetres; limits in pixels or in a word list could not be
// converted to inches.
std::optional<double> SaneDevice::MaximumOf(int option) const
{
    const auto* d = option < 0 ? nullptr : Describe(handle_->Get(), option);
    if (!d || d->constraint_type != SANE_CONSTRAINT_RANGE || d->unit != SANE_UNIT_MM) return std::nullopt;
    return ToDouble(d, d->constraint.range->max);
}

ResolutionChoice SaneDevice::Resolutions()
{
    ResolutionChoice choice;
    const int option = FindOption(SANE_NAME_SCAN_RESOLUTION);
    const auto* d = option < 0 ? nullptr : Describe(handle_->Get(), option);
    if (d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* words = d->constraint.word_list;
        // In a SANE word list, word 0 holds the number of values that follow it.
        for (SANE_Word i = 1; i <= words[0]; ++i) {
            const int value = static_cast<int>(std::lround(ToDouble(d, words[i])));
            if (value > 0) choice.list.push_back(value);
        }
    } else if (d && d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const auto* range = d->constraint.range;
        // The minimum is rounded up and the maximum down, so that whole numbers stay inside the
        // range: 74.5 to 1200.5 becomes 75 to 1200. A step of 0, meaning none, becomes 1.
        choice.minimum = std::max(1, static_cast<int>(std::ceil(ToDouble(d, range->min))));
        choice.maximum = static_cast<int>(std::floor(ToDouble(d, range->max)));
        choice.step = std::max(1, static_cast<int>(std::lround(ToDouble(d, range->quant))));
    }
    // A device without a usable resolution option scans at one fixed value.
    if (choice.list.empty() && choice.maximum < choice.minimum) choice = {};
    if (choice.list.empty() && choice.maximum == 0) choice.list.push_back(300);
    return choice;
}

// Takes the furthest bottom-right corner as the size of the bed: 215.9 by 297.18 mm gives 8.5 by
// 11.7 inches. If either limit is unknown, no size is given.
std::optional<std::pair<double, double>> SaneDevice::BedSize()
{
    const auto width = MaximumOf(FindOption(SANE_NAME_SCAN_BR_X));
    const auto height = MaximumOf(FindOption(SANE_NAME_SCAN_BR_Y));
    if (!width || !height) return std::nullopt;
    return std::make_pair(*width / kMillimetresPerInch, *height / kMillimetresPerInch);
}

// Clamps before converting, so a request beyond the range gets the nearest limit instead of a
// refusal. The device may still choose another value, which is why Parameters reads the resolution
// back.
bool SaneDevice::SetNumber(const char* name, double value)
{
    const int option = FindOption(name);
    const auto* d = option < 0 ? nullptr : Describe(handle_->Get(), option);
    if (!Settable(d) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)
        || d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return false;
    SANE_Word word = ToWord(d, ClampToRange(d, value));
    return sane_control_option(handle_->Get(), option, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
}

bool SaneDevice::SetString(const char* name, const char* value) { return SetFromText(handle_->Get(), name, value); }

// Looks at the source selected now, not at those on offer, so the answer follows the configured
// source option. A device without a source option has no feeder here.
bool SaneDevice::HasFeeder() { return NamesAFeeder(StringValue(handle_->Get(), SANE_NAME_SCAN_SOURCE)); }

bool SaneDevice::DocumentLoaded()
{
    const int option = FindOption(SANE_NAME_PAGE_LOADED);
    const auto* d = option < 0 ? nullptr : Describe(handle_->Get(), option);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->type != SANE_TYPE_BOOL
        || d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
        return true;
    // A sensor that fails to answer counts as loaded too; sane_start then has the last word
    // through SANE_STATUS_NO_DOCS.
    SANE_Word loaded = SANE_TRUE;
    if (sane_control_option(handle_->Get(), option, SANE_ACTION_GET_VALUE, &loaded, nullptr) != SANE_STATUS_GOOD)
        return true;
    return loaded != SANE_FALSE;
}

// The text is stored before the mapping, since FromSane folds several statuses into one.
DeviceStatus SaneDevice::Failed(SANE_Status status)
{
    reason_ = sane_strstatus(status);
    return FromSane(status);
}

DeviceStatus SaneDevice::Start(const ScanSettings& settings)
{
    // Ends a scan that is still open and drops its watch before any option is touched, as backends
    // may refuse changes during a scan.
    Cancel();
    // Mode goes first because it can change which depths and resolutions a backend allows. Results
    // are ignored here: a device may lack an option, and Parameters checks the format that comes
    // out.
    SetString(SANE_NAME_SCAN_MODE, settings.colour ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY);
    SetNumber(SANE_NAME_BIT_DEPTH, 8);
    SetNumber(SANE_NAME_SCAN_RESOLUTION, settings.resolution);
    resolution_ = settings.resolution;
    // An empty or inverted area leaves the device's edges as they are.
    if (settings.right > settings.left && settings.bottom > settings.top) {
        // Bottom-right first, so that the top-left edge is never past it.
        SetNumber(SANE_NAME_SCAN_BR_X, settings.right * kMillimetresPerInch);
        SetNumber(SANE_NAME_SCAN_BR_Y, settings.bottom * kMillimetresPerInch);
        SetNumber(SANE_NAME_SCAN_TL_X, settings.left * kMillimetresPerInch);
        SetNumber(SANE_NAME_SCAN_TL_Y, settings.top * kMillimetresPerInch);
    }
    reason_.clear();
    lineBytes_ = pixelBytes_ = lineOffset_ = 0;
    // A scanner that would send its colours one frame after the other is
    // refused before it moves (or feeds a page); its estimate tells.
    if (SANE_Parameters estimate {};
        sane_get_parameters(handle_->Get(), &estimate) == SANE_STATUS_GOOD && IsOneColourFrame(estimate)) {
        reason_ = kThreePassRefusal;
        return DeviceStatus::Failed;
    }
    // Registered before sane_start, which may itself block while the scanner warms up or feeds a
    // page.
    watch_ = std::make_unique<ScanWatch::Scan>(handle_->Get());
    watch_->BeginWait();
    const SANE_Status status = sane_start(handle_->Get());
    watch_->EndWait();
    // Set before the timeout test, so that a start which succeeded after its deadline is still
    // closed by Cancel.
    scanning_ = status == SANE_STATUS_GOOD;
    if (watch_->TimedOut()) {
        // The watch has sent the cancel already.
        reason_ = kScannerStoppedAnswering;
        return DeviceStatus::Failed;
    }
    if (scanning_) return DeviceStatus::Good;
    watch_.reset();
    return Failed(status);
}

// Works only after a successful Start, when SANE's parameters are exact and no longer an estimate.
// On refusal it leaves the reason in reason_ and the scan open until Cancel.
std::optional<ImageParameters> SaneDevice::Parameters()
{
    SANE_Parameters p {};
    if (!scanning_) return std::nullopt;
    if (const SANE_Status status = sane_get_parameters(handle_->Get(), &p); status != SANE_STATUS_GOOD) {
        Failed(status);
        return std::nullopt;
    }
    // One frame of 8-bit chunky samples: three-pass and other depths are refused.
    if (!p.last_frame || IsOneColourFrame(p)) {
        reason_ = kThreePassRefusal;
        return std::nullopt;
    }
    if (p.format != SANE_FRAME_RGB && p.format != SANE_FRAME_GRAY) {
        reason_ = "the scanner sends frames of a kind this program does not read";
        return std::nullopt;
    }
    if (p.depth != 8) {
        reason_ = "the scanner sends " + std::to_string(p.depth) + " bits per sample, not 8";
        return std::nullopt;
    }
    ImageParameters image;
    image.bytesPerPixel = p.format == SANE_FRAME_RGB ? 3 : 1;
    image.width = p.pixels_per_line;
    // SANE gives -1 when the length is not known beforehand, as with some feeders; it is passed on
    // unchanged.
    image.lines = p.lines;
    // Many devices pad their lines (to a multiple of 4 bytes, say): the
    // pixels are taken and the padding skipped.
    const std::int64_t pixelBytes = std::int64_t(p.pixels_per_line) * image.bytesPerPixel;
    // An RGB line of 2550 pixels needs 7650 bytes; a device padding to 4 announces 7652, and 2 are
    // skipped. The product is taken in 64 bits because three times a large width can overflow 32.
    // Fewer bytes than pixels need, or an overlong line, is refused.
    if (p.pixels_per_line <= 0 || p.bytes_per_line < pixelBytes || p.bytes_per_line > kLongestLine) {
        reason_ = "the scanner announced lines of " + std::to_string(p.bytes_per_line) + " bytes for "
            + std::to_string(p.pixels_per_line) + " pixels";
        return std::nullopt;
    }
    lineBytes_ = static_cast<std::size_t>(p.bytes_per_line);
    pixelBytes_ = static_cast<std::size_t>(pixelBytes);
    lineOffset_ = 0;
    // The device may have moved the resolution to one it supports: 1000 asked of a 600 dpi scanner
    // can come back as 600. The asked value stands in if it cannot be read.
    int resolution = resolution_;
    const int option = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (const auto* d = option < 0 ? nullptr : Describe(handle_->Get(), option);
        d && d->size == static_cast<SANE_Int>(sizeof(SANE_Word))) {
        SANE_Word word = 0;
        if (sane_control_option(handle_->Get(), option, SANE_ACTION_GET_VALUE, &word, nullptr) == SANE_STATUS_GOOD)
            resolution = static_cast<int>(std::lround(ToDouble(d, word)));
    }
    image.resolution = resolution > 0 ? resolution : resolution_;
    return image;
}

// May deliver fewer bytes than asked while still returning Good, so the caller goes on until
// another status comes.
DeviceStatus SaneDevice::Read(std::uint8_t* buffer, std::size_t length, std::size_t& read)
{
    read = 0;
    if (!scanning_) return DeviceStatus::EndOfImage;
    if (lineBytes_ > pixelBytes_) return ReadPadded(buffer, length, read);
    // At most 1 MiB per call, which also keeps the length within SANE_Int.
    const auto wanted = static_cast<SANE_Int>(std::min<std::size_t>(length, 1 << 20));
    SANE_Int got = 0;
    const SANE_Status status = WatchedRead(buffer, wanted, &got);
    read = static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, wanted));
    return AfterRead(status);
}

// CancelAll sends no sane_cancel to a scan that is between reads, so the request is looked up here
// before blocking again. The count is zeroed first, so an early return reports no bytes.
SANE_Status SaneDevice::WatchedRead(SANE_Byte* buffer, SANE_Int length, SANE_Int* got)
{
    *got = 0;
    // A cancel asked between two reads.
    if (watch_ && watch_->CancelRequested()) return SANE_STATUS_CANCELLED;
    if (watch_) watch_->BeginWait();
    const SANE_Status status = sane_read(handle_->Get(), buffer, length, got);
    if (watch_) watch_->EndWait();
    return status;
}

// The timeout is tested first: the watch's own sane_cancel can make sane_read return as cancelled,
// which would look like a cancel someone asked for. Good and end of data bypass Failed and leave
// reason_ alone.
DeviceStatus SaneDevice::AfterRead(SANE_Status status)
{
    if (watch_ && watch_->TimedOut()) {
        reason_ = kScannerStoppedAnswering;
        return DeviceStatus::Failed;
    }
    return status == SANE_STATUS_GOOD || status == SANE_STATUS_EOF ? FromSane(status) : Failed(status);
}

// Reads lines with padding at their end and hands on only their pixels, so
// fewer bytes than were read.
DeviceStatus SaneDevice::ReadPadded(std::uint8_t* buffer, std::size_t length, std::size_t& read)
{
    // Reading no more than length bytes keeps the copy within buffer, since the pixels are never
    // more than the bytes read.
    padded_.resize(std::min<std::size_t>(length, 1 << 20));
    SANE_Int got = 0;
    const SANE_Status status = WatchedRead(padded_.data(), static_cast<SANE_Int>(padded_.size()), &got);
    const auto count = static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(padded_.size())));
    for (std::size_t at = 0; at < count;) {
        // With lines of 8 bytes holding 6 of pixels, a read of 10 copies 6, skips 2, then copies
        // 2: read is 8 and lineOffset_ is 2, where the next call goes on. A read that brings only
        // padding gives 0 bytes with Good.
        const std::size_t inLine = std::min(count - at, lineBytes_ - lineOffset_);
        if (lineOffset_ < pixelBytes_) {
            const std::size_t pixels = std::min(inLine, pixelBytes_ - lineOffset_);
            std::memcpy(buffer + read, padded_.data() + at, pixels);
            read += pixels;
        }
        at += inLine;
        lineOffset_ = (lineOffset_ + inLine) % lineBytes_;
    }
    return AfterRead(status);
}

// Can be called repeatedly. It is needed after a complete image too, as scanning_ stays set at the
// end of the data and SANE expects sane_cancel to close the scan.
void SaneDevice::Cancel()
{
    if (scanning_) {
        sane_cancel(handle_->Get());
        scanning_ = false;
    }
    watch_.reset();
}

}
