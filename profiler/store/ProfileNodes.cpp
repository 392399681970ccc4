/*
 * Keeps a tree of printers, the scanners used with each and the modes of each pair in step with
 * folders and files on disk. A pair's three files run in parallel: line n of the mode names
 * belongs to record n of the profiles and of the settings, so saving appends to each and deleting
 * takes the same position out of each. Save adds its steps to a change that the caller commits,
 * while Delete takes the tree's lock and commits a change of its own. Children are read from disk
 * when they are first asked for, one level at a time.
 */
#include "ProfileNodes.h"

#include "StoreError.h"
#include "StoreNames.h"
#include "TreeWriteLock.h"

#include "platform/WindowsPath.h"
#include "scanner/DriverScanner.h"
#include "scanner/TwainScanner.h"

#include <algorithm>
#include <fstream>

namespace {

using namespace datatree;

// The pair's file of this extension: the one on the disk in whatever case
// (as Windows found it), else the name as written.
std::filesystem::path WithExtension(const CPathString& path, std::string_view extension)
{
    const std::filesystem::path file(path.GetStem() + std::string(extension));
    return platform::ResolvePath(file.parent_path(), file.filename().string());
}

std::vector<std::string> ReadModeLines(const std::filesystem::path& modFile)
{
    auto bytes = ReadWholeFile(modFile);
    if (!bytes) return {};
    return ParseModeNames(*bytes, bytes->size());
}

// The caller must have checked that the records hold (index + 1) * size bytes, or the iterators
// run past the end. With size 100 and index 1, a 300-byte file keeps bytes 0 to 99 and 200 to 299.
std::vector<std::uint8_t> WithoutRecord(const std::vector<std::uint8_t>& records, std::size_t size, std::size_t index)
{
    std::vector<std::uint8_t> kept(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(index * size));
    kept.insert(kept.end(), records.begin() + static_cast<std::ptrdiff_t>((index + 1) * size), records.end());
    return kept;
}

// Guards the deletion of a printer's folder. A link is refused first, because resolving it would
// test its target instead; after that root/a passes and root/a/b fails, its parent being root/a.
// The last comparison matters when the root is "/", which is its own parent.
bool IsDirectlyInside(const std::filesystem::path& folder, const std::filesystem::path& root)
{
    std::error_code error;
    if (std::filesystem::is_symlink(folder, error)) return false;
    const auto canonicalFolder = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const auto canonicalRoot = std::filesystem::weakly_canonical(root, error);
    if (error) return false;
    return canonicalFolder.parent_path() == canonicalRoot && canonicalFolder != canonicalRoot;
}

}

// --- CProfileNode -------------------------------------------------------

void CProfileNode::Save(const CPathString& path, TreeChange& change)
{
    path_ = WithExtension(path, kModeNamesExtension).string();
    const auto existing = ReadWholeFile(path_.Path());
    change.Append(path_.Path(), AppendModeName(existing ? *existing : std::vector<std::uint8_t>(), name_));
}

void CProfileNode::Delete()
{
    const auto lock = LockTreeForChange();
    const std::filesystem::path index = path_.Path();
    if (!std::filesystem::exists(index)) return;
    std::vector<std::string> lines = ReadModeLines(index);
    const auto kept = std::remove(lines.begin(), lines.end(), name_);
    if (kept == lines.end()) return;
    lines.erase(kept, lines.end());
    TreeChange change;
    if (lines.empty())
        change.RemoveFile(index);
    else
        change.ReplaceFile(index, WriteModeNames(lines), TreeChange::TemporaryFor(index));
    change.Commit();
}

int CProfileNode::RemoveChild(CProfileNode* node)
{
    auto found = std::find_if(children_.begin(), children_.end(), [node](const auto& c) { return c.get() == node; });
    if (found == children_.end()) return 0;
    // If Delete throws, the node stays in the list, in step with its files. The erase may release
    // the last reference, so the caller must not use the raw pointer afterwards unless it holds a
    // share.
    node->Delete();
    children_.erase(
        std::find_if(children_.begin(), children_.end(), [node](const auto& c) { return c.get() == node; }));
    return 1;
}

