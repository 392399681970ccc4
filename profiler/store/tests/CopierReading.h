#pragma once
// The pair of the two-writer tests as the copier reads it: the names of the
// .mod and, for each, the record of .dat at its index, under one shared
// lock of the tree.
#include "writer/ConcurrentTree.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/ProfileTreeLock.h"
#include "imaging/ScannerFileName.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace concurrent_tree {

// The modes as the copier reads them, each with the record it reads for it;
// empty names when the tree has none yet.
struct Reading {
    std::vector<std::string> names;
    std::vector<std::string> wrong;
};

inline Reading ReadAsTheCopier()
{
    Reading reading;
    // One reading of names and records, as the copier's chain takes them.
    auto lock = datatree::ProfileTreeLock::Take(datatree::ProfileTreeLock::Kind::Shared, std::chrono::seconds(30));
    if (!lock) {
        reading.wrong.push_back("no shared lock: " + lock.Reason());
        return reading;
    }
    const auto folder = FindPrinterFolder(kDriver);
    if (!folder) return reading;
    PrinterCaps caps;
    if (!ReadPrinterCaps(*folder, caps)) return reading;
    const std::string model = ProductNameAsFileName(kSource);
    if (!ReadModeNames(caps, model)) return reading;
    for (int i = 0; i < caps.GetMediaCount(); ++i) {
        const std::string name = caps.mediaNames[std::size_t(i)];
        reading.names.push_back(name);
        std::array<std::uint8_t, datatree::kProfileRecordSize> record {};
        const Profile::Record expected = RecordOf(name);
        if (!ReadProfile(*folder, model, i, record))
            reading.wrong.push_back(name + ": no record");
        else if (!std::equal(record.begin(), record.end(), expected.begin()))
            reading.wrong.push_back(name + ": another mode's record");
    }
    return reading;
}

}
