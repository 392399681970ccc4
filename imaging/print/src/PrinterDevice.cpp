/*
 * Keeps one selected printer consistent: its names come from the spooler, its capabilities and
 * settings record from injected readers, its page measures from a device context made with that
 * record. Selecting a printer reads the capabilities first, because the record is looked up by
 * media index and capability name, then builds the context and measures it. Changes of paper,
 * media type or resolution go into the record and then into a fresh context. The paper list and
 * media table are shared by the whole process, so rebuilding them changes what existing indexes
 * mean. While a hold counts an open document, the context is kept and these changes are refused.
 */
#include "imaging/PrinterDevice.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/ImageFit.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"

#include <cctype>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// 1 / 25.4. Paper sizes in tenths of a millimetre are divided by 10 first: 2100 becomes 210 mm,
// about 8.27 inches.
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr std::size_t kMaxResolutions = 50;
constexpr std::string_view kSettingsFolder = "win95\\";

// Paper names a copy is never printed on: centred feeds, user sizes and
// landscape forms.
constexpr std::array<std::string_view, 8> kSkippedPaperWords = {
    "center", "Center", "user", "User", "USER", "land", "Land", "LAND",
};

// Compares byte by byte, so "a4 borderless" starts with "A4". An empty prefix matches any text.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which accented letters can
    // be where char is signed.
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The paper a printer's default settings record names: by its form name,
// or by its size within half a millimetre.
class QueueDefaultPaper {
public:
    // Without a record the name stays empty and the sizes 0, so both questions below answer no and
    // the caller needs no check of its own.
    explicit QueueDefaultPaper(const std::optional<platform::DevModeRecord>& record)
    {
        if (!record) return;
        const platform::DevMode fields = record->Public();
        name_ = platform::FieldText(fields.dmFormName);
        width_ = fields.dmPaperWidth;
        height_ = fields.dmPaperLength;
    }
    bool HasName(const std::string& name) const { return !name_.empty() && name == name_; }
    bool HasSize(int width, int height) const
    {
        // With a default width of 2100, a paper of 2095 still matches and one of 2094 does not.
        // This absorbs rounding between inch and millimetre sizes.
        constexpr int kTolerance = 5; // tenths of a millimetre
        return width_ > 0 && height_ > 0 && std::abs(width - width_) <= kTolerance
            && std::abs(height - height_) <= kTolerance;
    }

private:
    std::string name_;
    int width_ = 0;  // tenths of a millimetre
    int height_ = 0; // tenths of a millimetre
};

// Keeps a missing measure from becoming a zero page size: 0 becomes 0.01. Values from 0.001 up
// pass unchanged, so 0.005 stays 0.005.
double AtLeastOneHundredth(double inches) { return inches < 0.001 ? 0.01 : inches; }

