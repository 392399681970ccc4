// The plain rules of the tab pages, as tables.
#include "AdjustmentSteps.h"
#include "DeviceChoices.h"
#include "PaperComboFilling.h"
#include "SizeEditText.h"
#include "SizeListChoice.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Reduces the contents to paper numbers, so that a test can compare the whole list and its order
// at once.
std::vector<int> OfferedIndexes(const PaperComboContents& contents)
{
    std::vector<int> indexes;
    for (const OfferedPaper& paper : contents.papers) indexes.push_back(paper.paper);
    return indexes;
}

TEST(ChoosePapers, KeepsPapersThatFitInTenthsOfAnInch)
{
    // In tenths the widths are 85, 85, 86, 85 and 40, and only Long, at 117, is taller than 110.
    const std::vector<PaperSizeEntry> papers = {
        { 1, "Letter", 8.5, 11.0 }, { 2, "Wide", 8.54, 11.0 }, { 3, "Wider", 8.56, 11.0 },
        { 4, "Long", 8.5, 11.7 },   { 5, "Card", 4.0, 6.0 },
    };
    struct Case {
        int defaultPaper;
        // A maximum of 0 or less in one direction lifts the limit in both: 0.0 by 11.0 keeps Long
        // at 11.7, and 8.5 by -1.0 keeps Wider at 8.56.
        double maxWidth, maxHeight;
        std::vector<int> kept;
        // A position in the kept list, not a paper number: default 5 in the list 1, 2, 5 is shown
        // as 2. It is -1 when the list is empty.
        int shown;
    } const cases[] = {
        { 1, 8.5, 11.0, { 1, 2, 5 }, 0 },       // 8.54 rounds to 85 and stays; 8.56 goes
        { 3, 8.5, 11.0, { 1, 2, 5 }, 0 },       // the default left out: the first kept is shown
        { 5, 8.5, 11.0, { 1, 2, 5 }, 2 },       // the default is shown
        { 4, 0.0, 11.0, { 1, 2, 3, 4, 5 }, 3 }, // a maximum of 0 keeps all
        { 4, 8.5, -1.0, { 1, 2, 3, 4, 5 }, 3 }, { 1, 3.0, 3.0, {}, -1 }, // nothing fits: nothing shown
    };
    for (const Case& c : cases) {
        const PaperComboContents contents = ChoosePapers(papers, c.defaultPaper, c.maxWidth, c.maxHeight);
        EXPECT_EQ(OfferedIndexes(contents), c.kept) << c.maxWidth << " x " << c.maxHeight;
        EXPECT_EQ(contents.shown, c.shown) << "default " << c.defaultPaper;
    }
}

TEST(ChoosePapers, StopsAtThePaperWithoutAWidth)
{
    // The entry with width 0 ends the table. A5 comes after it and is not offered, although it is
    // the default and no maximum is set.
    const std::vector<PaperSizeEntry> papers
        = { { 1, "A4", 8.27, 11.69 }, { 0, "None", 0.0, 0.0 }, { 2, "A5", 5.83, 8.27 } };
    EXPECT_EQ(OfferedIndexes(ChoosePapers(papers, 2, 0, 0)), std::vector<int> { 1 });
}

TEST(ParseSizeText, OnlyFiniteNumbersAboveAThousandthOfAnInch)
{
    // Qt's and the C library's number formats are Spanish where the system
    // has that locale: the sizes are still read with a point.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // With a null locale setlocale only asks. The text it returns may be overwritten by the next
    // call, so it is copied before the locale changes.
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Where the system lacks this locale the call fails and changes nothing; the cases below hold
    // either way.
    std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
    struct Case {
        const char* text;
        // Text that gives no usable size becomes 0.1. The limit itself is refused, so "0.001"
        // gives 0.1 as well. Reading stops at the first character that does not belong to the
        // number: "8.26in" gives 8.26 and "8,5" gives 8.
        double inches;
    } const cases[] = {
        { "abc", 0.1 },   { "0.0005", 0.1 },  { "0.001", 0.1 }, { "-3", 0.1 },      { "8.5", 8.5 },
        { " +8.5", 8.5 }, { "8.26in", 8.26 }, { "nan", 0.1 },   { "inf", 0.1 },     { "-inf", 0.1 },
        { "0x10", 0.1 },  { "", 0.1 },        { "1e400", 0.1 }, { "11.69", 11.69 }, { "8,5", 8.0 },
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseSizeText(c.text), c.inches) << '"' << c.text << '"';
    // The C locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(QLocale::c());
}

