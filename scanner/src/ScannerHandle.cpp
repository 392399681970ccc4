/*
 * Forwards the resolution and the scan to the Scanner it owns, and writes the 54-byte head of a
 * 24-bit BMP. Scan starts the scanner, offers its strip to the sink, then alternates ReadStrip and
 * Write on that same strip until the scanner is done or the sink refuses.
 */
#include "scanner/ScannerHandle.h"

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

void ScannerHandle::Scan(ScanSink& sink)
{
    ScanStrip* strip = scanner_->StartScan();
    if (strip == nullptr) return;
    if (!sink.Begin(strip)) return;
    for (;;) {
        const bool done = scanner_->ReadStrip();
        if (!sink.Write(strip)) {
            // After the last strip nothing is left to abort; a refusal before that must stop the
            // running scan.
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

void PutLittleEndian(std::ostream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}

std::ostream& WriteBmpHeader(std::ostream& out, int width, int height)
{
    // Rows are padded to four bytes: width 5 gives 15 bytes, so a stride of 16.
    const std::int64_t stride = (std::int64_t(width) * 3 + 3) & ~std::int64_t(3);
    const std::int64_t pixels = stride * height;
    PutLittleEndian(out, 0x4D42, 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(pixels + 54), 4);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 54, 4);
    if (!out) return out;
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 24, 2);
    for (int i = 0; i < 6; ++i) PutLittleEndian(out, 0, 4);
    if (!out) return out;
    // Skips the pixel area without writing it, so the stream must be seekable.
    out.seekp(static_cast<std::streamoff>(pixels), std::ios::cur);
    return out;
}
