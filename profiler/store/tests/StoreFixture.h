/*
 * Builds printer, scanner and mode nodes and stores them through one database, then reads the
 * resulting files back for comparison. Store is the usual way in: it finds or makes the printer
 * node, finds or makes the scanner node below it, and hands both with the mode to CreateMode.
 * Repeated calls with the same names therefore grow one tree. Snapshot and FileText look at the
 * disk directly and not through the database, so they show what was really written.
 */
#pragma once

#include "ChartFixtures.h"
#include "ProfileDatabase.h"

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

// A program folder of its own, with the wizard's choices for one printer
// (listed as "Oficina color", driver "Tinta Jet 9 PS") and one TWAIN scanner.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() : program_("COPIVA_PROGRAM_DIR", folder_.Path().c_str()) { }

    std::filesystem::path Root() const { return folder_.Path() / "data" / "profiles"; }
    std::filesystem::path Scanners() const { return folder_.Path() / "data" / "Scanners"; }

    // Reuses the node the database already lists, so that the scanners and modes below it stay
    // reachable. The driver and port are set again in both cases.
    std::shared_ptr<CPrinterNode> NewPrinter(const PrinterInfo& info)
    {
        auto node = database_.FindPrinter(info);
        if (!node) node = std::make_shared<CPrinterNode>(info.name);
        node->SetDriver(info.GetDriver());
        node->SetPort(info.GetPort());
        return node;
    }
    std::shared_ptr<CScannerNode> NewScanner(const std::shared_ptr<CPrinterNode>& printer,
                                             const std::string& displayName, const std::string& source)
    {
        // The cast is unchecked, so a printer's children must be scanner nodes. A null result from
        // FindChild stays null and leads to a new node.
        auto found = std::static_pointer_cast<CScannerNode>(printer->FindChild(displayName));
        auto node = found ? found : std::make_shared<CScannerNode>(displayName);
        node->SetSourceName(source);
        node->SetTwain(true);
        return node;
    }
    // A mode whose records are told apart by `seed`.
    static std::shared_ptr<CModeNode> NewMode(const std::string& name, int seed, std::uint16_t driverExtra = 16)
    {
        auto mode = std::make_shared<CModeNode>(name);
        Profile::Record record;
        // Each byte is i * 7 + seed * 31 modulo 256: seed 1 starts 31, 38, 45 and seed 2 starts
        // 62, 69, 76. As 31 is odd, two seeds share a record only when they differ by a multiple
        // of 256.
        for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + seed * 31);
        Profile& profile = mode->chart.GetProfile();
        profile.Create(3, 9);
        EXPECT_TRUE(profile.SetRecord(record.data(), record.size()));
        platform::DevModeRecord settings("Oficina color", 5, driverExtra);
        // A copy of the public fields, so the changed number of copies reaches the settings only
        // through SetPublic. It makes the settings differ by seed as well as the record.
        platform::DevMode fields = settings.Public();
        fields.dmCopies = static_cast<std::int16_t>(seed);
        settings.SetPublic(fields);
        mode->SetDevMode(settings);
        return mode;
    }
    // The callback draws nothing: storing a mode needs an open scanner but no picture from it.
    static std::unique_ptr<ScannerHandle> OpenScanner()
    {
        return std::make_unique<ScannerHandle>(
            std::make_unique<FunctionScanner>(8, 8, IntPair(120), [](int, std::vector<Rgb>&) {}));
    }

    StoreResult Store(const PrinterInfo& info, const std::string& scannerName, const std::string& source,
                      const std::shared_ptr<CModeNode>& mode)
    {
        auto printer = NewPrinter(info);
        auto scanner = NewScanner(printer, scannerName, source);
        return database_.CreateMode(printer, scanner, mode, *handle_);
    }

    // Every folder and file below the data folder, with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> tree;
        const auto data = folder_.Path() / "data";
        // The recursive iterator would throw on a missing folder. Before the first store there is
        // none, and that counts as an empty tree.
        if (!std::filesystem::exists(data)) return tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
            const std::string name = std::filesystem::relative(entry.path(), data).string();
            if (entry.is_directory()) {
                // The trailing slash records empty folders too and keeps a folder apart from an
                // empty file of the same name.
                tree[name + "/"] = "";
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                tree[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return tree;
    }
    // A file that cannot be opened gives empty text, the same as an empty file.
    static std::string FileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    const PrinterInfo office_ { "Oficina color", "Tinta Jet 9 PS", "usb://tinta/9" };
    // The order of these members matters: the folder exists before program_ points the environment
    // at it, and both are in place before the store and the database are built.
    TempFolder folder_;
    ScopedEnvironment program_;
    ProfileStore store_;
    CProfileDatabase database_ { store_ };
    std::unique_ptr<ScannerHandle> handle_ = OpenScanner();
};
