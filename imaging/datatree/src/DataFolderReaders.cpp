/*
 * Finds and reads the files of the data folder, and links printer and scanner names to the files
 * kept for them. A reader takes the shared tree lock, checks the name it was given, reads a
 * bounded piece of the file and hands it to a datatree parser, passing failures up as an Outcome
 * with the path and reason. Readers call one another while holding the lock, which relies on a
 * thread being able to take it again. Nothing is cached, so a lookup lists and parses the folder
 * afresh each time.
 */
#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileTreeLock.h"

#include "imaging/ScannerFileName.h"
#include "platform/Folders.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

using namespace datatree;

// INQUIRY data has 8 characters of vendor and 16 of product, 24 together.
constexpr std::size_t kIdentityLength = 24;

// One name inside a folder: no separator, no way up or out.
bool IsPlainName(std::string_view name)
{
    // A NUL would cut the name where the file is opened.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos
        && name.find(':') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// A path below a folder ("win95\s4.dat"): no drive, no root, no "..".
bool StaysInside(std::string_view relative)
{
    // The colon test also refuses drive-relative names such as "C:x", which have no root.
    if (relative.empty() || platform::IsAbsolutePath(relative) || relative.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Only a whole component equal to ".." is refused, so "a..b" passes. For "win95\s4.dat" (12
    // characters) the loop looks at "win95", then at "s4.dat" from 6, and ends when start becomes
    // 13.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

using platform::Outcome;
using Bytes = platform::Fallible<std::vector<std::uint8_t>>;

Outcome FileFailure(const std::filesystem::path& path, std::string_view reason)
{
    return Outcome::Failed(path.string() + ": " + std::string(reason));
}

// The system's words for a file that did not open.
std::string OpenFailureReason(int error)
{
    return error != 0 ? std::generic_category().message(error) : std::string("cannot be opened");
}

// At most `limit` bytes from the start of the file.
Bytes ReadHead(const std::filesystem::path& path, std::size_t limit)
{
    // Cleared first, so that an error left by an earlier call is not reported as the reason here;
    // if it is still 0 after a failure, the general text is used.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileFailure(path, OpenFailureReason(errno));
    std::vector<std::uint8_t> bytes(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    // A file shorter than the limit sets the end and fail bits but not bad, so it is a normal
    // result here and gcount gives its true length.
    if (in.bad()) return FileFailure(path, "cannot be read");
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Exactly `size` bytes from `offset`, or why not.
Bytes ReadExactly(const std::filesystem::path& path, std::size_t offset, std::size_t size)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileFailure(path, OpenFailureReason(errno));
    in.seekg(static_cast<std::streamoff>(offset));
    // A seek beyond the end normally succeeds, so a record the file does not have is reported
    // further down as a short read, often of 0 bytes.
    if (!in) return FileFailure(path, "cannot seek to byte " + std::to_string(offset));
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got != size)
        return FileFailure(path,
                           "short read, " + std::to_string(got) + " of " + std::to_string(size) + " bytes from byte "
                               + std::to_string(offset));
    return bytes;
}

// The name cut at its last ".".
std::string WithoutExtension(std::string_view name) { return std::string(name.substr(0, name.rfind('.'))); }

Outcome NotAFolderName(std::string_view name)
{
    return Outcome::Failed(name.empty() ? std::string("no printer folder")
                                        : "\"" + std::string(name) + "\" is not a folder name");
}

Outcome NotAFileName(std::string_view name)
{
    return Outcome::Failed("\"" + std::string(name) + "\" is not a file name");
}

Outcome IndexOutsideRecords(int index)
{
    return Outcome::Failed("record " + std::to_string(index) + " is outside 0 to " + std::to_string(kMaxRecordIndex));
}

std::filesystem::path ProfilesRoot() { return platform::ResolvePath(GetDataDirectory(), kProfilesFolder); }

std::filesystem::path ScannersRoot() { return platform::ResolvePath(GetDataDirectory(), kScannersFolder); }

// The gate for printer folder names: nullopt means that the name was refused. A folder that does
// not exist still gets a path, and the failure comes when a file in it is opened.
std::optional<std::filesystem::path> PrinterFolderPath(std::string_view printerFolder)
{
    if (!IsPlainName(printerFolder)) return std::nullopt;
    return platform::ResolvePath(ProfilesRoot(), printerFolder);
}

// The four characters from the first dot decide, in either case: "s4.DAT" passes, while
// "s4.v2.dat" does not, because ".v2." is what gets compared.
bool HasDatExtension(std::string_view name)
{
    std::size_t dot = name.find('.');
    return dot != std::string_view::npos && name.size() - dot >= 4
        && platform::EqualsIgnoringCase(name.substr(dot, 4), ".DAT");
}

// Gives folder names when `folders` is true, otherwise the names of regular .dat files. A folder
// that is missing or cannot be opened gives an empty list, and an error midway ends the list with
// the names found so far. Names that begin with a dot are left out.
std::vector<std::string> ListEntries(const std::filesystem::path& folder, bool folders)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        // An entry whose type cannot be told answers false to both questions and is skipped.
        bool isFolder = it->is_directory(typeError);
        bool isFile = it->is_regular_file(typeError);
        if (folders ? isFolder : (isFile && HasDatExtension(name))) names.push_back(std::move(name));
    }
    // Directory order is arbitrary here; a sorted list keeps searches stable.
    std::sort(names.begin(), names.end());
    return names;
}

// A text shorter than 24 characters is its own key, so it matches only an equally short, equal
// text; it is not treated as a prefix.
std::string_view IdentityKey(std::string_view identity)
{
    return identity.substr(0, std::min(identity.size(), kIdentityLength));
}

struct ScannerIdentity {
    std::string fileName;
    std::string identity;
};

// The readable descriptions with an identity; a file that does not read is
// left out, so an empty identity never matches.
std::vector<ScannerIdentity> ReadScannerIdentities()
{
    std::vector<ScannerIdentity> identities;
    for (std::string& file : ListScannerFiles()) {
        ScannerCapsRecord record;
        // Skipping unreadable files here keeps one bad description from spoiling the lookup of the
        // others.
        if (ReadScannerFile(file, record) && !record.identity.empty())
            identities.push_back({ std::move(file), std::move(record.identity) });
    }
    return identities;
}

// The result points into `identities` and is valid only as long as that vector is. The comparison
// is case-sensitive, and of several descriptions with the same key the first in file name order
// wins.
const ScannerIdentity* MatchIdentity(const std::vector<ScannerIdentity>& identities, std::string_view identity)
{
    if (identity.empty()) return nullptr;
    // A TWAIN source comes as its product name or as the file name the
    // lists make of it.
    for (const ScannerIdentity& candidate : identities)
        if (IdentityKey(candidate.identity) == IdentityKey(identity)
            || IdentityKey(ProductNameAsFileName(candidate.identity)) == IdentityKey(identity))
            return &candidate;
    return nullptr;
}

std::optional<std::filesystem::path> ProfileFile(std::string_view printerName, std::string_view scannerName,
                                                 std::string_view extension)
{
    auto base = BuildProfilePath(printerName, scannerName);
    if (!base) return std::nullopt;
    // The extension is appended, not substituted: a base "a.b" becomes "a.b.dm", where replacing
    // the extension would give "a.dm".
    return platform::ResolvePath(base->parent_path(), base->filename().string() + std::string(extension));
}

// Every reading of the tree waits for a change of it to end (the profile
// builder changes it under the exclusive lock).
platform::Fallible<ProfileTreeLock> ReadingLock()
{
    // A change that outlasts the 5000 ms patience makes the reading fail instead of blocking the
    // caller further.
    return ProfileTreeLock::Take(ProfileTreeLock::Kind::Shared, ProfileTreeLock::kReaderPatience);
}

}

std::filesystem::path GetDataDirectory() { return platform::ResolvePath(platform::ProgramDirectory(), kDataFolder); }

Outcome ReadPrinterCaps(std::string_view printerFolder, PrinterCaps& caps)
{
    // The lock has to stay in a named local, since it is held until that object is destroyed at
    // the end of the function; a temporary would give it up before the file is opened.
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    auto folder = PrinterFolderPath(printerFolder);
    if (!folder) return NotAFolderName(printerFolder);
    const std::filesystem::path path = platform::ResolvePath(*folder, kCapsFileName);
    auto text = ReadHead(path, kCapsTextLimit);
    if (!text) return text.Answer();
    // Parsed into a local first, so `caps` keeps its old values when the file turns out to be
    // incomplete.
    PrinterCaps read;
    read.formatVersion = 1;
    if (!ParsePrinterCaps(*text, read)) return FileFailure(path, "not a printer capability file (a line is missing)");
    caps = std::move(read);
    return Outcome::Done();
}

// Two passes give the name inside caps.dat precedence over the folder name, even if a folder with
// the matching name sorts earlier. Both comparisons are exact, case included. A folder whose
// caps.dat cannot be read is never the answer, and a lock that was not obtained looks the same as
// no match.
std::optional<std::string> FindPrinterFolder(std::string_view printerName)
{
    const auto lock = ReadingLock();
    if (!lock) return std::nullopt;
    if (printerName.empty()) return std::nullopt;
    std::vector<std::string> folders = ListProfileFolders();
    std::vector<std::string> readable;
    for (const std::string& folder : folders) {
        PrinterCaps caps;
        if (!ReadPrinterCaps(folder, caps)) continue;
        if (caps.name == printerName) return folder;
        readable.push_back(folder);
    }
    // An installation folder may be named after the printer while its
    // capability file spells the name otherwise.
    for (const std::string& folder : readable)
        if (folder == printerName) return folder;
    return std::nullopt;
}

std::vector<std::string> ListProfileFolders() { return ListEntries(ProfilesRoot(), true); }

int CountProfileFolders() { return static_cast<int>(ListProfileFolders().size()); }

// A refused name and a folder without .dat files both give an empty list, so a count of 0 does not
// tell them apart.
std::vector<std::string> ListProfileFiles(std::string_view printerFolder)
{
    auto folder = PrinterFolderPath(printerFolder);
    return folder ? ListEntries(*folder, false) : std::vector<std::string>();
}

int CountProfileFiles(std::string_view printerFolder)
{
    return static_cast<int>(ListProfileFiles(printerFolder).size());
}

std::vector<std::string> ListScannerFiles() { return ListEntries(ScannersRoot(), false); }

int CountScannerFiles() { return static_cast<int>(ListScannerFiles().size()); }

// `fileName` needs its extension, as ListScannerFiles gives it. On failure `record` is left as it
// was.
Outcome ReadScannerFile(std::string_view fileName, ScannerCapsRecord& record)
{
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    if (!IsPlainName(fileName)) return NotAFileName(fileName);
    const std::filesystem::path path = platform::ResolvePath(ScannersRoot(), fileName);
    auto text = ReadHead(path, kScannerTextLimit);
    if (!text) return text.Answer();
    ScannerCapsRecord read;
    if (!ParseScannerFile(*text, read)) return FileFailure(path, "not a scanner description (a line is missing)");
    record = std::move(read);
    return Outcome::Done();
}

// The resolution must be listed for every mode. Modes 0 and 1 also need their own flag; for other
// modes the resolution alone decides.
bool ScannerSupports(const ScannerCapsRecord& record, int dpi, int mode)
{
    bool listed = std::find(record.resolutions.begin(), record.resolutions.end(), dpi) != record.resolutions.end();
    if (!listed) return false;
    if (mode == 0) return record.firstModeFlag != 0;
    if (mode == 1) return record.secondModeFlag != 0;
    return true;
}

// `fileName` is overwritten in both cases, so a caller must test the result before using it as a
// file. An empty identity always ends in the unknown text.
bool LookupScannerFileById(std::string_view identity, std::string& fileName, std::string_view unknownText)
{
    std::vector<ScannerIdentity> identities = ReadScannerIdentities();
    if (const ScannerIdentity* match = MatchIdentity(identities, identity)) {
        fileName = match->fileName;
        return true;
    }
    fileName = unknownText;
    return false;
}

std::vector<IdentifiedScsiScanner> IdentifyScsiScanners(const ScsiScannerFinder& finder, std::string_view unknownText)
{
    std::array<scannerinfo, kScannerInfoCapacity> records {};
    int count = finder ? finder(records.data()) : 0;
    // The count comes from the finder, so it is limited to the array before it is used as an index
    // bound; a negative answer counts as none.
    count = std::clamp(count, 0, kScannerInfoCapacity);
    std::vector<IdentifiedScsiScanner> found;
    // Leaves before the description files are read, which would be wasted work with no scanner
    // present.
    if (count == 0) return found;
    std::vector<ScannerIdentity> identities = ReadScannerIdentities();
    for (int i = 0; i < count; ++i) {
        const scannerinfo& record = records[static_cast<std::size_t>(i)];
        // The name may fill its field without a closing NUL, so its length is bounded by the field
        // size.
        std::string_view inquiry(record.name, strnlen(record.name, sizeof record.name));
        const ScannerIdentity* match = MatchIdentity(identities, inquiry);
        // A scanner without a matching description stays in the list under the unknown text, so
        // its target is still known.
        found.push_back({ record.target, match ? match->fileName : std::string(unknownText) });
    }
    return found;
}

// Searches from the back, so the last entry for a target wins: with target 3 listed as "a.dat" and
// then "b.dat", the answer is "b.dat". True means that the target was found, even if its name is
// the unknown text. On false `fileName` is unchanged, unlike in LookupScannerFileById.
bool LookupScannerFileForDevice(std::string& fileName, int target, const ScsiScannerFinder& finder)
{
    std::vector<IdentifiedScsiScanner> found = IdentifyScsiScanners(finder);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (it->target == target) {
            fileName = it->name;
            return true;
        }
    }
    return false;
}

