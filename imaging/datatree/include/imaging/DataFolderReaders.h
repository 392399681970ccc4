#pragma once

#include "imaging/PrinterCaps.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/ScannerCapsRecord.h"
#include "platform/Outcome.h"
#include "scsifinder/FindSCSIScanners.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The copier's readers of its data folder (program folder + "data"): printer
// capabilities, settings records, profile records, mode names and scanner
// descriptions. Names are matched without regard to case. None throws: a file
// that cannot be read answers a failed Outcome with the reason (the file and
// what was wrong with it: missing, short, not of its kind), and the caller
// falls back.

inline constexpr std::string_view kUnknownScannerText = "(tipo de escáner desconocido)";
inline constexpr std::string_view kUnknownScannerTextProfiler = "(unknown scanner type)";
// Settings and profile records exist for modes 0 to 8.
inline constexpr int kMaxRecordIndex = 8;

std::filesystem::path GetDataDirectory();

platform::Outcome ReadPrinterCaps(std::string_view printerFolder, PrinterCaps& caps);
// The printer folder whose caps.dat names this printer (the name the profile
// builder keeps there), else one whose folder name is the printer name.
std::optional<std::string> FindPrinterFolder(std::string_view printerName);
std::vector<std::string> ListProfileFolders();
int CountProfileFolders();
std::vector<std::string> ListProfileFiles(std::string_view printerFolder);
int CountProfileFiles(std::string_view printerFolder);
std::vector<std::string> ListScannerFiles();
int CountScannerFiles();

platform::Outcome ReadScannerFile(std::string_view fileName, ScannerCapsRecord& record);
bool ScannerSupports(const ScannerCapsRecord& record, int dpi, int mode);
// The description file whose identity agrees with `identity` in its first 24
// characters; otherwise `fileName` gets the unknown-scanner text and false.
bool LookupScannerFileById(std::string_view identity, std::string& fileName,
                           std::string_view unknownText = kUnknownScannerText);

// A SCSI scanner found on the bus, named by its description file.
struct IdentifiedScsiScanner {
    int target = 0;
    std::string name;
};
using ScsiScannerFinder = std::function<std::int16_t(scannerinfo*)>;
std::vector<IdentifiedScsiScanner> IdentifyScsiScanners(const ScsiScannerFinder& finder = FindSCSIScanners,
                                                        std::string_view unknownText = kUnknownScannerText);
bool LookupScannerFileForDevice(std::string& fileName, int target, const ScsiScannerFinder& finder = FindSCSIScanners);

// The base a scanner's files have in a printer folder: the description file
// whose identity agrees with the name, or the name itself, without extension.
std::string ProfileBaseName(std::string_view scannerName);
// data\profiles\<printer folder>\<profile base>, without extension.
std::optional<std::filesystem::path> BuildProfilePath(std::string_view printerName, std::string_view scannerName);
// BuildProfilePath + ".dm"; empty on failure.
std::filesystem::path BuildDevModePath(std::string_view printerName, std::string_view scannerName);

// Record `recordIndex` of a settings file: `fileName` as an absolute path, or
// relative to the printer folder, or the printer folder's "settings.dat".
platform::Outcome ReadPrinterSettings(std::string_view printerFolder, int recordIndex,
                                      std::vector<std::uint8_t>& record,
                                      std::optional<std::string_view> fileName = std::nullopt);

// Record `modeIndex` of the scanner's profile file in the printer folder:
// the model's own file, else the one under its ProfileBaseName (where the
// profile builder stores a TWAIN source's records).
platform::Outcome ReadProfile(std::string_view profileFolder, std::string_view scannerModel, int modeIndex,
                              std::span<std::uint8_t, 2443> record);
platform::Outcome ReadProfileRecord(std::string_view scannerFile, std::string_view printerFolder, int recordIndex,
                                    std::span<std::uint8_t, 2443> record);

// For a version-2 caps record, the media names come from the scanner's .mod.
platform::Outcome ReadModeNames(PrinterCaps& caps, std::string_view scannerName);
