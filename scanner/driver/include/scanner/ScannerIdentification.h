#pragma once

#include "imaging/PixelOrder.h"
#include "platform/ScannerDriverAbi.h"
#include "scanner/ScannerLibrary.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

inline namespace COPIVA_PIXEL_NS {

// The folder of the running program file, without a trailing separator.
class ProgramFolder {
public:
    ProgramFolder();
    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};

// A short-lived channel to the maker's scanner through the driver library:
// sends the identity command and names the model from "scanners.dat" in the
// program folder. Every failure is a BidiException.
class BidiChannel {
public:
    using ReplyHeader = std::array<std::uint8_t, scannerdriver::kReplyHeaderBytes>;

    // Opens the library that ScannerLibrary chooses.
    BidiChannel();
    // Opens over a library already loaded (tests pass a table of functions).
    explicit BidiChannel(std::unique_ptr<ScannerLibrary> library);
    ~BidiChannel();
    BidiChannel(const BidiChannel&) = delete;
    BidiChannel& operator=(const BidiChannel&) = delete;

    void Identify(std::string& model);
    void Reset();

    static std::string LookupScannerName(const ReplyHeader& header, std::span<const std::uint8_t> info);

private:
    void Open();
    void SendCommand(std::uint8_t letter);

    std::unique_ptr<ScannerLibrary> library_;
    scannerdriver::PMReadFn* read_ = nullptr;
    scannerdriver::PMWriteFn* write_ = nullptr;
};

// 1 and the model name, or 0 and "No Scanner Found". The name is cut to 31
// characters so that it is always terminated.
int QueryScannerName(std::span<char, 32> name);

// Registers a text that collects a trace of the exchange (null: none).
void SetScannerTrace(std::string* trace);

}