std::string DecimalText(int value)
{
    // The longest int, "-2147483648", takes 11 characters, so the conversion cannot run out of
    // room. to_chars writes no terminator; the text ends at result.ptr.
    std::array<char, 16> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// "device,driver,port": the device up to the first comma, then the driver
// and the port as the next two words separated by commas or spaces.
struct DeviceEntry {
    std::string device, driver, port;
};

// "Office Printer,winspool,LPT1:" gives the device "Office Printer", whose space survives because
// that part is cut at the comma alone, then "winspool" and "LPT1:". Empty words are dropped rather
// than kept as places, so "Office,,LPT1:" gives the driver "LPT1:" and no port.
DeviceEntry SplitDeviceEntry(std::string_view entry)
{
    DeviceEntry parts;
    std::vector<std::string> words;
    const auto comma = entry.find(',');
    std::string_view first = entry.substr(0, comma);
    if (!first.empty()) words.emplace_back(first);
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
    if (first.empty()) {
        // The device itself is missing: nothing after it counts.
        return parts;
    }
    parts.device = words[0];
    std::string current;
    for (const char c : rest) {
        if (c == ',' || c == ' ') {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next word.
            current.clear();
        } else {
            current += c;
        }
    }
    // The last word has no separator behind it and is added here.
    if (!current.empty()) words.push_back(std::move(current));
    if (words.size() > 1) parts.driver = words[1];
    if (words.size() > 2) parts.port = words[2];
    return parts;
}

// The printer's data as the program folder's data tree holds it.
PrinterDataReaders DataFolderPrinterReaders()
{
    PrinterDataReaders readers;
    readers.findPrinterFolder = [](const std::string& printerName, std::string& folder) {
        auto found = FindPrinterFolder(printerName);
        // 0 and 1 are the whole answer the caller tests. When no folder is found, `folder` is left
        // untouched.
        if (!found) return 0;
        folder = std::move(*found);
        return 1;
    };
    readers.readPrinterCaps
        = [](const std::string& folder, PrinterCaps& caps) { return ReadPrinterCaps(folder, caps); };
    readers.readModeNames
        = [](PrinterCaps& caps, const std::string& scannerName) { return ReadModeNames(caps, scannerName); };
    readers.buildDevModePath = [](const std::string& printerName, const std::string& scannerName) {
        return BuildDevModePath(printerName, scannerName).string();
    };
    readers.readPrinterSettings = [](const std::string& folder, int index,
                                     const std::string& fileName) -> platform::Fallible<std::vector<std::byte>> {
        std::vector<std::uint8_t> record;
        // An empty name means the folder's default file, which the reader expects as nullopt
        // rather than as an empty path.
        const auto file = fileName.empty() ? std::nullopt : std::optional<std::string_view>(fileName);
        if (platform::Outcome read = ReadPrinterSettings(folder, index, record, file); !read) return read;
        std::vector<std::byte> bytes(record.size());
        std::transform(record.begin(), record.end(), bytes.begin(), [](std::uint8_t b) { return std::byte { b }; });
        return bytes;
    };
    return readers;
}

}

PrinterDevice::PrinterDevice() : PrinterDevice(DataFolderPrinterReaders()) { }

// The device keeps a reference to the spooler, so a spooler passed in must outlive it. The members
// are declared with spooler_ and readers_ ahead of the rest, and both are needed by the calls in
// the body.
PrinterDevice::PrinterDevice(PrinterDataReaders readers, platform::Spooler* spooler)
    : spooler_(spooler ? *spooler : platform::ActiveSpooler()), readers_(std::move(readers))
{
    ReadDefaultPrinter();
    Refresh();
}

PrinterDevice::~PrinterDevice() = default;

// A count rather than a flag, so that holds may overlap: the context is released for change when
// the last one goes. The printer is held by reference and must outlive each hold.
PrinterContextHold::PrinterContextHold(PrinterDevice& printer) : printer_(printer) { ++printer_.openDocuments_; }

PrinterContextHold::~PrinterContextHold() { --printer_.openDocuments_; }

// Leaves a Letter page, 8.5 by 11 inches, so that layout code still has a usable size. With the
// name and record gone, PrinterExists answers false and SetPaper, SetMediaType and SetResolution
// refuse.
void PrinterDevice::BecomeNoPrinter()
{
    deviceName_.clear();
    driverName_.clear();
    printerFolder_.clear();
    portName_.clear();
    maxPaperWidth_ = printableWidth_ = maxImageWidth_ = devicePageWidth_ = 8.5;
    maxPaperHeight_ = printableHeight_ = maxImageHeight_ = devicePageHeight_ = 11.0;
    paperRect_ = { 0.0, 0.0, 8.5, 11.0 };
    imageRect_ = { 0.0, 0.0, 8.5, 11.0 };
    supported_ = false;
    record_.reset();
    dc_.reset();
}

void PrinterDevice::ReadDefaultPrinter()
{
    // The open document draws on the current context.
    if (HasOpenDocument()) return;
    // This must come before the entry is read: it may replace a vanished printer in WIN.INI, and
    // the read below has to see the replacement.
    if (const auto replaced = platform::EnsureDefaultPrinterEntry(spooler_))
        qCWarning(lcDataTree,
                  "the printer \"%s\" of WIN.INI is gone (its print server is down or it was removed); "
                  "the default printer is now \"%s\"",
                  replaced->gone.c_str(), replaced->now.c_str());
    // The default ",,,," has an empty device part, so a missing entry splits into three empty
    // strings and ends as no printer.
    const DeviceEntry entry = SplitDeviceEntry(platform::GetProfileString("windows", "device", ",,,,", 128));
    if (entry.device.empty() || entry.driver.empty() || entry.port.empty()) {
        BecomeNoPrinter();
        return;
    }
    dc_.reset();
    SelectPrinter(entry.device);
}

