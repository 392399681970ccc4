#include "ProfileDatabase.h"

#include "StoreError.h"
#include "StoreNames.h"
#include "TreeWriteLock.h"

#include "platform/WindowsPath.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace {

using namespace datatree;

constexpr const char* kMendByDeleting
    = " Para repararlos, borre este escáner de esta impresora con «Eliminar un Modo de Perfil de Corrección de "
      "Color»; después podrá crear sus modos de nuevo.";

// "1 perfil", "2 perfiles".
std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

StoreError DamagedPair(const std::string& what, const std::string& details)
{
    return StoreError("Los archivos de los modos de este escáner con esta impresora están dañados: " + what + "."
                          + kMendByDeleting,
                      details);
}

// What the store would refuse for a new mode of the pair at `stem`: the pair
// full, the name taken, settings of another size, or files that disagree
// (every later mode would be read with another mode's records).
void CheckPair(const std::filesystem::path& stem, const CModeNode& mode)
{
    // Found in whatever case, as the copier finds them.
    const auto inPair = [&stem](std::string_view extension) {
        return platform::ResolvePath(stem.parent_path(), stem.filename().string() + std::string(extension)).string();
    };
    const std::string modFile = inPair(kModeNamesExtension);
    const std::string datFile = inPair(kProfileExtension);
    const std::string dmFile = inPair(kSettingsExtension);
    const auto names = ReadWholeFile(modFile);
    const std::vector<std::string> lines = names ? ParseModeNames(*names, names->size()) : std::vector<std::string>();
    const auto profiles = ReadWholeFile(datFile);
    const auto settings = ReadWholeFile(dmFile);
    const std::size_t profileBytes = profiles ? profiles->size() : 0;
    const std::size_t settingsBytes = settings ? settings->size() : 0;
    const std::size_t newSize = mode.GetDevMode() ? mode.GetDevMode()->Size() : 0;
    std::size_t recordSize = newSize;
    if (settingsBytes > 0) {
        const auto size = SettingsRecordSize(*settings);
        if (!size) throw DamagedPair("la configuración de la impresora guardada no se puede leer", dmFile);
        recordSize = *size;
    }
    if (profileBytes != lines.size() * kProfileRecordSize)
        throw DamagedPair("hay " + Count(lines.size(), "nombre de modo", "nombres de modo") + " pero "
                              + Count(profileBytes / kProfileRecordSize, "perfil", "perfiles"),
                          datFile + ": " + std::to_string(profileBytes) + " bytes; " + modFile + ": "
                              + std::to_string(lines.size()) + " líneas");
    if (settingsBytes != lines.size() * recordSize)
        throw DamagedPair("hay " + Count(lines.size(), "nombre de modo", "nombres de modo") + " pero "
                              + Count(recordSize ? settingsBytes / recordSize : 0, "configuración de la impresora",
                                      "configuraciones de la impresora"),
                          dmFile + ": " + std::to_string(settingsBytes) + " bytes; " + modFile + ": "
                              + std::to_string(lines.size()) + " líneas");
    if (lines.size() >= kMaxModesPerPair)
        throw StoreError("Este escáner ya tiene " + std::to_string(kMaxModesPerPair)
                         + " modos con esta impresora; borre uno antes de crear otro.");
    if (std::find(lines.begin(), lines.end(), mode.GetName()) != lines.end())
        throw StoreError("Ya existe un nombre de mod " + mode.GetName() + ". Por favor, entre otro nombre de modo.");
    // The copier reads every record of a file with the size of the first.
    if (newSize != recordSize)
        throw StoreError("La configuración de la impresora no tiene el tamaño de la de los otros modos de este "
                         "escáner; créelo con la misma impresora y el mismo controlador.");
}

}

const CNodeList& CProfileDatabase::GetPrinters()
{
    LoadPrinters(store_.printers);
    return store_.printers;
}

