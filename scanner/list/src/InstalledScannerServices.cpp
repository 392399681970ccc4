// The scanner list over the installation's real pieces: the SCSI finder
// with the description files' identities, the driver link with
// "scanners.dat", and the data folder's readers.

#include "scanner/ScannerDetector.h"
#include "scanner/ScannerIdentification.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/DataLog.h"

#include <array>
#include <cstring>

inline namespace COPIVA_PIXEL_NS {

namespace {

// Scanners that match no description come back under UnknownScannerText() as their name. The names
// can be moved out because the returned list is a temporary that lives just for this loop.
std::vector<FoundScsiScanner> IdentifyInstalledScsiScanners()
{
    std::vector<FoundScsiScanner> found;
    for (IdentifiedScsiScanner& scanner : IdentifyScsiScanners(FindSCSIScanners, UnknownScannerText()))
        found.push_back({ std::move(scanner.name), scanner.target });
    return found;
}

bool QueryInstalledScannerName(std::string& name)
{
    // The zeroed buffer and the bounded strnlen keep the read inside 32 bytes even if the name
    // fills them without a terminator. The name is assigned on failure too, so callers must go by
    // the result.
    std::array<char, 32> text {};
    const bool found = QueryScannerName(text) == 1;
    name.assign(text.data(), strnlen(text.data(), text.size()));
    return found;
}

// A description that can't be read becomes a logged warning and an empty result, so one bad file
// costs its own entry and not the whole list.
std::optional<ScannerDescription> ReadInstalledScannerFile(const std::string& file)
{
    ScannerCapsRecord record;
    if (const platform::Outcome read = ReadScannerFile(file, record); !read) {
        qCWarning(lcDataTree, "scanner description left out of the list: %s", read.Reason().c_str());
        return std::nullopt;
    }
    return ScannerDescription { record.GetName(), record.identity, record.UsesTwain() };
}

}

ScannerListServices ScannerListServices::Installed()
{
    ScannerListServices services;
    services.identifyScsiScanners = IdentifyInstalledScsiScanners;
    services.queryScannerName = QueryInstalledScannerName;
    services.listScannerFiles = [] { return ListScannerFiles(); };
    services.readScannerFile = ReadInstalledScannerFile;
    return services;
}

}