void PrinterDevice::SelectPrinter(const std::string& deviceName)
{
    if (HasOpenDocument()) return;
    deviceName_ = deviceName;
    driverName_.clear();
    printerFolder_.clear();
    // A name the spooler does not know stays in deviceName_, with an empty driver and folder, and
    // nothing further is loaded for it.
    const auto printer = spooler_.GetPrinter(deviceName);
    if (!printer) return;
    portName_ = printer->port;
    driverName_ = printer->driver;
    // The folder is searched by driver name, not by device name, so two queues with the same
    // driver share one profile folder.
    if (readers_.findPrinterFolder) {
        std::string folder;
        if (readers_.findPrinterFolder(driverName_, folder) == 1) printerFolder_ = folder;
    }
    // Two passes are needed. The first sets caps_ and media_, which LoadSettingsRecord uses to
    // find the right record; the second measures the page again, now on a context made with that
    // record.
    Refresh();
    LoadSettingsRecord();
    CreatePrinterDC();
    Refresh();
}

// Resets the choices as well as the measures: paper, media type and image area go back to their
// defaults. The profile name is kept, but the scanner's mode names are not read here.
void PrinterDevice::Refresh()
{
    const platform::Outcome read = ReadCaps();
    supported_ = bool(read);
    // The defaults also replace whatever a failed read may have left half filled in caps_.
    if (!supported_) SetDefaultPrinterCaps(caps_);
    TellCapsFallback(read);
    // The count comes from a file and is used as an index limit, so it is cut to the array's
    // capacity before anything walks the names.
    if (caps_.mediaCount > PrinterCaps::kMaxMedia) caps_.mediaCount = PrinterCaps::kMaxMedia;
    // With no media at all the limit becomes 1, so index 0 is still accepted as the default; with
    // three media, 0 to 2 are.
    if (caps_.defaultMedia < 0 || caps_.defaultMedia >= std::max<int>(caps_.mediaCount, 1)) caps_.defaultMedia = 0;
    LoadMediaTable(nullptr);
    paper_ = PaperIndex(CurrentPaperList().defaultPaper);
    media_ = MediaType(caps_.defaultMedia);
    // HORZSIZE and VERTSIZE below are asked of this context, so it has to be current before they
    // are read.
    CreatePrinterDC();
    ReadMargins();
    const int horizontal = dc_ ? dc_->GetDeviceCaps(platform::HORZSIZE) : 0;
    const int vertical = dc_ ? dc_->GetDeviceCaps(platform::VERTSIZE) : 0;
    const double width = AtLeastOneHundredth(horizontal * kInchesPerMillimetre);
    const double height = AtLeastOneHundredth(vertical * kInchesPerMillimetre);
    // The image area starts as the whole printable area; SetImageRect or SetPaper narrows it
    // later.
    imageRect_ = { 0.0, 0.0, width, height };
    devicePageWidth_ = printableWidth_ = maxImageWidth_ = width;
    devicePageHeight_ = printableHeight_ = maxImageHeight_ = height;
    ComputeMaxPaperSize();
}

