/*
 * Presents the print queues and a built-in PDF printer through one interface, trading device
 * settings as DevMode records and drawing through device contexts. DefaultDevMode supplies the
 * baseline record, and MergeDevMode and CreateDC both fall back on it for what a caller's record
 * lacks. CreateDC turns a record into a PageSetup and pairs it with a DocumentOutput, which
 * creates the work file and later delivers it to a folder or to CUPS. Both kinds of printer use
 * the same PageDeviceContext, so they differ only in margins, resolution and output. The rest
 * selects the active spooler and repairs the default printer entry in the profile.
 */
#include "QueueSpooler.h"

#include "FolderDelivery.h"
#include "PageDeviceContext.h"
#include "platform/Folders.h"
#include "platform/ProcessFiles.h"
#include "platform/Profile.h"

#include <QMarginsF>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint16_t kDriverVersion = 1;
constexpr std::uint16_t kDriverExtra = 256;
// Marks a paper that has no standard code. Real codes lie between 1 and 255, so SetPaperFields
// writes this value for anything outside that range and RecordPageSize refuses to look it up.
constexpr std::int16_t kUserPaperCode = 256;
constexpr int kPdfDefaultDpi = 300;
// The built-in printer keeps a quarter inch clear on every side, like a
// desktop printer, so that its pages show where the printable area lies.
constexpr double kPdfMarginPoints = 18.0;

bool IsPdfPrinter(std::string_view name) { return name == kPdfPrinterName; }

// The length is passed along because a string_view need not end in a null byte.
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Looks a queue up by name. An empty name or one Qt does not know gives nullopt, and callers treat
// that as "no such printer".
std::optional<QPrinterInfo> QueueInfo(std::string_view name)
{
    if (name.empty()) return std::nullopt;
    QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(name));
    if (info.isNull()) return std::nullopt;
    return info;
}

std::vector<QPageSize> PdfPageSizes()
{
    return { QPageSize(QPageSize::Letter),  QPageSize(QPageSize::Legal), QPageSize(QPageSize::Executive),
             QPageSize(QPageSize::Tabloid), QPageSize(QPageSize::A3),    QPageSize(QPageSize::A4),
             QPageSize(QPageSize::A5) };
}

std::vector<int> PdfResolutions() { return { 150, 300, 600, 1200 }; }

// Paper names as printer drivers give them ("Letter", not "US Letter"),
// so that they meet the standard paper names of the profile data.
std::string PaperName(const QPageSize& size)
{
    switch (size.id()) {
    case QPageSize::Letter:
        return "Letter";
    case QPageSize::Legal:
        return "Legal";
    default:
        return size.name().toStdString();
    }
}

std::int16_t TenthsOfMillimetre(double millimetres)
{
    return static_cast<std::int16_t>(std::lround(millimetres * 10.0));
}

// Writes size, code and form name together so that the three keep describing the same paper. The
// dimensions are those of the unrotated sheet, since orientation has its own field. A4 gives 2100
// by 2970 with code 9, while a size without a Windows code gets kUserPaperCode and is then known
// by its dimensions alone.
void SetPaperFields(DevMode& fields, const QPageSize& size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    fields.dmPaperWidth = TenthsOfMillimetre(mm.width());
    fields.dmPaperLength = TenthsOfMillimetre(mm.height());
    const int code = size.windowsId();
    fields.dmPaperSize = code > 0 && code < kUserPaperCode ? static_cast<std::int16_t>(code) : kUserPaperCode;
    CopyToField(fields.dmFormName, PaperName(size));
}

// The fields a record made or merged here declares as filled in. RecordPageSize consults these
// bits before it trusts a paper field, so a bit belongs here only if MakeDefaultRecord sets its
// field.
constexpr std::uint32_t kAllFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES
    | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_FORMNAME | DM_MEDIATYPE;

