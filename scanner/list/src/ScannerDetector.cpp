/*
 * Gathers the scanners a user can choose from two routes, the driver library and the TWAIN source
 * manager, into one list. BuildScannerList runs the driver route first and then the TWAIN route,
 * and both append to the same vector. Hardware and description files are reached through the
 * ScannerListServices functions, so these can be replaced one by one. The TWAIN map is shared by
 * the whole process and is filled by the first TWAIN pass that finds its file.
 */
#include "scanner/ScannerDetector.h"

#include "scanner/TwainSession.h"

#include "platform/Folders.h"
#include "platform/Profile.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

inline namespace COPIVA_PIXEL_NS {

namespace {

// More sources than this from one manager are not listed.
constexpr int kMostSources = 256;

// The kind field exists only in RGB builds; in the others this does nothing, and the callers need
// no #if of their own.
void MarkTwain([[maybe_unused]] DetectedScanner& entry)
{
#if COPIVA_PIXELS_ARE_RGB
    entry.kind = DetectedScanner::TwainKind;
#endif
}

// The first section with a value other than -1 wins: if KDFB3DRV has none and KDFBDRV says 0, the
// answer is 0 and KDSCDRV is not asked. A stored -1 counts as absent.
int DriverType()
{
    for (const char* section : { "KDFB3DRV", "KDFBDRV", "KDSCDRV" }) {
        const int value = platform::GetProfileInt(section, "DriverType", -1);
        if (value != -1) return value;
    }
    return -1;
}

}

ScannerListServices ScannerListServices::FindNothing()
{
    ScannerListServices services;
    services.identifyScsiScanners = [] { return std::vector<FoundScsiScanner>(); };
    services.queryScannerName = [](std::string& name) {
        // The text is set although the result is false, so it must not be taken for a model name.
        name = "No Scanner Found";
        return false;
    };
    services.listScannerFiles = [] { return std::vector<std::string>(); };
    services.readScannerFile = [](const std::string&) { return std::optional<ScannerDescription>(); };
    return services;
}

std::string_view UnknownScannerText()
{
#if COPIVA_PIXELS_ARE_RGB
    return "(unknown scanner type)";
#else
    return "(tipo de escáner desconocido)";
#endif
}

bool IdentifyScannerById(const ScannerListServices& services, std::string_view identity, std::string& file)
{
    // Both sides are cut to 24 characters and then compared for equality. A shorter id must
    // therefore equal the whole identity; an id of 10 characters does not match a longer identity
    // that merely begins with it.
    const auto prefix = [](std::string_view text) { return text.substr(0, std::min<std::size_t>(text.size(), 24)); };
    for (const std::string& name : services.listScannerFiles()) {
        const auto description = services.readScannerFile(name);
        if (description && prefix(description->id) == prefix(identity)) {
            file = name;
            return true;
        }
    }
    file = std::string(UnknownScannerText());
    return false;
}

void LoadTwainMap(std::vector<TwainMapEntry>& map)
{
    // A map with entries counts as loaded. If the file is missing or yields no blocks, the map
    // stays empty and the next call tries again.
    if (!map.empty()) return;
    std::ifstream file(platform::ResolvePath(platform::ProgramDirectory(), "twainmap.dat"), std::ios::binary);
    if (!file) return;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    map = ParseTwainMap(text);
}

void AddTwainSource(const ScannerListServices& services, std::vector<DetectedScanner>& list,
                    const DetectedScanner& source, const std::vector<TwainMapEntry>& map)
{
    for (const TwainMapEntry& block : map) {
        // The loop does not stop at a match, so several blocks with the same product name all add
        // their files.
        if (block.productName != source.twainProductName) continue;
        for (const std::string& file : block.scannerFiles) {
            const auto description = services.readScannerFile(file);
            // Skips files that can't be read and those meant for the driver route, even if the map
            // names them.
            if (!description || !description->usesTwain) continue;
            DetectedScanner entry;
            MarkTwain(entry);
            entry.displayName = source.displayName + ": " + description->name;
            entry.scannerFile = file;
            entry.twainProductName = source.twainProductName;
            entry.id = source.id;
            list.push_back(std::move(entry));
        }
    }
}

ScannerDetector::ScannerDetector(ScannerListServices services) : services_(std::move(services))
{
    const bool complete = services_.identifyScsiScanners && services_.queryScannerName && services_.listScannerFiles
        && services_.readScannerFile;
    // Avoids building the installed services when the caller supplied all four functions.
    if (complete) return;
    ScannerListServices installed = ScannerListServices::Installed();
    if (!services_.identifyScsiScanners) services_.identifyScsiScanners = std::move(installed.identifyScsiScanners);
    if (!services_.queryScannerName) services_.queryScannerName = std::move(installed.queryScannerName);
    if (!services_.listScannerFiles) services_.listScannerFiles = std::move(installed.listScannerFiles);
    if (!services_.readScannerFile) services_.readScannerFile = std::move(installed.readScannerFile);
}

std::vector<TwainMapEntry>& ScannerDetector::ProcessTwainMap()
{
    // Starts empty; AddTwainScanners fills it through LoadTwainMap. Callers get a reference to the
    // one shared map, not a copy.
    static std::vector<TwainMapEntry> map;
    return map;
}

std::vector<DetectedScanner> ScannerDetector::BuildScannerList()
{
    std::vector<DetectedScanner> list;
    // Each route has its own try block, so an exception in the driver route does not keep the
    // TWAIN sources off the list. Entries added before the exception stay.
    try {
        AddDriverScanners(list);
    } catch (...) {
    }
    try {
        AddTwainScanners(list);
    } catch (...) {
    }
    return list;
}

void ScannerDetector::AddDriverScanners(std::vector<DetectedScanner>& list)
{
    const int type = DriverType();
    // No section names a driver type, so the driver library is not asked at all.
    if (type == -1) return;
    std::vector<FoundScsiScanner> found;
    if (type == 0) {
        found = services_.identifyScsiScanners();
        // An empty first answer is given one more try; the name query below gets the same second
        // chance.
        if (found.empty()) found = services_.identifyScsiScanners();
    } else {
        std::string model;
        bool named = services_.queryScannerName(model);
        if (!named) named = services_.queryScannerName(model);
        std::string file;
        // The reported model name is only an identity; the list needs the description file that
        // goes with it. Without a match nothing is added, and -1 marks the directly attached
        // scanner.
        if (named && IdentifyScannerById(services_, model, file)) found.push_back({ file, -1 });
    }
    for (const FoundScsiScanner& scanner : found) {
        const auto description = services_.readScannerFile(scanner.name);
        // Descriptions marked for TWAIN are left to the other route, and names without a readable
        // description are dropped.
        if (!description || description->usesTwain) continue;
        DetectedScanner entry;
        entry.displayName = description->name;
        entry.scannerFile = scanner.name;
        entry.id = scanner.target;
        list.push_back(std::move(entry));
    }
}

void ScannerDetector::AddTwainScanners(std::vector<DetectedScanner>& list)
{
    std::vector<TwainMapEntry>& map = ProcessTwainMap();
    LoadTwainMap(map);
    TwainSession session;
    session.SetParentWindow(parent_);
    session.LoadSourceManager();
    session.OpenSourceManager();
    TW_IDENTITY identity {};
    // The results of loading and opening the manager are not looked at; this return code alone
    // decides whether the loop runs.
    TW_UINT16 rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    // The limit ends the loop even if a manager keeps answering MSG_GETNEXT with success.
    for (int count = 0; rc == TWRC_SUCCESS && count < kMostSources; ++count) {
        // Bounded by the field size, as a product name might fill the field without a terminator.
        const std::string name(identity.ProductName, strnlen(identity.ProductName, sizeof identity.ProductName));
        DetectedScanner entry;
        MarkTwain(entry);
        entry.displayName = name;
        entry.scannerFile = ProductNameAsFileName(name);
        entry.twainProductName = name;
        // The Id is unsigned, so it is capped before the sign changes: 5 becomes -5, and
        // 4294967295 becomes -2147483647 instead of overflowing. An Id of 1 gives -1, as for the
        // directly attached scanner, so twainProductName has to tell the two apart.
        entry.id
            = -static_cast<std::int32_t>(std::min<TW_UINT32>(identity.Id, std::numeric_limits<std::int32_t>::max()));
        // Copied, not moved, because AddTwainSource still reads the entry to build the mapped ones
        // that follow it.
        list.push_back(entry);
        AddTwainSource(services_, list, entry, map);
        // Cleared so that nothing of the previous source is left in fields the manager does not
        // fill.
        identity = {};
        rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
}

}