// Reads supported_, so Refresh sets that first. The two notes exclude each other: an unprofiled
// printer passes an empty text to the warning note, and the information text is empty in the other
// cases.
void PrinterDevice::TellCapsFallback(const platform::Outcome& read)
{
    const bool unprofiled = !supported_ && !deviceName_.empty() && printerFolder_.empty();
    const std::string text = supported_ || deviceName_.empty()
        ? std::string()
        : "printer \"" + deviceName_ + "\": " + read.Reason() + "; it prints with default capabilities";
    // A printer nobody has built a profile for yet, the state of every
    // printer of a new installation, is told once as information; a folder
    // whose capabilities cannot be read is a fault worth a warning.
    capsNote_.Tell(unprofiled ? std::string() : text);
    const std::string unprofiledText = unprofiled ? text + " until a profile is built for it" : std::string();
    // Refresh runs several times for one selection; comparing with the last text keeps the log to
    // one line. Once the text goes empty, a later unprofiled printer is told again.
    if (unprofiledText == unprofiledNote_) return;
    unprofiledNote_ = unprofiledText;
    if (!unprofiledNote_.empty()) qCInfo(lcDataTree, "%s", unprofiledNote_.c_str());
}

platform::DeviceContext* PrinterDevice::CreatePrinterDC()
{
    // Whoever has a document open keeps using this context.
    if (HasOpenDocument()) return dc_.get();
    // The old context is released before the new one is made, so pointers from an earlier GetDC
    // are invalid after this call.
    dc_.reset();
    if (!deviceName_.empty()) dc_ = spooler_.CreateDC(deviceName_, GetSettingsRecord());
    return dc_.get();
}

// Measures the sheet from the corner of the printable area, which is the origin. At 600 dpi, an
// offset of 150 pixels and a width of 5100 give left = -0.25 and right = 8.5 - 0.25 = 8.25.
// Without a context or a valid resolution the previous rectangle stays.
void PrinterDevice::ReadMargins()
{
    if (!dc_) return;
    const int dpiX = dc_->GetDeviceCaps(platform::LOGPIXELSX);
    // The vertical measures use the vertical resolution.
    const int dpiY = dc_->GetDeviceCaps(platform::LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) return;
    paperRect_.left = -static_cast<double>(dc_->GetDeviceCaps(platform::PHYSICALOFFSETX)) / dpiX;
    paperRect_.top = -static_cast<double>(dc_->GetDeviceCaps(platform::PHYSICALOFFSETY)) / dpiY;
    paperRect_.right = static_cast<double>(dc_->GetDeviceCaps(platform::PHYSICALWIDTH)) / dpiX + paperRect_.left;
    paperRect_.bottom = static_cast<double>(dc_->GetDeviceCaps(platform::PHYSICALHEIGHT)) / dpiY + paperRect_.top;
}

// Refreshes the device page and printable size but leaves the image limits and imageRect_ alone,
// because SetPaper derives those from the chosen paper afterwards.
void PrinterDevice::ReadPageSize()
{
    const int horizontal = dc_ ? dc_->GetDeviceCaps(platform::HORZSIZE) : 0;
    const int vertical = dc_ ? dc_->GetDeviceCaps(platform::VERTSIZE) : 0;
    devicePageWidth_ = printableWidth_ = AtLeastOneHundredth(horizontal * kInchesPerMillimetre);
    devicePageHeight_ = printableHeight_ = AtLeastOneHundredth(vertical * kInchesPerMillimetre);
}

void PrinterDevice::ComputeMaxPaperSize()
{
    maxPaperWidth_ = 0.0;
    maxPaperHeight_ = 0.0;
    const auto& entries = CurrentPaperList().entries;
    // Entry 0 is the "None" placeholder and is passed over. Width and height are maximised
    // separately, so the two results may come from different papers.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        maxPaperWidth_ = std::max(maxPaperWidth_, entries[i].width);
        maxPaperHeight_ = std::max(maxPaperHeight_, entries[i].height);
    }
}

platform::Outcome PrinterDevice::ReadCaps()
{
    if (printerFolder_.empty())
        return platform::Outcome::Failed("no folder of the data tree is for its driver \"" + driverName_ + "\"");
    if (!readers_.readPrinterCaps) return platform::Outcome::Failed("no capability reader");
    return readers_.readPrinterCaps(printerFolder_, caps_);
}

