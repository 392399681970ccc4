#pragma once

#include "platform/Spooler.h"

class QPageSize;

namespace platform {

// The real spooler: every print queue of the print system, and the
// built-in PDF printer, which is always there.
class QueueSpooler final : public Spooler {
public:
    std::vector<PrinterRecord> EnumPrinters() override;
    std::optional<PrinterRecord> GetPrinter(std::string_view name) override;
    std::string DefaultPrinterName() override;
    std::optional<DevModeRecord> DefaultDevMode(std::string_view name) override;
    bool MergeDevMode(std::string_view name, DevModeRecord& record) override;
    bool ShowDevModeDialog(std::string_view name, DevModeRecord& record, bool writeBack) override;
    std::optional<std::vector<PaperInfo>> Papers(std::string_view name, const DevModeRecord* record) override;
    std::optional<std::vector<ResolutionInfo>> Resolutions(std::string_view name, const DevModeRecord* record) override;
    std::unique_ptr<DeviceContext> CreateDC(std::string_view name, const DevModeRecord* record) override;
};

// Whether a stored option may go to a queue as one of its own settings.
bool IsQueueOption(std::string_view key);

// The page size a record asks for: its paper dimensions when it gives
// them, else its paper code, else `fallback`.
QPageSize RecordPageSize(const DevMode& fields, const QPageSize& fallback);

}
