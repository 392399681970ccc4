#pragma once

#include "platform/DevMode.h"
#include "platform/DeviceContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The print spooler as the programs use it: the installed printers, their
// settings records, their capabilities and their device contexts.
namespace platform {

// One installed printer (the parts of a level-2 printer record we keep).
struct PrinterRecord {
    std::string name;
    std::string driver; // for a print queue, its make and model
    std::string port;   // for a print queue, its device address
};

struct PaperInfo {
    std::string name;
    int width = 0;  // tenths of a millimetre
    int height = 0; // tenths of a millimetre
};

struct ResolutionInfo {
    int x = 0;
    int y = 0;
    friend bool operator==(const ResolutionInfo&, const ResolutionInfo&) = default;
};

class Spooler {
public:
    virtual ~Spooler() = default;

    virtual std::vector<PrinterRecord> EnumPrinters() = 0;
    // OpenPrinter and GetPrinter: nullopt when there is no such printer.
    virtual std::optional<PrinterRecord> GetPrinter(std::string_view name) = 0;
    // The printer the system calls its default (empty when none).
    virtual std::string DefaultPrinterName() = 0;

    // DocumentProperties: the printer's default record; the record merged
    // and checked against the printer (false when the printer refuses it);
    // the printer's settings dialog over the record (false when cancelled;
    // the record changes only when `writeBack` is true and the dialog was
    // accepted).
    virtual std::optional<DevModeRecord> DefaultDevMode(std::string_view name) = 0;
    virtual bool MergeDevMode(std::string_view name, DevModeRecord& record) = 0;
    virtual bool ShowDevModeDialog(std::string_view name, DevModeRecord& record, bool writeBack) = 0;

    // DeviceCapabilities: nullopt stands for the answer -1 (not available).
    virtual std::optional<std::vector<PaperInfo>> Papers(std::string_view name, const DevModeRecord* record) = 0;
    virtual std::optional<std::vector<ResolutionInfo>> Resolutions(std::string_view name, const DevModeRecord* record)
        = 0;

    // CreateDC: null when the printer does not exist.
    virtual std::unique_ptr<DeviceContext> CreateDC(std::string_view name, const DevModeRecord* record) = 0;
};

// The spooler every caller uses: the real one, unless a test put its own in.
Spooler& ActiveSpooler();

class ScopedSpoolerForTesting {
public:
    explicit ScopedSpoolerForTesting(Spooler& spooler);
    ~ScopedSpoolerForTesting();
    ScopedSpoolerForTesting(const ScopedSpoolerForTesting&) = delete;
    ScopedSpoolerForTesting& operator=(const ScopedSpoolerForTesting&) = delete;

private:
    Spooler* previous_;
};

// The built-in printer that writes every document as a PDF file.
inline constexpr std::string_view kPdfPrinterName = "Copiva PDF";
inline constexpr std::string_view kPdfPrinterDriver = "Copiva PDF Writer";
inline constexpr std::string_view kPdfPrinterPort = "PDF:";

// Where the PDF printer puts its files: WIN.INI [Copiva PDF] "Folder", or a
// "Copiva" folder in the user's documents folder.
std::filesystem::path PdfOutputFolder();

// A printer that WIN.INI named and that no longer exists, and the one that
// took its place as the default.
struct ReplacedDefaultPrinter {
    std::string gone;
    std::string now;
};

// WIN.INI [windows] "device" = "name,winspool,port" of the spooler's default
// printer, written when the entry is missing. An entry whose printer no
// longer exists (the print server is down, or the queue was removed) is
// moved, as the system moves its default when a printer goes: to the print
// server's default queue, else to the built-in PDF printer; the answer then
// says which printer went away.
std::optional<ReplacedDefaultPrinter> EnsureDefaultPrinterEntry(Spooler& spooler);

}
