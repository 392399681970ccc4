#pragma once

#include "PrinterList.h"
#include "ProfileNodes.h"

#include "platform/Outcome.h"
#include "scanner/ScannerHandle.h"

#include <memory>
#include <string>

// The store's lists for one run of the program: the printer nodes loaded
// from the profile root last.
struct ProfileStore {
    CNodeList printers;
};

// The answer of a change: success, or why it failed (the tree unchanged).
// A change of the tree: done, or the reason it was not, for the message.
using StoreResult = platform::Outcome;

// Access to the data tree for the wizard's pages, over the run's lists.
class CProfileDatabase {
public:
    explicit CProfileDatabase(ProfileStore& store) : store_(store) { }

    // Reloads the printer nodes from the profile root.
    const CNodeList& GetPrinters();
    // The stored printer whose caps.dat names this printer's driver: the
    // key by which the copier finds its folder.
    std::shared_ptr<CPrinterNode> FindPrinter(const PrinterInfo& printer);
    // Stores the mode for the pair: the printer's folder and caps.dat, the
    // scanner's description (from `openScanner`, the wizard's open handle),
    // the profile and settings records and the mode's name, all or nothing.
    // Scanner exceptions pass before anything is written.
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
    ProfileStore& store_;
};