// A null profile name republishes the names already in caps_; a name lets a version-2 printer take
// them from the scanner's file first. The shared media table is rewritten in both cases.
void PrinterDevice::LoadMediaTable(const std::string* profileName)
{
    if (caps_.formatVersion == 2 && profileName && readers_.readModeNames) {
        const platform::Outcome read = readers_.readModeNames(caps_, *profileName);
        mediaNamesNote_.Tell(read ? std::string()
                                  : "media names of printer \"" + deviceName_ + "\" with scanner \"" + *profileName
                                     + "\": " + read.Reason());
    }
    MediaTable& table = CurrentMediaTable();
    table.count = std::clamp<int>(caps_.mediaCount, 0, MediaTable::kCapacity);
    // Every slot is copied, including those past the count, so that no name of the previous
    // printer remains in the table.
    for (int i = 0; i < MediaTable::kCapacity; ++i) table.names[i] = caps_.mediaNames[i];
}

std::optional<std::string> PrinterDevice::ReadChosenModeAgain()
{
    // nullopt here means there was nothing to check again, the same answer as when the mode is
    // found, so the caller goes on printing.
    if (HasOpenDocument() || caps_.formatVersion != 2 || profileName_.empty() || !readers_.readModeNames)
        return std::nullopt;
    const int shown = media_.Get();
    const int count = std::clamp<int>(caps_.mediaCount, 0, PrinterCaps::kMaxMedia);
    if (shown < 0 || shown >= count) return std::nullopt;
    // The name and the old list are copied because the reload overwrites caps_.mediaNames in
    // place.
    const std::string chosen = caps_.mediaNames[static_cast<std::size_t>(shown)];
    const auto before = caps_.mediaNames;
    const int countBefore = count;
    LoadMediaTable(&profileName_);
    const int now = std::clamp<int>(caps_.mediaCount, 0, PrinterCaps::kMaxMedia);
    // If "Glossy" was shown at index 2 and is now at 0, the media type becomes 0. When a name
    // occurs twice, the first one is taken.
    const auto found = std::find(caps_.mediaNames.begin(), caps_.mediaNames.begin() + now, chosen);
    // The counts are compared first, so the name comparison runs over lists of equal length. A
    // mere change of order counts as changed, since the indexes shown would then be stale.
    const bool changed
        = now != countBefore || !std::equal(before.begin(), before.begin() + now, caps_.mediaNames.begin());
    std::optional<std::string> gone;
    if (found == caps_.mediaNames.begin() + now) {
        gone = chosen;
        media_ = MediaType(caps_.defaultMedia);
    } else {
        media_ = MediaType(static_cast<int>(found - caps_.mediaNames.begin()));
    }
    // The record of the index the name has now, whatever was read before.
    LoadSettingsRecord();
    CreatePrinterDC();
    // Told last, when media type, record and context already agree, so a listener may query this
    // object. It runs before the caller learns that the mode is gone.
    if (changed && mediaNamesListener_) mediaNamesListener_();
    return gone;
}

void PrinterDevice::SetProfileName(const std::string& modelName)
{
    // The open document's chain was built for the profile it has.
    if (HasOpenDocument()) return;
    profileName_ = modelName;
    LoadMediaTable(&profileName_);
    // The media index stays the same, but the record's path depends on the profile name, so the
    // record and context have to be loaded again.
    SetMediaType(media_);
}

bool PrinterDevice::PrinterExists() const
{
    return !deviceName_.empty() && spooler_.GetPrinter(deviceName_).has_value();
}

// The record number is the current media index, so media_ must be set before this is called.
platform::Fallible<std::vector<std::byte>> PrinterDevice::ReadSettingsFile(const std::string& fileName) const
{
    if (!readers_.readPrinterSettings) return platform::Outcome::Failed("no settings reader");
    return readers_.readPrinterSettings(printerFolder_, media_.Get(), fileName);
}

