// Device-independent bitmap blocks, with or without a file header, shown as
// an image.
#include "platform/TarnDib.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto block = std::make_unique<std::byte[]>(size);
    std::memcpy(block.get(), data, size);
    CTarnDib dib;
    if (dib.Attach(std::move(block), size)) {
        QImage image;
        (void)dib.CreateBitmap(image);
    }
    return 0;
}