DevModeRecord MakeDefaultRecord(std::string_view name, const QPageSize& paper, int dpi, bool colour)
{
    DevModeRecord record(name, kDriverVersion, kDriverExtra);
    // This is a local copy, so the changes below reach the record only through SetPublic.
    DevMode fields = record.Public();
    fields.dmFields = kAllFields;
    fields.dmOrientation = DMORIENT_PORTRAIT;
    SetPaperFields(fields, paper);
    fields.dmScale = 100;
    fields.dmCopies = 1;
    fields.dmPrintQuality = static_cast<std::int16_t>(dpi);
    fields.dmYResolution = static_cast<std::int16_t>(dpi);
    fields.dmColor = colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    fields.dmMediaType = 1;
    record.SetPublic(fields);
    return record;
}

// Asks Qt for the resolution a printer object set up for this queue ends up with, and uses the PDF
// default if the answer is not positive, so callers always get a usable dpi.
int QueueDefaultResolution(const QPrinterInfo& info)
{
    QPrinter printer(info, QPrinter::HighResolution);
    const int dpi = printer.resolution();
    return dpi > 0 ? dpi : kPdfDefaultDpi;
}

// Named after this process, so that the next start removes a work file that
// a kill left behind.
Fallible<std::filesystem::path> MakeWorkFile(const std::filesystem::path& folder, std::string_view stem)
{
    auto made = CreateProcessFile(folder, stem);
    if (!made) return Outcome::Failed("no se puede crear un archivo de trabajo en " + made.Reason());
    return made;
}

class PdfFolderOutput final : public DocumentOutput {
public:
    Fallible<std::filesystem::path> CreateWorkFile() override
    {
        // The folder is looked up once per document and kept for Deliver, so CreateWorkFile has to
        // run first. A profile change while the document is being drawn does not move its
        // destination.
        folder_ = PdfOutputFolder();
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        // create_directories alone does not settle that the path is a folder, so it is checked
        // again. The last test keeps an error reported by is_directory itself from being
        // overwritten by the more general not_a_directory.
        if (!error && !std::filesystem::is_directory(folder_, error) && !error)
            error = std::make_error_code(std::errc::not_a_directory);
        if (error)
            return Outcome::Failed("no se puede crear la carpeta de los PDF " + folder_.string() + ": "
                                   + error.message());
        // Drawn outside the user's folder, so that a crash leaves nothing there.
        std::filesystem::path temp = TempDirectory();
        // Without a temporary directory the work file goes into the destination folder, which
        // exists by now.
        if (temp.empty()) temp = folder_;
        return MakeWorkFile(temp, kPrintFileStem);
    }

    Outcome Deliver(const std::filesystem::path& workFile, const std::string& docName) override
    {
        // link gives the finished file a second name and fails when that name is already taken,
        // whereas a rename would replace the existing document.
        return DeliverIntoFolder(workFile, folder_, SafeFileStem(docName),
                                 [](const char* from, const char* to) { return ::link(from, to); });
    }

private:
    std::filesystem::path folder_;
};

// Sends the finished PDF to a CUPS queue. The options are fixed when the context is created, so
// each document drawn through it is submitted with the same ones.
class QueueOutput final : public DocumentOutput {
public:
    QueueOutput(std::string queue, std::vector<std::pair<std::string, std::string>> options)
        : queue_(std::move(queue)), options_(std::move(options))
    {
    }

    Fallible<std::filesystem::path> CreateWorkFile() override
    {
        std::filesystem::path folder = TempDirectory();
        if (folder.empty()) folder = ".";
        return MakeWorkFile(folder, kQueueFileStem);
    }

