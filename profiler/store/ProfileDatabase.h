#pragma once

#include "PrinterList.h"
#include "ProfileNodes.h"
#include "StoreError.h"

#include "scanner/ScannerHandle.h"

#include <memory>
#include <string>

// The store's lists for one run of the program: the printer nodes loaded
// from the profile root last.
struct ProfileStore {
    CNodeList printers;
};

// Access to the data tree for the wizard's pages, over the run's lists.
class CProfileDatabase {
public:
    explicit CProfileDatabase(ProfileStore& store) : store_(store) { }

    // Reloads the printer nodes from the profile root.
    const CNodeList& GetPrinters();
    // The stored printer whose caps.dat names this printer's driver: the
    // key by which the copier finds its folder.
    std::shared_ptr<CPrinterNode> FindPrinter(const PrinterInfo& printer);
    // What CreateMode would refuse for this new mode of the pair (the pair
    // full, the name taken, settings of another size, damaged pair files),
    // asked before the chart is printed; nothing is written.
    StoreResult CheckNewMode(const std::shared_ptr<CPrinterNode>& printer, const std::shared_ptr<CScannerNode>& scanner,
                             const std::shared_ptr<CModeNode>& mode);
    // Stores the mode for the pair: the printer's folder and caps.dat, the
    // scanner's description (from `openScanner`, the wizard's open handle),
    // the profile and settings records and the mode's name, all or nothing,
    // under the tree's exclusive lock. Scanner exceptions pass before
    // anything is written.
    StoreResult CreateMode(const std::shared_ptr<CPrinterNode>& printer, const std::shared_ptr<CScannerNode>& scanner,
                           const std::shared_ptr<CModeNode>& mode, ScannerHandle& openScanner);
    // Deletes the printer's files and takes it out of the list; StoreError.
    void RemovePrinter(CPrinterNode* printer);
    // The base of the description file whose line 2 is `text`, or whose name
    // is `text` + ".dat" in any case; read afresh on every call.
    bool LookupScannerFile(const std::string& text, std::string& base);
    void CopyPrinterList(CNodeList& list);
    void LoadPrinters(CNodeList& list);

private:
    // Where a pair's files go: the printer's folder and the scanner's base.
    struct Place {
        std::filesystem::path folder;
        std::string base;
    };
    Place ResolvePlace(const CPrinterNode& printer, const CScannerNode& scanner);

    ProfileStore& store_;
};