// An empty list counts as not loaded, so a node without children reads the disk again on each
// call.
void CProfileNode::EnsureChildren()
{
    if (children_.empty()) LoadChildren();
}

void CProfileNode::GetChildren(CNodeList& list)
{
    EnsureChildren();
    list = children_;
}

std::shared_ptr<CProfileNode> CProfileNode::FindChild(std::string_view name)
{
    EnsureChildren();
    for (const auto& child : children_)
        if (child->GetName() == name) return child;
    return nullptr;
}

bool CProfileNode::AddChild(const std::shared_ptr<CProfileNode>& node)
{
    // The stored children must come in first: with the new node alone in the list, EnsureChildren
    // would take it as loaded and the stored ones would stay hidden.
    EnsureChildren();
    if (std::find(children_.begin(), children_.end(), node) != children_.end()) return false;
    children_.push_back(node);
    return true;
}

void CProfileNode::DetachChild(const CProfileNode* node)
{
    std::erase_if(children_, [node](const auto& child) { return child.get() == node; });
}

// --- CModeNode ----------------------------------------------------------

void CModeNode::Save(const CPathString& path, TreeChange& change)
{
    const auto record = chart.GetRecord();
    if (!record) throw StoreError("El modo " + name_ + " no tiene perfil que guardar.");
    // Empty settings would append nothing, and the settings of the next mode would then sit at
    // this mode's position. Both checks come before the first append, so a refusal adds no step to
    // the change.
    if (!devMode_ || devMode_->Size() == 0)
        throw StoreError("El modo " + name_ + " no tiene la configuración de la impresora.");
    const auto settings = devMode_->Bytes();
    // The records first, the name last: a .mod line always has its records.
    change.Append(WithExtension(path, kProfileExtension), std::span<const std::uint8_t>(*record));
    change.Append(WithExtension(path, kSettingsExtension),
                  std::span(reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size()));
    CProfileNode::Save(path, change);
}

void CModeNode::Delete()
{
    const auto lock = LockTreeForChange();
    const auto modFile = WithExtension(path_, kModeNamesExtension);
    const auto datFile = WithExtension(path_, kProfileExtension);
    const auto dmFile = WithExtension(path_, kSettingsExtension);
    std::vector<std::string> names = ReadModeLines(modFile);
    const auto found = std::find(names.begin(), names.end(), name_);
    if (found == names.end()) return;
    // The position found here picks the record in the other two files: for B in A, B, C it is 1,
    // so the second record goes. It is taken before the erase, which invalidates the iterator.
    const auto index = static_cast<std::size_t>(found - names.begin());
    names.erase(found);

    TreeChange change;
    if (names.empty()) {
        // The pair's last mode: whatever is left of its files goes.
        for (const auto& file : { datFile, dmFile })
            if (std::filesystem::exists(file)) change.RemoveFile(file);
        change.RemoveFile(modFile);
        change.Commit();
        return;
    }
    // Whatever the pair's files hold, the mode's line goes, and its records
    // where they are there: a pair whose files disagree is mended by deleting
    // its modes, never locked.
    if (const auto profiles = ReadWholeFile(datFile); profiles && profiles->size() >= (index + 1) * kProfileRecordSize)
        change.ReplaceFile(datFile, WithoutRecord(*profiles, kProfileRecordSize, index), path_.GetStem() + ".new");
    // The record size is read from the settings themselves, and 0 stands for one that cannot be
    // told. With size 200 and index 2 the file must hold 600 bytes; a shorter one is left as it
    // is.
    if (const auto settings = ReadWholeFile(dmFile)) {
        const std::size_t size = SettingsRecordSize(*settings).value_or(0);
        if (size > 0 && settings->size() >= (index + 1) * size)
            change.ReplaceFile(dmFile, WithoutRecord(*settings, size, index), path_.GetStem() + ".ndm");
    }
    change.ReplaceFile(modFile, WriteModeNames(names), path_.GetStem() + ".nmd");
    change.Commit();
}