// The driver's default record is the yardstick: without it there is no record and the answer is
// false. With it the answer is true even if no file can be read, because the default then stands
// in.
bool PrinterDevice::LoadSettingsRecord()
{
    record_.reset();
    auto defaults = spooler_.DefaultDevMode(deviceName_);
    if (!defaults) return false;
    const platform::DevMode base = defaults->Public();

    // The scanner's own record, then the installation's for this driver
    // version, then its general one; each failure is kept for the log.
    std::vector<std::string> files;
    if (readers_.buildDevModePath) {
        const std::string path = readers_.buildDevModePath(caps_.name, profileName_);
        if (!path.empty()) files.push_back(path);
    }
    files.push_back(std::string(kSettingsFolder) + "s" + DecimalText(base.dmDriverVersion) + ".dat");
    files.push_back(std::string(kSettingsFolder) + "settings.dat");
    std::optional<std::vector<std::byte>> read;
    std::string failures;
    // The first readable file wins. One that turns out to be another driver's does not send the
    // search on to the next file; its public part is used instead.
    for (const std::string& file : files) {
        auto answer = ReadSettingsFile(file);
        if (answer) {
            read = std::move(*answer);
            break;
        }
        failures += (failures.empty() ? "" : "; ") + answer.Reason();
    }
    const std::string printer = "printer \"" + deviceName_ + "\", media " + DecimalText(media_.Get());

    if (read) {
        if (auto record = platform::DevModeRecord::FromBytes(*read)) {
            const platform::DevMode fields = record->Public();
            // Version, public size and private size must all agree, since the private bytes have
            // meaning just for the driver that wrote them.
            if (fields.dmDriverVersion == base.dmDriverVersion && fields.dmSize == base.dmSize
                && fields.dmDriverExtra == base.dmDriverExtra) {
                record_ = std::move(*record);
                // An empty text clears the note, so the same trouble is told again if it comes
                // back.
                settingsNote_.Tell({});
                return true;
            }
            settingsNote_.Tell(printer + ": the settings record is another driver's (version "
                               + DecimalText(fields.dmDriverVersion) + ", " + DecimalText(fields.dmSize) + " + "
                               + DecimalText(fields.dmDriverExtra) + " bytes; this one's is version "
                               + DecimalText(base.dmDriverVersion) + ", " + DecimalText(base.dmSize) + " + "
                               + DecimalText(base.dmDriverExtra) + "): only its public part is used");
        } else {
            settingsNote_.Tell(printer + ": the settings record (" + DecimalText(int(read->size()))
                               + " bytes) is refused: only its public part is used");
        }
        // Another driver's record: its public part over the default, but the
        // default's own header, so that the record still describes itself.
        platform::DevMode merged = base;
        // Copies no more than either side holds. A record shorter than the public structure
        // overlays its leading fields and leaves the default's values in the rest.
        std::memcpy(&merged, read->data(), std::min(read->size(), sizeof merged));
        merged.dmSpecVersion = base.dmSpecVersion;
        merged.dmDriverVersion = base.dmDriverVersion;
        merged.dmSize = base.dmSize;
        merged.dmDriverExtra = base.dmDriverExtra;
        defaults->SetPublic(merged);
    } else {
        // A printer without a folder of its own has said so already.
        settingsNote_.Tell(printerFolder_.empty()
                               ? std::string()
                               : printer + ": no settings record (" + failures + "): the driver's defaults are used");
    }
    record_ = std::move(*defaults);
    return true;
}