    Outcome Deliver(const std::filesystem::path& workFile, const std::string& docName) override
    {
        cups_option_t* options = nullptr;
        int count = 0;
        // cupsAddOption may reallocate the array and returns the new count, so both are carried
        // from one call to the next. A key that occurs twice ends up with its later value.
        for (const auto& [key, value] : options_) count = cupsAddOption(key.c_str(), value.c_str(), count, &options);
        const int job = cupsPrintFile(queue_.c_str(), workFile.c_str(), docName.c_str(), count, options);
        cupsFreeOptions(count, options);
        // cupsPrintFile returns the job number, or 0 if the job was not accepted. In that case the
        // reason comes from the library's last error, which may be null or empty.
        if (job > 0) return Outcome::Done();
        const char* said = cupsLastErrorString();
        return Outcome::Failed("la cola de impresión " + queue_
                               + " rechazó el trabajo: " + (said && *said ? said : "sin motivo"));
    }

private:
    std::string queue_;
    std::vector<std::pair<std::string, std::string>> options_;
};

// Turns a record into what the device context needs, replacing unusable values one by one. The
// caller provides the margins and fallbacks because they depend on the printer.
PageSetup SetupFrom(const DevMode& fields, const QPageSize& fallbackPaper, const QMarginsF& margins, int fallbackDpi)
{
    PageSetup setup;
    const QPageSize paper = RecordPageSize(fields, fallbackPaper);
    const auto orientation
        = fields.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The margins are passed twice, as the current margins and as the minimum the layout allows,
    // so the page starts out with the largest printable area.
    setup.layout = QPageLayout(paper, orientation, margins, QPageLayout::Point, margins);
    // Print quality can be a negative symbolic level instead of a dpi, so only positive values
    // count. A quality of -4 with a Y resolution of 600 gives 600; if neither is positive, the
    // fallback is used.
    setup.dpi = fields.dmPrintQuality > 0 ? fields.dmPrintQuality
        : fields.dmYResolution > 0        ? fields.dmYResolution
                                          : fallbackDpi;
    setup.colour = fields.dmColor != DMCOLOR_MONOCHROME;
    setup.copies = fields.dmCopies > 0 ? fields.dmCopies : 1;
    return setup;
}

} // namespace

// Options from a stored settings record reach the queue only as the
// queue's own settings: never as job attributes that would change where,
// whether or as whom the job prints.
bool IsQueueOption(std::string_view key)
{
    // The length limit and the plain character set come first, so spaces, slashes, equal signs and
    // non-ASCII bytes are refused whatever the name. A key of 64 characters can pass, one of 65
    // cannot.
    if (key.empty() || key.size() > 64) return false;
    for (const char c : key) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!plain) return false;
    }
    // These are compared as prefixes, so "job-hold-until" is refused through "job-". The list
    // below needs an exact match: "copies" is refused there, while "ColorModel" passes both.
    for (const std::string_view reserved : { "job-", "document-", "printer-", "requesting-", "notify-" })
        if (key.substr(0, reserved.size()) == reserved) return false;
    for (const std::string_view reserved : { "copies", "PageSize", "media", "destination-uris", "attributes-charset",
                                             "attributes-natural-language", "compression", "ipp-attribute-fidelity" })
        if (key == reserved) return false;
    return true;
}

QPageSize RecordPageSize(const DevMode& fields, const QPageSize& fallback)
{
    // Dimensions count only when both flags are set and both values are positive; a width alone
    // falls through to the paper code.
    if ((fields.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH)
        && fields.dmPaperWidth > 0 && fields.dmPaperLength > 0) {
        // Tenths go back to millimetres, so 2100 by 2970 becomes 210.0 by 297.0. The fuzzy match
        // lets a size that is slightly off through rounding still resolve to the standard paper,
        // here A4, instead of a custom one.
        const QSizeF mm(fields.dmPaperWidth / 10.0, fields.dmPaperLength / 10.0);
        QPageSize size(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        if (size.isValid()) return size;
    }
    if ((fields.dmFields & DM_PAPERSIZE) && fields.dmPaperSize > 0 && fields.dmPaperSize < kUserPaperCode) {
        QPageSize size(QPageSize::id(fields.dmPaperSize));
        // Qt answers Custom for a code it does not know. That carries no dimensions to print with,
        // so the fallback is used instead.
        if (size.isValid() && size.id() != QPageSize::Custom) return size;
    }
    return fallback;
}

std::vector<PrinterRecord> QueueSpooler::EnumPrinters()
{
    std::vector<PrinterRecord> printers;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        // A queue that disappears between the listing and this lookup is left out.
        if (auto record = GetPrinter(name.toStdString())) printers.push_back(*record);
    }
    // The PDF printer's record is built without any lookup, so the optional always has a value
    // here. It comes last, and the list is never empty.
    printers.push_back(*GetPrinter(kPdfPrinterName));
    return printers;
}

