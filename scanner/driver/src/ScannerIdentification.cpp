/*
 * Asks the scanner for its identity and turns the reply into a model name. QueryScannerName opens
 * a BidiChannel, which sends the identity command, reads a header and then the data it announces,
 * and looks the data up in scanners.dat in the program folder. Failures on the channel travel as
 * BidiException and end as a fixed text with the result 0. What happened is also appended to a
 * trace string, if one is set.
 */
#include "scanner/ScannerIdentification.h"

#include "platform/Folders.h"
#include "platform/Sleep.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerModelTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <vector>

inline namespace COPIVA_PIXEL_NS {
namespace {

// Identifications may run on more than one thread at a time: the target
// and what is appended to it are guarded together.
std::mutex traceMutex;
// Not owned; null turns tracing off. The string must stay alive until SetScannerTrace replaces it.
std::string* traceTarget = nullptr;

void AppendTrace(std::string_view text)
{
    const std::lock_guard lock(traceMutex);
    if (traceTarget) traceTarget->append(text);
}

void AppendNumber(std::string& text, int value)
{
    // Enough for the longest int, the 11 characters of -2147483648, so the conversion cannot fail.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

}

ProgramFolder::ProgramFolder()
{
    // Trailing slashes go, but a lone "/" stays, as it names the root.
    path_ = platform::ProgramDirectory().string();
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

BidiChannel::BidiChannel()
{
    try {
        library_ = ScannerLibrary::Open();
    } catch (const LibraryException&) {
        // Translated so that a caller has one exception type to catch for a channel that does not
        // open.
        throw BidiException("Can't open scanner\r\n");
    }
    Open();
}

BidiChannel::BidiChannel(std::unique_ptr<ScannerLibrary> library) : library_(std::move(library)) { Open(); }

BidiChannel::~BidiChannel() = default;

void BidiChannel::Open()
{
    read_ = library_ ? library_->Entry<scannerdriver::PMReadFn>("PMRead") : nullptr;
    write_ = library_ ? library_->Entry<scannerdriver::PMWriteFn>("PMWrite") : nullptr;
    auto* status = library_ ? library_->Entry<scannerdriver::PMGetScannerStatusFn>("PMGetScannerStatus") : nullptr;
    // The status is asked only once all three entries are there; an answer other than 1 counts as
    // not open.
    if (read_ == nullptr || write_ == nullptr || status == nullptr || status() != 1) {
        library_.reset();
        throw BidiException("Can't open scanner\r\n");
    }
}

void BidiChannel::SendCommand(std::uint8_t letter)
{
    const std::uint8_t command[2] = { scannerdriver::kEscape, letter };
    if (write_(command, 2) == 0) throw BidiException("Can't write command to scanner\r\n");
}

void BidiChannel::Reset()
{
    SendCommand(scannerdriver::kCommandReset);
    platform::Sleep(100);
    std::uint8_t ack = 0;
    if (read_(&ack, 1) == 0) throw BidiException("Can't read ACK from scanner\r\n");
}

void BidiChannel::Identify(std::string& model)
{
    SendCommand(scannerdriver::kCommandIdentity);
    ReplyHeader header {};
    if (read_(header.data(), static_cast<std::int32_t>(header.size())) == 0 || header[0] != scannerdriver::kStx
        || (header[1] & scannerdriver::kStatusError) != 0)
        throw BidiException("Can't read from scanner\r\n");
    // The length comes low byte first: 0x2C, 0x01 is 300. Two bytes keep it at 65535 or less.
    const int count = header[2] | (header[3] << 8);
    {
        // Written before the data is read, so the trace holds the header even when that read
        // fails.
        std::string trace = "STX:\t";
        AppendNumber(trace, header[0]);
        trace += "\r\nStatus:\t";
        AppendNumber(trace, header[1]);
        trace += "\r\nBytes:\t";
        AppendNumber(trace, count);
        trace += "\r\n";
        AppendTrace(trace);
    }
    std::vector<std::uint8_t> info;
    try {
        info.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw BidiException("can't allocate memory for scanner info data\r\n");
    }
    // A length of 0 needs no read; the lookup then gets an empty reply.
    if (count > 0 && read_(info.data(), count) == 0) throw BidiException("Can't read info data from scanner\r\n");
    model = LookupScannerName(header, info);
}

std::string BidiChannel::LookupScannerName(const ReplyHeader& header, std::span<const std::uint8_t> info)
{
    const std::size_t count = header[2] | (header[3] << 8);
    const auto file = std::filesystem::path(ProgramFolder().GetPath()) / "scanners.dat";
    // Cut to the bytes present, since the header may announce more than the caller passes.
    return ScannerModelCache::Process().Lookup(file, info.first(std::min(count, info.size())));
}

// Returns 1 with the model name, or 0 with "No Scanner Found". The field is zeroed first and at
// most 31 characters are copied, so the name ends with a null and a longer one is cut.
int QueryScannerName(std::span<char, 32> name)
{
    std::string model;
    try {
        BidiChannel channel;
        channel.Identify(model);
    } catch (const BidiException& failure) {
        model = "No Scanner Found";
        AppendTrace(failure.GetMessage());
        std::fill(name.begin(), name.end(), '\0');
        std::memcpy(name.data(), model.data(), model.size());
        return 0;
    }
    std::fill(name.begin(), name.end(), '\0');
    std::memcpy(name.data(), model.data(), std::min(model.size(), name.size() - 1));
    return 1;
}

void SetScannerTrace(std::string* trace)
{
    const std::lock_guard lock(traceMutex);
    traceTarget = trace;
}

}
