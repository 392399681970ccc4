// Printer settings records (.dm and the printer folder's settings files):
// blocks of the size the first block's header declares. The reader takes a
// path, so each input is handed over as an in-memory file.
#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileDataFormats.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)datatree::SettingsRecordSize({ data, size });
    const int fd = memfd_create("settings", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (const int index : { 0, 1, kMaxRecordIndex }) {
        std::vector<std::uint8_t> record;
        if (ReadPrinterSettings("printer", index, record, path) && record.size() < datatree::kSettingsMinimumSize)
            __builtin_trap(); // a record too short for its own header
    }
    close(fd);
    return 0;
}