std::string ProfileBaseName(std::string_view scannerName)
{
    std::string base;
    // The failed lookup has put the unknown text into `base`, so the given name must be set again.
    if (!LookupScannerFileById(scannerName, base)) base = scannerName;
    return WithoutExtension(base);
}

std::optional<std::filesystem::path> BuildProfilePath(std::string_view printerName, std::string_view scannerName)
{
    auto folder = FindPrinterFolder(printerName);
    if (!folder) return std::nullopt;
    const std::string base = ProfileBaseName(scannerName);
    // A name that matched no description comes straight from the caller and may hold separators or
    // a colon, so it is checked before it joins the path.
    if (!IsPlainName(base)) return std::nullopt;
    return platform::ResolvePath(ProfilesRoot(), *folder) / base;
}

std::filesystem::path BuildDevModePath(std::string_view printerName, std::string_view scannerName)
{
    return ProfileFile(printerName, scannerName, kSettingsExtension).value_or(std::filesystem::path());
}

Outcome ReadPrinterSettings(std::string_view printerFolder, int recordIndex, std::vector<std::uint8_t>& record,
                            std::optional<std::string_view> fileName)
{
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    // Emptied before the checks, so a failure from here on leaves no bytes of an earlier record.
    record.clear();
    if (recordIndex < 0 || recordIndex > kMaxRecordIndex) return IndexOutsideRecords(recordIndex);
    std::filesystem::path path;
    // An absolute file name bypasses the printer folder, which is then not even checked.
    if (fileName && !fileName->empty() && platform::IsAbsolutePath(*fileName)) {
        path = platform::ResolvePath(*fileName);
    } else {
        auto folder = PrinterFolderPath(printerFolder);
        std::string_view relative = (fileName && !fileName->empty()) ? *fileName : std::string_view("settings.dat");
        if (!folder) return NotAFolderName(printerFolder);
        if (!StaysInside(relative))
            return Outcome::Failed("\"" + std::string(relative) + "\" leaves the printer folder");
        path = platform::ResolvePath(*folder, relative);
    }
    auto header = ReadHead(path, kSettingsHeaderRead);
    if (!header) return header.Answer();
    // The header of the first record sets the size for the whole file, so the records must all be
    // equally long. With dmSize 156 and dmDriverExtra 344 the size is 500, and record 2 is bytes
    // 1000 to 1499.
    auto size = SettingsRecordSize(*header);
    if (!size) return FileFailure(path, "not a settings record (its header gives no record size)");
    auto bytes = ReadExactly(path, static_cast<std::size_t>(recordIndex) * *size, *size);
    if (!bytes) return Outcome(bytes.Answer()).Within("settings record " + std::to_string(recordIndex));
    record = std::move(*bytes);
    return Outcome::Done();
}