std::optional<PrinterRecord> QueueSpooler::GetPrinter(std::string_view name)
{
    if (IsPdfPrinter(name))
        return PrinterRecord { std::string(kPdfPrinterName), std::string(kPdfPrinterDriver),
                               std::string(kPdfPrinterPort) };
    const auto info = QueueInfo(name);
    if (!info) return std::nullopt;
    PrinterRecord record;
    record.name = info->printerName().toStdString();
    record.driver = info->makeAndModel().toStdString();
    // Qt does not tell where a queue prints to; the print system does.
    const std::string queue(name);
    // Asks CUPS for the destination's attributes. The returned destination belongs to this
    // function and is freed once its strings have been copied into the record.
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr)) {
        if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) record.port = uri;
        if (record.driver.empty())
            if (const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options))
                record.driver = model;
        cupsFreeDests(1, dest);
    }
    // The port is never left empty: a queue without a device URI gets one made from its name, so
    // "Office" becomes "cups:Office". EnsureDefaultPrinterEntry writes this port into the profile.
    if (record.port.empty()) record.port = "cups:" + record.name;
    return record;
}

std::string QueueSpooler::DefaultPrinterName()
{
    const QString name = QPrinterInfo::defaultPrinterName();
    // With no system default, the PDF printer takes its place, so the name returned is not empty.
    return name.isEmpty() ? std::string(kPdfPrinterName) : name.toStdString();
}

std::optional<DevModeRecord> QueueSpooler::DefaultDevMode(std::string_view name)
{
    if (IsPdfPrinter(name)) return MakeDefaultRecord(name, QPageSize(QPageSize::Letter), kPdfDefaultDpi, true);
    const auto info = QueueInfo(name);
    if (!info) return std::nullopt;
    QPageSize paper = info->defaultPageSize();
    if (!paper.isValid()) paper = QPageSize(QPageSize::Letter);
    // Only an explicit greyscale default makes the record monochrome.
    const bool colour = info->defaultColorMode() != QPrinter::GrayScale;
    return MakeDefaultRecord(name, paper, QueueDefaultResolution(*info), colour);
}

// Adapts a caller's record to the named printer, filling gaps from that printer's defaults. On
// false the record is unchanged, because it is written only at the end.
bool QueueSpooler::MergeDevMode(std::string_view name, DevModeRecord& record)
{
    auto defaults = DefaultDevMode(name);
    if (!defaults) return false;
    const DevMode base = defaults->Public();
    DevMode fields = record.Public();
    // Differing structure or driver data sizes mean the record is laid out for something else, so
    // it is refused rather than merged.
    if (fields.dmSize != base.dmSize || fields.dmDriverExtra != base.dmDriverExtra) return false;
    // Fields the record does not name keep what the record holds; the
    // named ones are checked and completed.
    const QPageSize basePaper = RecordPageSize(base, QPageSize(QPageSize::Letter));
    const QPageSize paper = RecordPageSize(fields, basePaper);
    // The paper is resolved while dmFields still holds the caller's own flags. Setting kAllFields
    // before this point would make stale paper values look requested.
    if (fields.dmFields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) SetPaperFields(fields, paper);
    if (fields.dmPrintQuality <= 0) fields.dmPrintQuality = base.dmPrintQuality;
    // Runs after the quality has been completed, because it copies it: a quality of 600 with no Y
    // resolution gives 600 by 600, and with neither set both take the printer's default.
    if (fields.dmYResolution <= 0) fields.dmYResolution = fields.dmPrintQuality;
    if (fields.dmOrientation != DMORIENT_LANDSCAPE) fields.dmOrientation = DMORIENT_PORTRAIT;
    if (fields.dmColor != DMCOLOR_MONOCHROME) fields.dmColor = DMCOLOR_COLOR;
    if (fields.dmCopies <= 0) fields.dmCopies = 1;
    CopyToField(fields.dmDeviceName, name);
    fields.dmFields = kAllFields;
    record.SetPublic(fields);
    return true;
}