// Makes the shared list anew, so PaperIndex values from before may now name other papers. Entry 0
// is the placeholder, accepted papers follow in the spooler's order, and the photo paper comes
// last. The current paper_ is not changed here.
std::optional<std::vector<PaperIndex>> PrinterDevice::BuildPaperList()
{
    // Asked before the list is cleared, so a printer without an answer leaves the old list intact.
    const auto papers = spooler_.Papers(deviceName_, GetSettingsRecord());
    if (!papers) return std::nullopt;

    PaperList& list = CurrentPaperList();
    list.entries.clear();
    list.entries.push_back({ 0, "None", 0.0, 0.0 });
    std::vector<PaperIndex> answer;

    const auto& standard = StandardPaperTable();
    const int row = caps_.GetStandardPaper();
    // A row outside the table falls back to "None", which normally matches no paper and leaves the
    // choice to the queue's default.
    const std::string_view wanted = row >= 0 && row < static_cast<int>(standard.size())
        ? std::string_view(standard[row].name)
        : std::string_view("None");
    int best = 0;
    bool exact = false;
    // Without the paper the capabilities name, the printer starts on its
    // own default paper, as every other program prints.
    const QueueDefaultPaper queueDefault(spooler_.DefaultDevMode(deviceName_));
    int byName = 0;
    int bySize = 0;
    for (const auto& paper : *papers) {
        const bool skipped
            = std::any_of(kSkippedPaperWords.begin(), kSkippedPaperWords.end(),
                          [&](std::string_view word) { return paper.name.find(word) != std::string::npos; })
            || paper.name.find(kPhotoPaperName) != std::string::npos
            // A paper without a size would end the list for every caller.
            || (paper.width <= 0 && paper.height <= 0);
        if (skipped) continue;
        // The index is taken after the skip test, so it equals the entry's position and the
        // numbering has no gaps: if the second of three papers is skipped, the third gets index 2.
        const int k = static_cast<int>(list.entries.size());
        list.entries.push_back(
            { k, paper.name, paper.width / 10.0 * kInchesPerMillimetre, paper.height / 10.0 * kInchesPerMillimetre });
        answer.emplace_back(k);
        if (byName == 0 && queueDefault.HasName(paper.name)) byName = k;
        if (bySize == 0 && queueDefault.HasSize(paper.width, paper.height)) bySize = k;
        if (!exact) {
            // The first name that begins with the wanted one settles the choice. Until then the
            // first accepted paper is held as a provisional best.
            if (StartsWithIgnoringCase(paper.name, wanted)) {
                best = k;
                exact = true;
            } else if (best == 0) {
                best = k;
            }
        }
    }
    // The order is the capabilities' paper, then the queue default by name, then by size, then the
    // first accepted paper. A name is preferred because several papers can share one size.
    if (!exact && (byName != 0 || bySize != 0)) best = byName != 0 ? byName : bySize;
    // When every paper was skipped, 1 is the photo paper added just below, so the default still
    // names a real entry.
    list.defaultPaper = best != 0 ? best : 1;

    const int k = static_cast<int>(list.entries.size());
    // right minus the printable width is the right margin, so the size is a fixed part plus that
    // margin: with right = 8.25 and a printable width of 8.0, the width is 8.25 + 4.37 - 8.0 =
    // 4.62 inches. It relies on the margins and page size read last.
    list.entries.push_back({ k, std::string(kPhotoPaperName), paperRect_.right + 4.37 - printableWidth_,
                             paperRect_.bottom + 6.37 - printableHeight_ });
    answer.emplace_back(k);
    answer.emplace_back(0);
    ComputeMaxPaperSize();
    return answer;
}

// Works on a copy and stores it after the spooler has accepted it, so a refusal leaves record_ as
// it was.
bool PrinterDevice::MergeIntoRecord(const platform::DevMode& fields)
{
    if (!record_ || !PrinterExists()) return false;
    platform::DevModeRecord changed = *record_;
    changed.SetPublic(fields);
    if (!spooler_.MergeDevMode(deviceName_, changed)) return false;
    record_ = std::move(changed);
    return true;
}

bool PrinterDevice::SetPaper(PaperIndex paper)
{
    if (paper.Get() == 0 || !record_ || HasOpenDocument()) return false;
    platform::DevMode fields = record_->Public();
    // dmFields tells the driver which members to take from this record, here the two paper
    // measures.
    fields.dmFields = platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH;
    // Inches back to tenths of a millimetre, cut to a whole number: 8.27 inches is 2100.58 and is
    // stored as 2100. The 16-bit field holds up to 32767, about 129 inches.
    fields.dmPaperLength = static_cast<std::int16_t>(paper.GetHeight() / kInchesPerMillimetre * 10.0);
    fields.dmPaperWidth = static_cast<std::int16_t>(paper.GetWidth() / kInchesPerMillimetre * 10.0);
    if (!MergeIntoRecord(fields)) return false;
    paper_ = paper;
    // The page size and margins belong to the new paper: read them from a
    // context made with it.
    CreatePrinterDC();
    ReadMargins();
    ReadPageSize();
    // The paper less both margins. With a sheet of 8.5 inches and a printable width of 8.0, the
    // margins take 0.5, so an 8.5-inch paper leaves 8.0 for the image. Both readings above must be
    // done first.
    maxImageWidth_ = paper.GetWidth() - (paperRect_.Width() - printableWidth_);
    maxImageHeight_ = paper.GetHeight() - (paperRect_.Height() - printableHeight_);
    // The old image area may be too large for the new paper, so it is fitted again to the new
    // limits.
    imageRect_ = FitImageRect(imageRect_);
    return true;
}