// Reloads the list first, so the result is a node of the current list and can be handed to
// RemovePrinter until the next reload. No match gives nullptr.
std::shared_ptr<CPrinterNode> CProfileDatabase::FindPrinter(const PrinterInfo& printer)
{
    for (const auto& node : GetPrinters())
        if (node->GetName() == printer.GetDriver()) return std::static_pointer_cast<CPrinterNode>(node);
    return nullptr;
}

void CProfileDatabase::LoadPrinters(CNodeList& list)
{
    list.clear();
    const std::filesystem::path root = GetProfileRoot();
    CPrinterFolderIterator folders(root);
    for (std::string name; folders.Next(name);) {
        auto printer = std::make_shared<CPrinterNode>();
        printer->Open((root / name).string());
        list.push_back(std::move(printer));
    }
}

void CProfileDatabase::CopyPrinterList(CNodeList& list)
{
    for (const auto& node : GetPrinters()) list.push_back(node);
}

void CProfileDatabase::RemovePrinter(CPrinterNode* printer)
{
    // Matches by address and without a reload, since freshly loaded nodes would never equal
    // `printer`. An unknown pointer returns quietly.
    auto found = std::find_if(store_.printers.begin(), store_.printers.end(),
                              [printer](const auto& node) { return node.get() == printer; });
    if (found == store_.printers.end()) return;
    // The files go first: if Delete throws, the node stays in the list.
    printer->Delete();
    std::erase_if(store_.printers, [printer](const auto& node) { return node.get() == printer; });
}

bool CProfileDatabase::LookupScannerFile(const std::string& text, std::string& base)
{
    CDirEntryIterator entries(GetScannersFolder());
    const std::string fileName = text + std::string(kProfileExtension);
    // Entries come in sorted order and the first match wins. A file without two readable lines is
    // skipped even if its name fits, and `base` stays untouched when nothing matches.
    for (std::string entry; entries.Next(entry);) {
        std::ifstream in(GetScannersFolder() / entry, std::ios::binary);
        std::string first, second;
        if (!ReadLine(in, first) || !ReadLine(in, second)) continue;
        if (second == text || platform::EqualsIgnoringCase(entry, fileName)) {
            base = CPathString(entry).GetFileName();
            return true;
        }
    }
    return false;
}

CProfileDatabase::Place CProfileDatabase::ResolvePlace(const CPrinterNode& printer, const CScannerNode& scanner)
{
    const std::filesystem::path root = GetProfileRoot();
    Place place;
    if (!printer.GetPath().empty()) {
        place.folder = printer.GetPath().Path();
    } else {
        // Another run (or another program) may have made the driver's
        // folder since this node was made: the copier finds only the first.
        CNodeList stored;
        LoadPrinters(stored);
        for (const auto& node : stored) {
            const auto* folder = static_cast<const CPrinterNode*>(node.get());
            if (!printer.GetDriver().empty() && folder->GetDriver() == printer.GetDriver()) {
                place.folder = folder->GetPath().Path();
                break;
            }
        }
        if (place.folder.empty()) place.folder = root / MakeUniqueName(root, SafeFileBase(printer.GetName(), 8), "");
    }

    const std::string& description = scanner.GetDescriptionFile();
    const std::string described = CPathString(description).GetFileName();
    std::error_code error;
    // The choices run from the pair's own path, through the description file the scanner names and
    // one found by source name, to a new base as the last resort. Reusing an existing base keeps
    // one scanner from getting a second description.
    if (!scanner.GetPath().empty())
        place.base = scanner.GetPath().GetFileName();
    else if (!described.empty() && SafeFileBase(described, described.size()) == described
             && std::filesystem::is_regular_file(platform::ResolvePath(GetScannersFolder(), description), error))
        // The file the copier's list names the scanner by.
        place.base = described;
    else if (!LookupScannerFile(scanner.GetSourceName(), place.base))
        place.base = MakeUniqueName(GetScannersFolder(), SafeFileBase(scanner.GetSourceName(), 8), kProfileExtension);
    // Checked whatever the source, as the base is joined to folder and extension to form the
    // pair's paths: an empty base, or one SafeFileBase would alter, is refused.
    if (!std::filesystem::path(place.base).has_filename() || SafeFileBase(place.base, place.base.size()) != place.base)
        throw StoreError("El nombre de archivo del escáner no es válido.", place.base);
    return place;
}