// --- CScannerNode -------------------------------------------------------

void CScannerNode::Open(const CPathString& path)
{
    path_ = path;
    ScannerCapsRecord record;
    // The description shares its extension with the pair's profile records, so the folder tells
    // them apart: descriptions are in the scanners folder, the records beside the mode names under
    // the printer.
    const auto text = ReadWholeFile(
        platform::ResolvePath(GetScannersFolder(), path.GetFileName() + std::string(kProfileExtension)));
    // Without a readable description the node keeps its name and is treated as a driver scanner;
    // its path is already set, so its modes can still be listed and deleted.
    if (!text || !ParseScannerFile(*text, record)) {
        twain_ = false;
        return;
    }
    name_ = record.name;
    twain_ = record.UsesTwain();
}

// The modes keep the order of the names file. Each gets that file's path, from which its Delete
// derives the other two; profile and settings are not read here.
void CScannerNode::LoadModes()
{
    children_.clear();
    if (path_.empty()) return;
    const auto modFile = WithExtension(path_, kModeNamesExtension);
    for (std::string& name : ReadModeLines(modFile)) {
        auto mode = std::make_shared<CModeNode>(std::move(name));
        mode->Open(modFile.string());
        children_.push_back(std::move(mode));
    }
}

std::unique_ptr<ScannerHandle> CScannerNode::CreateScanner() const
{
    if (twain_) return std::make_unique<ScannerHandle>(std::make_unique<TwainScanner>(sourceText_, nullptr));
    return std::make_unique<ScannerHandle>(CreateDriverScanner());
}

// Gathers everything in a local first, so a scanner that throws leaves the earlier description in
// place. The area is stored as a size: left 10 and right 860 give a width of 850.
void CScannerNode::DescribeFrom(ScannerHandle& scanner)
{
    ScannerDescription description;
    description.name = name_;
    description.sourceText = sourceText_;
    std::vector<IntPair> resolutions;
    scanner.GetResolutions(resolutions);
    for (const IntPair& r : resolutions) description.resolutions.emplace_back(r.First(), r.Second());
    const ScanRect area = scanner.GetMaxScanArea();
    description.width = area.Right() - area.Left();
    description.height = area.Bottom() - area.Top();
    description.twain = twain_;
    description_ = std::move(description);
}

void CScannerNode::Save(const CPathString& path, TreeChange& change)
{
    path_ = path;
    const std::filesystem::path folder = GetScannersFolder();
    const std::filesystem::path file
        = platform::ResolvePath(folder, path.GetFileName() + std::string(kProfileExtension));
    // A description is never replaced.
    if (std::filesystem::exists(file)) return;
    if (!description_) throw StoreError("Falta la descripción del escáner " + name_ + ".");
    change.MakeFolders(folder);
    change.CreateFile(file, WriteScannerFile(*description_));
}

void CScannerNode::Delete()
{
    const auto lock = LockTreeForChange();
    children_.clear();
    if (path_.empty()) return;
    // Every file of the pair, whether its modes can still be read or not, and
    // what an interrupted change left of them. The description stays.
    TreeChange change;
    // The last three extensions are the temporary names that CModeNode::Delete uses, so a new one
    // there has to be added here too.
    for (std::string_view extension :
         { kModeNamesExtension, kProfileExtension, kSettingsExtension, std::string_view(".new"),
           std::string_view(".ndm"), std::string_view(".nmd") }) {
        const auto file = WithExtension(path_, extension);
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) change.RemoveFile(file);
    }
    change.Commit();
}

// --- CPrinterNode -------------------------------------------------------

void CPrinterNode::Open(const CPathString& folder)
{
    path_ = folder;
    name_.clear();
    const auto text = ReadWholeFile(platform::ResolvePath(folder.Path(), kCapsFileName));
    PrinterCaps caps;
    if (text && ParsePrinterCaps(*text, caps)) {
        name_ = caps.name;
        driver_ = caps.name;
    }
}