Outcome ReadProfile(std::string_view profileFolder, std::string_view scannerModel, int modeIndex,
                    std::span<std::uint8_t, 2443> record)
{
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    if (profileFolder.empty()) return Outcome::Failed("no printer folder");
    if (scannerModel.empty()) return Outcome::Failed("no scanner model");
    if (modeIndex < 0 || modeIndex > kMaxRecordIndex) return IndexOutsideRecords(modeIndex);
    // The model's own file comes first, so the descriptions are searched only when that file does
    // not give the record.
    Outcome read = ReadProfileRecord(scannerModel, profileFolder, modeIndex, record);
    if (read) return read;
    // A TWAIN source is known by its product name, while the profile builder
    // keeps its records under the base of the description whose identity is
    // that name, beside the mode names and settings records found the same way.
    const std::string base = ProfileBaseName(scannerModel);
    // With the same base the second attempt would open the same file again, so the first failure
    // stands.
    if (platform::EqualsIgnoringCase(base, WithoutExtension(scannerModel))) return read;
    Outcome again = ReadProfileRecord(base, profileFolder, modeIndex, record);
    if (again) return again;
    // Both reasons are kept, because either file could have held the record.
    return Outcome::Failed(read.Reason() + "; " + again.Reason());
}

Outcome ReadProfileRecord(std::string_view scannerFile, std::string_view printerFolder, int recordIndex,
                          std::span<std::uint8_t, 2443> record)
{
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    // A negative index would turn into a huge offset when cast to size_t. An index past the end of
    // the file is caught by the short read instead.
    if (recordIndex < 0) return IndexOutsideRecords(recordIndex);
    std::string name(scannerFile);
    bool hasExtension
        = name.size() >= 4 && platform::EqualsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".dat");
    // "s4" becomes "s4.dat", while "S4.DAT" stays as it is.
    if (!hasExtension) name += kProfileExtension;
    auto folder = PrinterFolderPath(printerFolder);
    if (!folder) return NotAFolderName(printerFolder);
    if (!IsPlainName(name)) return NotAFileName(name);
    auto bytes
        = ReadExactly(platform::ResolvePath(*folder, name), ProfileRecordOffset(recordIndex), kProfileRecordSize);
    // Record 2 starts at byte 2 x 2443 = 4886 and must be there in full.
    if (!bytes) return Outcome(bytes.Answer()).Within("profile record " + std::to_string(recordIndex));
    // Copied only after a complete read, so a failed attempt leaves the caller's buffer untouched.
    std::copy(bytes->begin(), bytes->end(), record.begin());
    return Outcome::Done();
}

