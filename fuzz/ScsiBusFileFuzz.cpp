// The emulated SCSI bus file. The bus reads a path, so each input is handed
// over as an in-memory file.
#include "platform/ScsiBus.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Copies the input into a memory file, opens the bus by its descriptor path and queries each
// scanner-class device. The same INQUIRY, allowing 255 bytes, is sent with a 36-byte and a 5-byte
// buffer, so replies must fit the space given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("scsibus", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        const auto bus = platform::OpenEmulatedScsiBus("/proc/self/fd/" + std::to_string(fd));
        (void)bus->AdapterCount();
        const std::array<std::uint8_t, 6> inquiry = { 0x12, 0, 0, 0, 0xFF, 0 };
        for (const platform::ScsiDeviceAddress& address : bus->ScannerClassDevices()) {
            (void)bus->DeviceType(address);
            std::array<std::uint8_t, 36> reply {};
            (void)bus->ExecuteIn(address, inquiry, reply);
            std::array<std::uint8_t, 5> shortReply {};
            (void)bus->ExecuteIn(address, inquiry, shortReply);
        }
    }
    // Closed after the inner block has destroyed the bus, since the path works only while the
    // descriptor is open.
    close(fd);
    return 0;
}