void CPrinterNode::Save(const CPathString& folder, TreeChange& change)
{
    path_ = folder;
    const std::filesystem::path path = folder.Path();
    change.MakeFolders(path);
    const std::filesystem::path caps = platform::ResolvePath(path, kCapsFileName);
    // caps.dat is written from the driver's name, not the node's, and Open sets both from the name
    // it reads there.
    const std::string text = WriteCapsFile(driver_);
    const auto current = ReadWholeFile(caps);
    if (current && std::equal(current->begin(), current->end(), text.begin(), text.end())) return;
    change.ReplaceFile(caps, text, TreeChange::TemporaryFor(caps));
}

void CPrinterNode::LoadScanners()
{
    children_.clear();
    if (path_.empty()) return;
    CScannerFileIterator files(path_.Path(), kProfileExtension);
    for (std::string name; files.Next(name);) {
        auto scanner = std::make_shared<CScannerNode>();
        scanner->Open((path_.Path() / name).string());
        children_.push_back(std::move(scanner));
    }
}

void CPrinterNode::Delete()
{
    const auto lock = LockTreeForChange();
    const std::filesystem::path folder = path_.Path();
    if (path_.empty() || !IsDirectlyInside(folder, GetProfileRoot()))
        throw StoreError("La carpeta de esta impresora no está en el árbol de perfiles; no se ha borrado.",
                         path_.empty() ? std::string("(sin carpeta)") : std::string(path_));
    // Every file of the folder goes, so the pairs go whatever their files
    // hold; caps.dat first, so that a folder cut short is not listed.
    children_.clear();
    TreeChange change;
    const std::filesystem::path caps = platform::ResolvePath(folder, kCapsFileName);
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(caps, error))) change.RemoveFile(caps);
    // caps.dat may turn up in this listing as well and is skipped by its path, so that it is not
    // removed twice.
    CDirEntryIterator entries(folder);
    for (std::string name; entries.Next(name);)
        if (folder / name != caps
            && std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / name, error)))
            change.RemoveFile(folder / name);
    // A folder that still holds folders of its own (an installation's
    // settings) stays; nothing lists it without its caps.dat.
    change.RemoveFolder(folder);
    change.Commit();
}

// --- iterators ----------------------------------------------------------

CDirEntryIterator::CDirEntryIterator(const std::filesystem::path& folder, std::string_view extension)
    : folder_(folder), extension_(extension)
{
}

// The folder is read once, on the first call, so later changes to it do not show. The sort is by
// byte value, which puts B before a.
bool CDirEntryIterator::Next(std::string& name)
{
    if (!listed_) {
        listed_ = true;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            std::string entry = it->path().filename().string();
            if (entry == "." || entry == "..") continue;
            // The length test keeps the subtraction from wrapping round: a 1-character name has no
            // room for .dat, while scan.DAT is cut at 4 and matches.
            if (!extension_.empty()
                && (entry.size() < extension_.size()
                    || !platform::EqualsIgnoringCase(std::string_view(entry).substr(entry.size() - extension_.size()),
                                                     extension_)))
                continue;
            names_.push_back(std::move(entry));
        }
        std::sort(names_.begin(), names_.end());
    }
    while (next_ < names_.size()) {
        const std::string& candidate = names_[next_++];
        if (Accepts(candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

bool CScannerFileIterator::Accepts(const std::string& name) const
{
    return !platform::EqualsIgnoringCase(name, kCapsFileName);
}

// A plain file in the root needs no test of its own: no caps.dat can be opened beneath it, so it
// is refused like a folder without one.
bool CPrinterFolderIterator::Accepts(const std::string& name) const
{
    std::ifstream caps(platform::ResolvePath(root_ / name, kCapsFileName), std::ios::binary);
    std::string first;
    return caps && ReadLine(caps, first) && first == kVersion2Mark;
}
