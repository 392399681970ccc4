#pragma once

// The binary interface of the maker's scanner driver library, shared by the
// programs that load it and by the emulated library that stands in for it.
// Every value crossing it is 32 bits wide, except the sizes that the driver
// hands out as 16-bit numbers; pointers are the machine's own.

#include <cstdint>

namespace scannerdriver {

// The acquisition record filled by PMInitAcquire and PMAcquireImage. Callers
// own it; the library writes these six fields and nothing beyond them.
struct AcquisitionRecord {
    std::int32_t status = 0; // 1: ready (PMInitAcquire), success (PMAcquireImage)
    std::int32_t reserved = 0;
    std::int32_t lastLines = 0;      // nonzero: this call delivered the image's last lines
    std::int32_t linesDelivered = 0; // whole lines written into the caller's buffer
    std::int32_t width = 0;          // pixels per line
    std::int32_t height = 0;         // lines of the whole image
};
static_assert(sizeof(AcquisitionRecord) == 24, "six 32-bit fields");

// Command bytes of the protocol spoken through PMWrite and PMRead.
inline constexpr std::uint8_t kEscape = 0x1B;
inline constexpr std::uint8_t kCommandReset = 0x40;    // '@': answered by one ACK byte
inline constexpr std::uint8_t kCommandIdentity = 0x49; // 'I': answered by a reply header and the identity bytes
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kStatusError = 0x80; // bit of the reply header's status byte
inline constexpr int kReplyHeaderBytes = 4;        // STX, status, count (16-bit little-endian)

inline constexpr std::int32_t kPixelGrey = 2;   // 8 bits per pixel
inline constexpr std::int32_t kPixelColour = 5; // 24 bits per pixel, red, green, blue
inline constexpr int kRomTextBytes = 128;
inline constexpr int kGammaTableBytes = 256;
inline constexpr int kColourCoefficientBytes = 9;

// The entry points, by the names they are exported under.
using PMGetScannerStatusFn = std::int32_t();
using PMWriteFn = std::int32_t(const std::uint8_t* bytes, std::int32_t count);
using PMReadFn = std::int32_t(std::uint8_t* buffer, std::int32_t count);
using PMCloseScannerFn = std::int32_t();
using PMAbortScanFn = std::int32_t();
using PMGetRomFn = std::int32_t(char* text);
using PMGetResolutionFn = std::int32_t(const std::uint16_t** table);
using PMSetValueFn = std::int32_t(std::int32_t value);
using PMGetMaxScanFn = std::int32_t(std::int32_t reserved, std::uint16_t* width, std::uint16_t* height);
using PMSetImageSizeFn = std::int32_t(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top);
using PMGetZoomRangeFn = std::int32_t(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* step);
using PMSetGammaTableFn = std::int32_t(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue);
using PMSetColorCoeffFn = std::int32_t(const std::int8_t* matrix);
using PMInitAcquireFn = std::int32_t(std::int32_t mode, std::int32_t reserved, AcquisitionRecord* record);
using PMAcquireImageFn = std::int32_t(std::uint8_t* buffer, std::uint32_t bytes, AcquisitionRecord* record);
// Entries that callers only look up.
using PMQueryFn = std::int32_t();

}
