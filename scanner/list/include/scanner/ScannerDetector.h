#pragma once

#include "imaging/PixelOrder.h"
#include "scanner/TwainMap.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// One scanner the user can choose.
struct DetectedScanner {
#if COPIVA_PIXELS_ARE_RGB
    // The profile builder's list tells the two routes apart.
    enum Kind { DriverKind = 0, TwainKind = 1 };
    int kind = DriverKind;
#endif
    std::string displayName;
    // The scanner description file that describes it.
    std::string scannerFile;
    // Empty for a scanner reached through the driver library.
    std::string twainProductName;
    // SCSI target 1 to 7, -1 for the directly attached scanner, minus the
    // TWAIN source's Id.
    std::int32_t id = 0;

    friend bool operator==(const DetectedScanner&, const DetectedScanner&) = default;
};

// One SCSI scanner found and identified: its description file name (or the
// unknown-model text) and its target id.
struct FoundScsiScanner {
    std::string name;
    int target = 0;
};

// What the list needs of a scanner description file.
struct ScannerDescription {
    std::string name;
    std::string id;
    bool usesTwain = false;
};

// The pieces the list calls on: SCSI identification, the directly attached
// scanner's identification and the description-file readers.
struct ScannerListServices {
    std::function<std::vector<FoundScsiScanner>()> identifyScsiScanners;
    // True and the model name, or false.
    std::function<bool(std::string& name)> queryScannerName;
    std::function<std::vector<std::string>()> listScannerFiles;
    std::function<std::optional<ScannerDescription>(const std::string& file)> readScannerFile;

    // The installation's own: the SCSI finder, the driver link with
    // "scanners.dat" and the data folder's "scanners" descriptions.
    static ScannerListServices Installed();
    // Each one finds nothing.
    static ScannerListServices FindNothing();
};

// The text an unidentified scanner is listed under.
std::string_view UnknownScannerText();

// Finds the description file whose id agrees with `identity` in its first
// 24 characters; otherwise `file` is the unknown-model text and false.
bool IdentifyScannerById(const ScannerListServices& services, std::string_view identity, std::string& file);

// Reads "twainmap.dat" of the program folder into an empty map.
void LoadTwainMap(std::vector<TwainMapEntry>& map);

// The entries that the map gives one TWAIN source, after its own entry.
void AddTwainSource(const ScannerListServices& services, std::vector<DetectedScanner>& list,
                    const DetectedScanner& source, const std::vector<TwainMapEntry>& map);

// Builds the list of available scanners: the maker's scanners as WIN.INI
// says, then every TWAIN source with its mapped description files. Never
// throws; a failing route only means fewer entries.
class ScannerDetector {
public:
    // A service left empty is the installed one.
    explicit ScannerDetector(ScannerListServices services = ScannerListServices::Installed());

    void SetParentWindow(QObject* parent) { parent_ = parent; }

    std::vector<DetectedScanner> BuildScannerList();
    void AddDriverScanners(std::vector<DetectedScanner>& list);
    void AddTwainScanners(std::vector<DetectedScanner>& list);

    // The process-wide map, loaded on first use.
    static std::vector<TwainMapEntry>& ProcessTwainMap();

private:
    ScannerListServices services_;
    QObject* parent_ = nullptr;
};

}
