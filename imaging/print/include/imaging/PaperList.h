#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The papers and media types of the one selected printer. They are
// process-wide: a PaperIndex or MediaType is an index into them, meaningful
// until the printer rebuilds its lists.

struct PaperEntry {
    int index = 0;
    std::string name;
    double width = 0.0;  // inches
    double height = 0.0; // inches
};

inline constexpr std::string_view kPhotoPaperName = "KALDO Photo Paper 4 x 6 in";

struct PaperList {
    std::vector<PaperEntry> entries;
    int defaultPaper = 0;
};
PaperList& CurrentPaperList();

class PaperIndex {
public:
    PaperIndex() = default;
    explicit PaperIndex(int index) : index_(index) { }

    // An index outside the list reads as a paper without name or size.
    double GetWidth() const;
    double GetHeight() const;
    std::string GetName() const;
    void Set(int index) { index_ = index; }
    int Get() const { return index_; }
    friend bool operator==(const PaperIndex&, const PaperIndex&) = default;

private:
    int index_ = 0;
};

struct MediaTable {
    static constexpr int kCapacity = 8;
    std::array<std::string, kCapacity> names {};
    int count = 0;
};
MediaTable& CurrentMediaTable();

inline constexpr std::string_view kPlainPaperMedia = "Papel Normal";

class MediaType {
public:
    // Index 0; an empty table gets its one plain-paper entry.
    MediaType();
    explicit MediaType(int index) : index_(index) { }

    void Set(int index) { index_ = index; }
    int Get() const { return index_; }
    // The entry's name; empty outside the table.
    std::string Record() const;
    static int GetCount();

private:
    int index_ = 0;
};

// The 70 rows of standard paper codes: row n is paper code n.
const std::vector<PaperEntry>& StandardPaperTable();
