/*
 * Runs whole scans from a scanner into a sink and writes the header of a 24-bit BMP. A scan passes
 * one strip object from StartScan to the sink, refills it through ReadStrip and hands it on until
 * the scanner is done or the sink refuses. One process-wide hook serves every handle.
 */
#include "scanner/ScannerHandle.h"

#include "platform/ByteStream.h"

#include <atomic>
#include <cstdint>
#include <ostream>

inline namespace COPIVA_PIXEL_NS {

ScannerHandle::ScannerHandle(std::unique_ptr<Scanner> scanner) : scanner_(std::move(scanner)) { }

ScannerHandle::~ScannerHandle() = default;

void ScannerHandle::SetResolution(const IntPair& resolution)
{
    resolution_ = resolution;
    scanner_->SetResolution(resolution);
}

namespace {

std::atomic<ScanStartedHook> scanStartedHook { nullptr };

void ScanStarted()
{
    if (const ScanStartedHook hook = scanStartedHook.load()) hook();
}

// The hook once more when the scan ends, however it ends.
struct ScanEnd {
    // The hook must not throw: an exception leaving this destructor ends the program.
    ~ScanEnd() { ScanStarted(); }
};

}

void SetScanStartedHook(ScanStartedHook hook) { scanStartedHook.store(hook); }

void ScannerHandle::Scan(ScanSink& sink)
{
    // Stands before StartScan so that the hook also runs when that throws or answers null.
    const ScanEnd end;
    ScanStrip* strip = scanner_->StartScan();
    if (strip == nullptr) return;
    ScanStarted();
    if (!sink.Begin(strip)) return;
    for (bool first = true;; first = false) {
        const bool done = scanner_->ReadStrip();
        if (first) ScanStarted();
        if (!sink.Write(strip)) {
            // After the last strip there is nothing left to abort.
            if (!done) scanner_->AbortScan();
            return;
        }
        if (done) {
            sink.End(strip);
            return;
        }
    }
}

}

namespace {

void Put(std::ostream& out, const platform::ByteWriter& fields)
{
    out.write(reinterpret_cast<const char*>(fields.Data().data()), static_cast<std::streamsize>(fields.Size()));
}

}

std::ostream& WriteBmpHeader(std::ostream& out, int width, int height)
{
    // Rows are padded to four bytes: width 5 gives 15 + 3 = 18, masked to 16.
    const std::int64_t stride = (std::int64_t(width) * 3 + 3) & ~std::int64_t(3);
    const std::int64_t pixels = stride * height;
    platform::ByteWriter file;
    file.U16(0x4D42);
    // 54 is the 14-byte file header plus the 40-byte info header.
    file.U32(static_cast<std::uint32_t>(pixels + 54));
    file.U16(0);
    file.U16(0);
    file.U32(54);
    Put(out, file);
    if (!out) return out;
    platform::ByteWriter info;
    info.U32(40);
    info.I32(width);
    info.I32(height);
    info.U16(1);
    info.U16(24);
    for (int i = 0; i < 6; ++i) info.U32(0);
    Put(out, info);
    if (!out) return out;
    out.seekp(static_cast<std::streamoff>(pixels), std::ios::cur);
    return out;
}
