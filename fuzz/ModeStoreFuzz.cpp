// The mode store's readers over a data tree made from the input (caps.dat,
// the pair's .mod, .dat and .dm, the scanner description), then one deletion
// on the tree they read. The store lists what the one .mod reading gives,
// and nothing outside the printer's folder changes, whatever the files say.
#include "FuzzTempFile.h"

#include "ProfileDatabase.h"

#include "imaging/ProfileDataFormats.h"

#include <cstdlib>
#include <map>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Two separators in a row give an empty piece, which is still written as an empty file.
constexpr std::string_view kSeparator = "##FILE##";

// The name holds the process id, so parallel fuzz processes don't delete each other's trees.
const fs::path& Program()
{
    static const fs::path folder = FuzzTempPath("store");
    return folder;
}

// A file that can't be opened gives an empty string, so a missing S.mod reads like an empty one.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void Put(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

// Every file of the program folder outside the printer's own folder.
std::map<std::string, std::string> Outside(const fs::path& printerFolder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Program())) {
        if (!entry.is_regular_file()) continue;
        // Skips only files directly in the printer's folder; a file in a subfolder of it is still
        // recorded and compared.
        if (entry.path().parent_path() == printerFolder) continue;
        files[entry.path().string()] = FileText(entry.path());
    }
    return files;
}

// Reads the file as it is at the call, so a call before and one after a deletion can be compared.
std::vector<std::string> ModNames(const fs::path& mod)
{
    const std::string text = FileText(mod);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return datatree::ParseModeNames({ bytes, text.size() }, text.size());
}

}

// Runs once before the first input, so the variable is set before a store is built.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("COPIVA_PROGRAM_DIR", Program().c_str(), 1);
    return 0;
}

// Builds a fresh tree, records the outside files and the mode names, and walks the store against
// them. Then it makes at most one deletion, picked by the first byte modulo 4: 0 removes a mode, 1
// a scanner, 2 the printer, 3 nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const int action = data[0] % 4;
    const std::size_t modeIndex = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string_view> parts;
    // "a##FILE##b" pushes "a" here and leaves "b" for the push after the loop, so there is at
    // least one piece.
    for (std::size_t cut; (cut = rest.find(kSeparator)) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + kSeparator.size());
    }
    parts.push_back(rest);

    std::error_code ignored;
    // Files of an earlier input would otherwise stay where this one has fewer pieces, and a
    // finding could not be repeated from its input alone.
    fs::remove_all(Program(), ignored);
    const fs::path root = Program() / "data" / "profiles";
    const fs::path printer = root / "PRN";
    const char* names[] = { "caps.dat", "S.mod", "S.dat", "S.dm" };
    for (std::size_t i = 0; i < parts.size() && i < 4; ++i) Put(printer / names[i], parts[i]);
    fs::create_directories(printer);
    // The fifth piece goes outside the printer's folder, so it must survive the deletion too;
    // later pieces are ignored.
    if (parts.size() > 4) Put(Program() / "data" / "Scanners" / "S.dat", parts[4]);
    Put(root / "OTHER" / "caps.dat", datatree::WriteCapsFile("Otra"));
    Put(root / "OTHER" / "S.mod", "Uno\r\n");
    Put(Program() / "data" / "keep.txt", "keep");
    Put(Program() / "outside.txt", "outside");
    // Taken after the last write and before the store exists, so a later difference comes from the
    // store's work.
    const auto before = Outside(printer);
    const auto namesBefore = ModNames(printer / "S.mod");

    ProfileStore store;
    CProfileDatabase database(store);
    try {
        for (const auto& node : database.GetPrinters()) {
            const fs::path folder = node->GetPath().Path();
            FUZZ_CHECK(folder.parent_path() == root);
            CNodeList scanners;
            node->GetChildren(scanners);
            for (const auto& scanner : scanners) {
                CNodeList modes;
                scanner->GetChildren(modes);
                // The one .mod reading.
                if (folder == printer) {
                    // The sizes are compared first, which keeps the index below within
                    // namesBefore. A failed check traps rather than throws, so the catch cannot
                    // hide it.
                    FUZZ_CHECK(modes.size() == namesBefore.size());
                    for (std::size_t i = 0; i < modes.size(); ++i) FUZZ_CHECK(modes[i]->GetName() == namesBefore[i]);
                }
            }
        }
        std::string base;
        if (!namesBefore.empty()) (void)database.LookupScannerFile(namesBefore.front(), base);
        for (const auto& node : database.GetPrinters()) {
            if (node->GetPath().Path() != printer) continue;
            auto* printerNode = static_cast<CPrinterNode*>(node.get());
            CNodeList scanners;
            node->GetChildren(scanners);
            if (action == 2) {
                database.RemovePrinter(printerNode);
                break;
            }
            for (const auto& scanner : scanners) {
                CNodeList modes;
                scanner->GetChildren(modes);
                if (action == 1) {
                    node->RemoveChild(scanner.get());
                } else if (action == 0 && !modes.empty()) {
                    // The modulo keeps the index in range: byte 7 with 3 modes picks mode 1. The
                    // name is kept in a local because it is needed after the node's removal.
                    const std::string name = modes[modeIndex % modes.size()]->GetName();
                    scanner->RemoveChild(modes[modeIndex % modes.size()].get());
                    // Either nothing changed or that one name went.
                    auto expected = namesBefore;
                    // Takes out the first match only: removing A from A, B, A expects B, A.
                    expected.erase(std::find(expected.begin(), expected.end(), name));
                    const auto now = ModNames(printer / "S.mod");
                    FUZZ_CHECK(now == namesBefore || now == expected);
                }
                // Only the first scanner is acted on, and the walk ends before it goes on through
                // lists a removal may have changed.
                break;
            }
            break;
        }
    } catch (const std::exception&) {
        // The store's refusals reach the wizard's message; the tree stays.
    }
    // Stands after the catch, so a deletion that ended in an exception is checked as well.
    FUZZ_CHECK(Outside(printer) == before);
    return 0;
}
