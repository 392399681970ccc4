/*
 * Answers capability queries about a printer by asking the spooler for its resolutions or papers
 * and packing them into the caller's buffer as fixed-size items. The result is the full number of
 * items however few the buffer could take, so a call with an empty buffer tells how much room is
 * needed. A printer the spooler does not know and a capability outside the switch both give -1.
 */
#include "platform/PrinterCapabilities.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kPaperNameSize = 64;

// Whole items of `itemSize` bytes written from `fill` into `output`.
template <typename Fill>
void WriteItems(std::span<std::byte> output, std::size_t count, std::size_t itemSize, Fill fill)
{
    // Only whole items are written: a 20-byte buffer takes 20 / 8 = 2 pairs and its last 4 bytes
    // stay untouched.
    const std::size_t room = std::min(count, output.size() / itemSize);
    for (std::size_t i = 0; i < room; ++i) fill(i, output.subspan(i * itemSize, itemSize));
}

void PutPair(std::span<std::byte> item, std::int32_t first, std::int32_t second)
{
    ByteWriter out;
    out.I32(first);
    out.I32(second);
    std::memcpy(item.data(), out.Data().data(), 8);
}

}

int DeviceCapabilities(Spooler& spooler, std::string_view device, std::string_view, int capability,
                       std::span<std::byte> output, const DevModeRecord* record)
{
    switch (capability) {
    case DC_ENUMRESOLUTIONS: {
        const auto resolutions = spooler.Resolutions(device, record);
        if (!resolutions) return -1;
        WriteItems(output, resolutions->size(), 8, [&](std::size_t i, std::span<std::byte> item) {
            PutPair(item, (*resolutions)[i].x, (*resolutions)[i].y);
        });
        return static_cast<int>(resolutions->size());
    }
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
        const auto papers = spooler.Papers(device, record);
        if (!papers) return -1;
        if (capability == DC_PAPERSIZE) {
            WriteItems(output, papers->size(), 8, [&](std::size_t i, std::span<std::byte> item) {
                PutPair(item, (*papers)[i].width, (*papers)[i].height);
            });
        } else {
            WriteItems(output, papers->size(), kPaperNameSize, [&](std::size_t i, std::span<std::byte> item) {
                std::fill(item.begin(), item.end(), std::byte { 0 });
                const std::string& name = (*papers)[i].name;
                // Cut to the field, keeping its terminator and whole
                // characters.
                std::size_t length = std::min(name.size(), kPaperNameSize - 1);
                // A byte of the form 10xxxxxx continues a UTF-8 character. If a two-byte character
                // sits at bytes 62 and 63, the cut at 63 would split it, so length drops to 62.
                while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
                    --length;
                std::memcpy(item.data(), name.data(), length);
            });
        }
        return static_cast<int>(papers->size());
    }
    default:
        return -1;
    }
}

}