TEST(ChooseSizeListEntry, PaperBedOrCustom)
{
    // Entries 0 to 2 are the fixed ones; then A4, Letter, a second A4.
    const std::vector<ListedPaperSize> entries = {
        {}, {}, {}, { true, 8.267716535433, 11.69291338583 }, { true, 8.5, 11.0 }, { true, 8.27, 11.69 },
    };
    // The first case has its flag set and gets the automatic entry. The others compare sizes: 8.5
    // by 11.7 is 85 x 117 in tenths, which misses Letter at 85 x 110 and equals the bed. A size
    // matching neither a paper nor the bed is custom.
    struct Case {
        SizeListState state;
        int entry;
    } const cases[] = {
        { { true, 1.0, 1.0, 8.5, 11.7 }, kAutomaticSizeEntry },
        { { false, 8.26, 11.69, 8.5, 11.7 }, 5 }, // both A4 rows round to 83 x 117: the later one
        { { false, 8.5, 11.0, 8.5, 11.7 }, 4 },
        { { false, 8.5, 11.7, 8.5, 11.7 }, kWholeBedEntry },
        { { false, 0.1, 11.0, 8.5, 11.7 }, kCustomSizeEntry },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSizeListEntry(c.state, entries), c.entry) << c.state.typedWidth << " x " << c.state.typedHeight;
    // A paper row whose data is gone is no paper.
    EXPECT_EQ(ChooseSizeListEntry({ false, 8.5, 11.0, 8.5, 11.7 }, { {}, {}, {}, { false, 8.5, 11.0 } }),
              kCustomSizeEntry);
}

TEST(IsOffsetBedModel, AnyNameHoldingTheModel)
{
    EXPECT_TRUE(IsOffsetBedModel("VX-500"));
    EXPECT_TRUE(IsOffsetBedModel("KALDO VX-500 Plus"));
    // The beginning of the model name is not enough; the whole of it must occur.
    EXPECT_FALSE(IsOffsetBedModel("VX-50"));
    EXPECT_FALSE(IsOffsetBedModel(""));
}

TEST(AdjustmentSteps, ColourRowsAndZoom)
{
    // A step is limited only at the end it moves towards. From 150 a step up gives 99, but a step
    // down gives 149, which is still outside the range of -99 to 99.
    struct Case {
        int value, up, down;
    } const rows[] = {
        { 97, 98, 96 },      { 98, 99, 97 },    { 99, 99, 98 },    { 150, 99, 149 },
        { -150, -149, -99 }, { -98, -97, -99 }, { -99, -98, -99 }, { 0, 1, -1 },
    };
    for (const Case& c : rows) {
        EXPECT_EQ(ColorRowStepUp(c.value), c.up) << c.value;
        EXPECT_EQ(ColorRowStepDown(c.value), c.down) << c.value;
    }
    struct ZoomCase {
        unsigned zoom, up, down;
    } const zooms[] = { { 199, 200, 198 }, { 200, 200, 199 }, { 51, 52, 50 }, { 50, 51, 50 }, { 0, 1, 50 } };
    // The zoom follows the same rule between 50 and 200. It is unsigned, so a step down from 0
    // must give 50 and not wrap round to a huge number.
    for (const ZoomCase& c : zooms) {
        EXPECT_EQ(ZoomStepUp(c.zoom), c.up) << c.zoom;
        EXPECT_EQ(ZoomStepDown(c.zoom), c.down) << c.zoom;
    }
}

TEST(DeviceChoices, NearestResolutionRememberedScannerAndSelections)
{
    // The entry is a position in the list. 450 lies equally far from 300 and 600, and the earlier
    // entry wins in either order. For 360 the distances are 210, 60, 240 and 840, which gives
    // entry 1. An empty list gives -1.
    struct Case {
        std::vector<int> dpis;
        int wanted, entry;
    } const resolutions[] = {
        { { 300, 600 }, 450, 0 }, { { 600, 300 }, 450, 0 }, { { 150, 300, 600, 1200 }, 360, 1 },
        { { 720 }, 360, 0 },      { {}, 360, -1 },          { { 300, 600 }, 2000000000, 1 },
    };
    for (const Case& c : resolutions) EXPECT_EQ(NearestResolutionEntry(c.dpis, c.wanted), c.entry) << c.wanted;

    const std::vector<std::string> names = { "Escáner A", "Escáner B", "Escáner A" };
    EXPECT_EQ(RememberedScannerEntry(names, "Escáner A"), 2); // the later of two
    EXPECT_EQ(RememberedScannerEntry(names, "Escáner B"), 1);
    EXPECT_EQ(RememberedScannerEntry(names, "escáner b"), 0); // exact only
    // A name that is not found falls back to the first entry; only an empty list gives -1.
    EXPECT_EQ(RememberedScannerEntry(names, ""), 0);
    EXPECT_EQ(RememberedScannerEntry({}, "Escáner A"), -1);

    // A selection counts when it is at least 0 and below the number of rows.
    EXPECT_TRUE(IsListSelection(0, 1));
    EXPECT_FALSE(IsListSelection(1, 1)); // stale after a deletion
    EXPECT_FALSE(IsListSelection(0, 0));
    EXPECT_FALSE(IsListSelection(-1, 3));

    EXPECT_EQ(MediaButtonFor(5), 5);
    EXPECT_EQ(MediaButtonFor(6), -1);
    EXPECT_EQ(MediaButtonFor(7), -1);
}

}