StoreResult CProfileDatabase::CheckNewMode(const std::shared_ptr<CPrinterNode>& printer,
                                           const std::shared_ptr<CScannerNode>& scanner,
                                           const std::shared_ptr<CModeNode>& mode)
{
    if (!printer || !scanner || !mode) return StoreResult::Failed("Falta la impresora, el escáner o el modo.");
    if (auto problem = CheckModeName(mode->GetName())) return StoreResult::Failed(*problem);
    try {
        // The read lock ends with this call, so a pass is no promise: another run may change the
        // pair before CreateMode, which checks again.
        const auto lock = LockTreeForReading();
        const Place place = ResolvePlace(*printer, *scanner);
        CheckPair(place.folder / place.base, *mode);
        return StoreResult::Done();
    } catch (const StoreError& error) {
        return StoreResult::Failed(error);
    }
}

StoreResult CProfileDatabase::CreateMode(const std::shared_ptr<CPrinterNode>& printer,
                                         const std::shared_ptr<CScannerNode>& scanner,
                                         const std::shared_ptr<CModeNode>& mode, ScannerHandle& openScanner)
{
    if (!printer || !scanner || !mode) return StoreResult::Failed("Falta la impresora, el escáner o el modo.");
    if (auto problem = CheckModeName(mode->GetName())) return StoreResult::Failed(*problem);
    // Scanner exceptions pass before anything is written.
    scanner->DescribeFrom(openScanner);

    // Optional so that the lock can be taken inside a try block and still be held to the end of
    // the method.
    std::optional<datatree::ProfileTreeLock> lock;
    try {
        lock.emplace(LockTreeForChange());
    } catch (const StoreError& error) {
        return StoreResult::Failed(error);
    }
    GetPrinters();
    // Each Save sets its node's path before the files are committed, so the old paths are kept for
    // putting back after a failure.
    const CPathString printerPathBefore = printer->GetPath();
    const CPathString scannerPathBefore = scanner->GetPath();
    const CPathString modePathBefore = mode->GetPath();
    // AddChild and the list test say whether this call added the node; only then may the rollback
    // take it out again.
    const bool modeAdded = scanner->AddChild(mode);
    const bool scannerAdded = printer->AddChild(scanner);
    const bool printerAdded
        = std::find(store_.printers.begin(), store_.printers.end(), printer) == store_.printers.end();
    if (printerAdded) store_.printers.push_back(printer);

    try {
        const Place place = ResolvePlace(*printer, *scanner);
        CheckPair(place.folder / place.base, *mode);
        TreeChange change;
        // The printer comes first because its Save makes the folder the pair's records go into.
        printer->Save(place.folder.string(), change);
        scanner->Save((place.folder / (place.base + std::string(kProfileExtension))).string(), change);
        mode->Save((place.folder / (place.base + std::string(kModeNamesExtension))).string(), change);
        change.Commit();
        return StoreResult::Done();
    } catch (const StoreError& error) {
        // With the new path left in place, a retry would take ResolvePlace's first branch and
        // reuse a folder that may never have been made. Detaching touches the lists only.
        printer->SetPath(printerPathBefore);
        scanner->SetPath(scannerPathBefore);
        mode->SetPath(modePathBefore);
        if (modeAdded) scanner->DetachChild(mode.get());
        if (scannerAdded) printer->DetachChild(scanner.get());
        if (printerAdded) std::erase(store_.printers, printer);
        return StoreResult::Failed(error);
    }
}