// Shows Qt's page setup dialog, starting from the record's paper and orientation. It returns false
// for an unknown printer or a cancelled dialog.
bool QueueSpooler::ShowDevModeDialog(std::string_view name, DevModeRecord& record, bool writeBack)
{
    if (!GetPrinter(name)) return false;
    const DevMode fields = record.Public();
    QPrinter printer(QPrinter::HighResolution);
    if (!IsPdfPrinter(name)) printer.setPrinterName(ToQString(name));
    printer.setPageSize(RecordPageSize(fields, QPageSize(QPageSize::Letter)));
    printer.setPageOrientation(fields.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    QPageSetupDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Only paper and orientation are taken from the dialog; other fields keep the record's values.
    // Without writeBack an accepted dialog still returns true but leaves the record as it was.
    if (writeBack) {
        DevMode changed = fields;
        SetPaperFields(changed, printer.pageLayout().pageSize());
        changed.dmOrientation
            = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        record.SetPublic(changed);
    }
    return true;
}

// Sizes are in tenths of a millimetre, as in DevMode. Nullopt means the printer is unknown, while
// an empty list means the queue reports no sizes. The record does not affect the answer.
std::optional<std::vector<PaperInfo>> QueueSpooler::Papers(std::string_view name, const DevModeRecord*)
{
    std::vector<QPageSize> sizes;
    if (IsPdfPrinter(name)) {
        sizes = PdfPageSizes();
    } else {
        const auto info = QueueInfo(name);
        if (!info) return std::nullopt;
        const auto listed = info->supportedPageSizes();
        sizes.assign(listed.begin(), listed.end());
    }
    std::vector<PaperInfo> papers;
    for (const QPageSize& size : sizes) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        papers.push_back({ PaperName(size), TenthsOfMillimetre(mm.width()), TenthsOfMillimetre(mm.height()) });
    }
    return papers;
}

std::optional<std::vector<ResolutionInfo>> QueueSpooler::Resolutions(std::string_view name, const DevModeRecord*)
{
    std::vector<int> dpis;
    if (IsPdfPrinter(name)) {
        dpis = PdfResolutions();
    } else {
        const auto info = QueueInfo(name);
        if (!info) return std::nullopt;
        const auto listed = info->supportedResolutions();
        dpis.assign(listed.begin(), listed.end());
    }
    std::vector<ResolutionInfo> resolutions;
    // Each value is a single dpi that applies to both axes, so 600 is listed as 600 by 600.
    for (const int dpi : dpis) resolutions.push_back({ dpi, dpi });
    return resolutions;
}