// Fills the media names of a version-2 record from the .mod file found through `caps.name` and the
// scanner. Other versions are refused with `caps` unchanged. Past that check the media fields are
// replaced even when the reading fails, so names of a previous scanner do not remain.
Outcome ReadModeNames(PrinterCaps& caps, std::string_view scannerName)
{
    const auto lock = ReadingLock();
    if (!lock) return lock.Answer();
    if (caps.formatVersion != 2) return Outcome::Failed("the capability file names its media itself");
    std::vector<std::string> names;
    Outcome answer = Outcome::Done();
    if (auto path = ProfileFile(caps.name, scannerName, kModeNamesExtension)) {
        // One byte more than is read tells whether the file ends there.
        if (auto text = ReadHead(*path, kModeNamesTextLimit + 1)) {
            // With a limit of 800, a read of 801 bytes means that the file goes on: the text is
            // cut back to 800 and a last line without a line break is dropped as possibly
            // incomplete. At 800 or fewer the file ended, and such a line counts as a name.
            const bool whole = text->size() <= kModeNamesTextLimit;
            text->resize(std::min(text->size(), kModeNamesTextLimit));
            names
                = ParseModeNames(*text, PrinterCaps::kMaxMedia, whole ? TextExtent::WholeFile : TextExtent::FirstBytes);
        } else
            answer = text.Answer();
        // Testing `answer` first keeps the reason of a failed read from being replaced by this
        // one.
        if (answer && names.empty()) answer = FileFailure(*path, "names no mode");
    } else {
        answer
            = Outcome::Failed("no profile folder for \"" + caps.name + "\" and \"" + std::string(scannerName) + "\"");
    }
    caps.mediaNames = {};
    // The parser was limited to kMaxMedia names, which is the size of this array.
    for (std::size_t i = 0; i < names.size(); ++i) caps.mediaNames[i] = std::move(names[i]);
    caps.mediaCount = static_cast<std::int16_t>(names.size());
    // A default of 3 with only two names goes back to 0; with no names at all it is 0 as well.
    if (caps.defaultMedia >= caps.mediaCount) caps.defaultMedia = 0;
    return answer;
}