DoubleRect PrinterDevice::FitImageRect(const DoubleRect& rect) const
{
    // The leading :: is required: without it the member of the same name hides the free function.
    return ::FitImageRect(rect, maxImageWidth_, maxImageHeight_);
}

void PrinterDevice::SetImageRect(const DoubleRect& rect) { imageRect_ = FitImageRect(rect); }

// 0 means there is no context, so a caller that divides by the resolution has to test for it.
int PrinterDevice::GetLogPixelsX() const { return dc_ ? dc_->GetDeviceCaps(platform::LOGPIXELSX) : 0; }

int PrinterDevice::GetLogPixelsY() const { return dc_ ? dc_->GetDeviceCaps(platform::LOGPIXELSY) : 0; }

bool PrinterDevice::IsBanding() const
{
    return dc_ && (dc_->GetDeviceCaps(platform::RASTERCAPS) & platform::RC_BANDING) != 0;
}

bool PrinterDevice::SetMediaType(MediaType media)
{
    if (!PrinterExists() || HasOpenDocument()) return false;
    // Set before the load, which picks the record by this index. The record is read afresh, so a
    // paper size or resolution merged into the previous one is not carried over.
    media_ = media;
    if (!LoadSettingsRecord()) return false;
    CreatePrinterDC();
    return true;
}

void PrinterDevice::GetDefaultMediaType(MediaType& media) const { media = MediaType(caps_.defaultMedia); }

bool PrinterDevice::SetResolution(int dpi)
{
    // The upper limit is the largest value the record's signed 16-bit fields can hold; anything
    // above would change in the casts below.
    if (!record_ || dpi <= 0 || dpi > 0x7fff || HasOpenDocument()) return false;
    platform::DevMode fields = record_->Public();
    fields.dmFields = platform::DM_PRINTQUALITY | platform::DM_YRESOLUTION;
    fields.dmPrintQuality = static_cast<std::int16_t>(dpi);
    fields.dmYResolution = static_cast<std::int16_t>(dpi);
    if (!MergeIntoRecord(fields)) return false;
    CreatePrinterDC();
    return true;
}

std::vector<IntPair> PrinterDevice::GetResolutions() const
{
    std::vector<IntPair> pairs;
    const auto listed = spooler_.Resolutions(deviceName_, GetSettingsRecord());
    const std::size_t count = listed ? listed->size() : 0;
    // An unanswered, empty or overlong list is replaced by eight common square resolutions, so
    // there is at least one pair before the closing (0, 0).
    if (count < 1 || count > kMaxResolutions) {
        for (const int dpi : { 72, 120, 180, 300, 360, 600, 720, 800 }) pairs.emplace_back(dpi, dpi);
    } else {
        for (const auto& resolution : *listed) pairs.emplace_back(resolution.x, resolution.y);
    }
    pairs.emplace_back(0, 0);
    return pairs;
}

std::string PrinterDevice::GetDriverVersionText() const
{
    return record_ ? DecimalText(record_->Public().dmDriverVersion) : std::string();
}

void PrinterDevice::ShowDriverSettings()
{
    if (!record_) return;
    // The driver's dialog shows the settings but changes nothing here.
    platform::DevModeRecord shown = *record_;
    spooler_.ShowDevModeDialog(deviceName_, shown, false);
}

void PrinterDevice::PrintSetupDialog()
{
    if (!record_) return;
    platform::DevModeRecord edited = *record_;
    spooler_.ShowDevModeDialog(deviceName_, edited, true);
    // The edited copy becomes the record, but dc_ is not rebuilt here; the new settings reach a
    // context with the next CreatePrinterDC.
    record_ = std::move(edited);
}
