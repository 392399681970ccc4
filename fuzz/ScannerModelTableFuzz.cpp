// "scanners.dat": the SCSI identity table of scanner models.
#include "scanner/ScannerModelTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ScannerModelTable table
        = ScannerModelTable::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every record is looked up with a reply of its own length and one short of it.
    for (const ScannerRecord& record : table.Records()) {
        if (record.infoLength > 4096) continue;
        const std::vector<std::uint8_t> reply(record.infoLength, 0x20);
        (void)table.Find(reply);
        if (!reply.empty()) (void)table.Find(std::span(reply).first(reply.size() - 1));
    }
    return 0;
}
