/*
 * Holds the process-wide paper and media tables and the lookups that turn an index into a name or
 * size. PaperIndex and MediaType carry only a number, so their answers change whenever the printer
 * code refills the tables. The lookups check their range and answer empty or zero outside it. The
 * standard paper rows and the capabilities used without a readable profile are also made here.
 */
#include "imaging/PaperList.h"

#include "imaging/PrinterCaps.h"

#include <QPageSize>
#include <QSizeF>

// Created at the first call, so other static objects can use it during start-up. Callers get the
// one shared list and may change it; nothing here locks it.
PaperList& CurrentPaperList()
{
    static PaperList list;
    return list;
}

MediaTable& CurrentMediaTable()
{
    static MediaTable table;
    return table;
}

namespace {

// The pointer goes into the shared vector and holds only until that list is changed, so the
// callers copy what they need at once.
const PaperEntry* Entry(int index)
{
    const auto& entries = CurrentPaperList().entries;
    if (index < 0 || index >= static_cast<int>(entries.size())) return nullptr;
    return &entries[index];
}

}

double PaperIndex::GetWidth() const
{
    const PaperEntry* entry = Entry(index_);
    return entry ? entry->width : 0.0;
}

double PaperIndex::GetHeight() const
{
    const PaperEntry* entry = Entry(index_);
    return entry ? entry->height : 0.0;
}

std::string PaperIndex::GetName() const
{
    const PaperEntry* entry = Entry(index_);
    return entry ? entry->name : std::string();
}

// Creating an object can write to the shared table: with a count of 0 it installs the plain-paper
// name, so that index 0 has an entry.
MediaType::MediaType()
{
    MediaTable& table = CurrentMediaTable();
    if (table.count == 0) {
        table.count = 1;
        table.names[0] = kPlainPaperMedia;
    }
}

std::string MediaType::Record() const
{
    const MediaTable& table = CurrentMediaTable();
    // The limit is the array's capacity, not `count`: a slot past the count answers whatever name
    // it holds.
    if (index_ < 0 || index_ >= MediaTable::kCapacity) return {};
    return table.names[index_];
}

int MediaType::GetCount() { return CurrentMediaTable().count; }

const std::vector<PaperEntry>& StandardPaperTable()
{
    // Built once, at the first call; the rows do not change afterwards.
    static const std::vector<PaperEntry> table = [] {
        static constexpr const char* names[70] = {
            "None",
            "Letter",
            "Letter Small",
            "Tabloid",
            "Ledger",
            "Legal",
            "Statement",
            "Executive",
            "A3",
            "A4",
            "A4 Small",
            "A5",
            "B4 (JIS)",
            "B5 (JIS)",
            "Folio",
            "Quarto",
            "10x14",
            "11x17",
            "Note",
            "Envelope #9",
            "Envelope #10",
            "Envelope #11",
            "Envelope #12",
            "Envelope #14",
            "C size sheet",
            "D size sheet",
            "E size sheet",
            "Envelope DL",
            "Envelope C5",
            "Envelope C3",
            "Envelope C4",
            "Envelope C6",
            "Envelope C65",
            "Envelope B4",
            "Envelope B5",
            "Envelope B6",
            "Envelope",
            "Envelope Monarch",
            "6 3/4 Envelope",
            "US Std Fanfold",
            "German Std Fanfold",
            "German Legal Fanfold",
            "B4 (ISO)",
            "Japanese Postcard",
            "9 x 11",
            "10 x 11",
            "15 x 11",
            "Envelope Invite",
            "RESERVED--DO NOT USE",
            "RESERVED--DO NOT USE",
            "Letter Extra",
            "Legal Extra",
            "Tabloid Extra",
            "A4 Extra",
            "Letter Transverse",
            "A4 Transverse",
            "Letter Extra Transverse",
            "SuperA/SuperA/A4",
            "SuperB/SuperB/A3",
            "Letter Plus",
            "A4 Plus",
            "A5 Transverse",
            "B5 (JIS) Transverse",
            "A3 Extra",
            "A5 Extra",
            "B5 (ISO) Extra",
            "A2",
            "A3 Transverse",
            "A3 Extra Transverse",
            "",
        };
        std::vector<PaperEntry> rows;
        for (int code = 0; code < 70; ++code) {
            PaperEntry row { code, names[code], 0.0, 0.0 };
            // These codes have no size to look up and keep 0 x 0.
            const bool unsized = code == 0 || (code >= 24 && code <= 26) || code == 48 || code == 49;
            if (code == 69) {
                row.width = 4.37;
                row.height = 6.77;
            } else if (!unsized) {
                // Qt finds the page by its Windows paper code and answers in millimetres. Code 9,
                // A4, is 210 x 297 mm, which gives about 8.27 x 11.69 inches.
                const QSizeF mm = QPageSize(QPageSize::id(code)).size(QPageSize::Millimeter);
                row.width = mm.width() / 25.4;
                row.height = mm.height() / 25.4;
            }
            rows.push_back(row);
        }
        return rows;
    }();
    return table;
}

void SetDefaultPrinterCaps(PrinterCaps& caps)
{
    // Everything is reset first, because a failed read may have left part of another printer's
    // values in `caps`.
    caps = PrinterCaps {};
    caps.name = "no printer selected";
    caps.reservedBeforePaper = 1;
    caps.standardPaper = 0;
    caps.reservedAfterPaper = 0;
    caps.flags[0] = 1;
    caps.flags[1] = 1;
    // Count, default index and name must agree: one medium, at index 0.
    caps.mediaCount = 1;
    caps.defaultMedia = 0;
    caps.mediaNames[0] = kPlainPaperMedia;
}