// Builds a context for the printer, or returns null if it is unknown. Without a record the
// printer's defaults are used, and even with one they supply the paper it fails to name.
std::unique_ptr<DeviceContext> QueueSpooler::CreateDC(std::string_view name, const DevModeRecord* record)
{
    const auto defaults = DefaultDevMode(name);
    if (!defaults) return nullptr;
    const DevMode base = defaults->Public();
    const DevMode fields = record ? record->Public() : base;
    const QPageSize basePaper = RecordPageSize(base, QPageSize(QPageSize::Letter));

    if (IsPdfPrinter(name)) {
        const QMarginsF margins(kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints);
        return std::make_unique<PageDeviceContext>(SetupFrom(fields, basePaper, margins, kPdfDefaultDpi),
                                                   std::make_unique<PdfFolderOutput>());
    }

    const auto info = QueueInfo(name);
    if (!info) return nullptr;
    const QPageSize paper = RecordPageSize(fields, basePaper);
    // The queue's own unprintable margins for this paper.
    QPrinter native(*info, QPrinter::HighResolution);
    // The paper must be set before the margins are read, since a queue's minimum margins can
    // differ from one size to another.
    native.setPageSize(paper);
    const QMarginsF margins = native.pageLayout().minimumMargins();
    PageSetup setup = SetupFrom(fields, basePaper, margins, QueueDefaultResolution(*info));

    std::vector<std::pair<std::string, std::string>> options;
    if (record)
        for (auto& option : record->Options())
            if (IsQueueOption(option.first)) options.push_back(std::move(option));
    // Paper and copies are added after the filter, which refuses both names, so they come from the
    // resolved setup and cannot be overridden by a stored option.
    if (!paper.key().isEmpty()) options.emplace_back("PageSize", paper.key().toStdString());
    if (setup.copies > 1) options.emplace_back("copies", std::to_string(setup.copies));
    return std::make_unique<PageDeviceContext>(std::move(setup),
                                               std::make_unique<QueueOutput>(std::string(name), std::move(options)));
}

namespace {
Spooler* testSpooler = nullptr;
}

// The real spooler is created on first use and lives until the program ends. A test replacement
// takes precedence for as long as it is set.
Spooler& ActiveSpooler()
{
    static QueueSpooler real;
    return testSpooler ? *testSpooler : real;
}

// Remembers the spooler it replaces, so scopes can be nested if they end in reverse order. Only a
// pointer is kept, so the given spooler must outlive the scope.
ScopedSpoolerForTesting::ScopedSpoolerForTesting(Spooler& spooler) : previous_(testSpooler) { testSpooler = &spooler; }

ScopedSpoolerForTesting::~ScopedSpoolerForTesting() { testSpooler = previous_; }

// A folder configured in the profile is used exactly as given. Otherwise a subfolder of the
// documents directory is chosen, with HOME and then the current directory as fallbacks. The folder
// is not created here.
std::filesystem::path PdfOutputFolder()
{
    const std::string configured = GetProfileString("Copiva PDF", "Folder", "");
    if (!configured.empty()) return std::filesystem::path(configured);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QString::fromLocal8Bit(std::getenv("HOME") ? std::getenv("HOME") : ".");
    return std::filesystem::path(documents.toStdString()) / "Copiva";
}

// Makes the profile's default printer entry name a printer that exists. An entry such as
// "Office,winspool,cups:Office" stays if "Office" is found; otherwise the system default is
// written, or the PDF printer if that default cannot be looked up.
std::optional<ReplacedDefaultPrinter> EnsureDefaultPrinterEntry(Spooler& spooler)
{
    const std::string entry = GetProfileString("windows", "device", "");
    // The device is the entry up to its first comma; an entry without a
    // device names no printer and is left as it stands.
    const std::string named = entry.substr(0, entry.find(','));
    if (!entry.empty() && (named.empty() || spooler.GetPrinter(named))) return std::nullopt;
    auto printer = spooler.GetPrinter(spooler.DefaultPrinterName());
    if (!printer) printer = spooler.GetPrinter(kPdfPrinterName);
    if (!printer) return std::nullopt;
    WriteProfileString("windows", "device", printer->name + ",winspool," + printer->port);
    // Filling in a missing entry replaces nothing, so only the loss of a named printer is reported
    // to the caller, with the old and new names.
    if (entry.empty()) return std::nullopt;
    return ReplacedDefaultPrinter { named, printer->name };
}

}
