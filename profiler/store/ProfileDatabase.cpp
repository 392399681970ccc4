#include "ProfileDatabase.h"

#include "StoreError.h"
#include "StoreNames.h"

#include "platform/WindowsPath.h"

#include <algorithm>
#include <fstream>

namespace {

using namespace datatree;

// The pair's files must agree before a record is added, or every later mode
// would be read with another mode's records.
void CheckPair(const std::filesystem::path& stem, const CModeNode& mode)
{
    const std::string prefix = stem.string();
    const auto names = ReadWholeFile(prefix + std::string(kModeNamesExtension));
    const std::vector<std::string> lines = names ? ParseModeNames(*names, names->size()) : std::vector<std::string>();
    if (lines.size() >= kMaxModesPerPair)
        throw StoreError("Este escáner ya tiene " + std::to_string(kMaxModesPerPair)
                         + " modos con esta impresora; borre uno antes de crear otro.");
    if (std::find(lines.begin(), lines.end(), mode.GetName()) != lines.end())
        throw StoreError("Ya existe un modo " + mode.GetName() + ".");
    const auto profiles = ReadWholeFile(prefix + std::string(kProfileExtension));
    const auto settings = ReadWholeFile(prefix + std::string(kSettingsExtension));
    const std::size_t profileBytes = profiles ? profiles->size() : 0;
    const std::size_t settingsBytes = settings ? settings->size() : 0;
    const std::size_t newSize = mode.GetDevMode() ? mode.GetDevMode()->Size() : 0;
    std::size_t recordSize = newSize;
    if (settingsBytes > 0) {
        const auto size = SettingsRecordSize(*settings);
        if (!size) throw StoreError("El archivo " + prefix + kSettingsExtension.data() + " está dañado.");
        recordSize = *size;
    }
    if (profileBytes != lines.size() * kProfileRecordSize || settingsBytes != lines.size() * recordSize)
        throw StoreError("Los archivos de modos de " + prefix + " no concuerdan.");
    // The copier reads every record of a file with the size of the first.
    if (newSize != recordSize)
        throw StoreError("La configuración de la impresora no tiene el tamaño de la de los otros modos.");
}

}

const CNodeList& CProfileDatabase::GetPrinters()
{
    LoadPrinters(store_.printers);
    return store_.printers;
}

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
    auto found = std::find_if(store_.printers.begin(), store_.printers.end(),
                              [printer](const auto& node) { return node.get() == printer; });
    if (found == store_.printers.end()) return;
    printer->Delete();
    std::erase_if(store_.printers, [printer](const auto& node) { return node.get() == printer; });
}

bool CProfileDatabase::LookupScannerFile(const std::string& text, std::string& base)
{
    CDirEntryIterator entries(GetScannersFolder());
    const std::string fileName = text + std::string(kProfileExtension);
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

StoreResult CProfileDatabase::CreateMode(const std::shared_ptr<CPrinterNode>& printer,
                                         const std::shared_ptr<CScannerNode>& scanner,
                                         const std::shared_ptr<CModeNode>& mode, ScannerHandle& openScanner)
{
    if (!printer || !scanner || !mode) return StoreResult::Failed("Falta la impresora, el escáner o el modo.");
    if (auto problem = CheckModeName(mode->GetName())) return StoreResult::Failed(*problem);
    // Scanner exceptions pass before anything is written.
    scanner->DescribeFrom(openScanner);

    GetPrinters();
    const std::filesystem::path root = GetProfileRoot();
    const CPathString printerPathBefore = printer->GetPath();
    const CPathString scannerPathBefore = scanner->GetPath();
    const CPathString modePathBefore = mode->GetPath();
    const bool modeAdded = scanner->AddChild(mode);
    const bool scannerAdded = printer->AddChild(scanner);
    const bool printerAdded
        = std::find(store_.printers.begin(), store_.printers.end(), printer) == store_.printers.end();
    if (printerAdded) store_.printers.push_back(printer);

    try {
        std::filesystem::path folder;
        if (printer->GetPath().empty())
            folder = root / MakeUniqueName(root, SafeFileBase(printer->GetName(), 8), "");
        else
            folder = printer->GetPath().Path();

        std::string base;
        if (!scanner->GetPath().empty())
            base = scanner->GetPath().GetFileName();
        else if (!LookupScannerFile(scanner->GetSourceName(), base))
            base = MakeUniqueName(GetScannersFolder(), SafeFileBase(scanner->GetSourceName(), 8), kProfileExtension);
        if (!std::filesystem::path(base).has_filename() || SafeFileBase(base, base.size()) != base)
            throw StoreError("El nombre de archivo del escáner " + base + " no es válido.");

        CheckPair(folder / base, *mode);
        TreeChange change;
        printer->Save(folder.string(), change);
        scanner->Save((folder / (base + std::string(kProfileExtension))).string(), change);
        mode->Save((folder / (base + std::string(kModeNamesExtension))).string(), change);
        change.Commit();
        return StoreResult::Done();
    } catch (const StoreError& error) {
        printer->SetPath(printerPathBefore);
        scanner->SetPath(scannerPathBefore);
        mode->SetPath(modePathBefore);
        if (modeAdded) scanner->DetachChild(mode.get());
        if (scannerAdded) printer->DetachChild(scanner.get());
        if (printerAdded) std::erase(store_.printers, printer);
        return StoreResult::Failed(error.what());
    }
}
