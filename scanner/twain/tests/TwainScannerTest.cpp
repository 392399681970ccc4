/*
 * Runs TwainScanner against a scripted source manager and checks what it returns, what its
 * exceptions say and which triplets it sends, in what order. A test first sets the script's
 * fields, then opens a scanner, whose constructor already talks to the installed manager, and then
 * reads results or the log. The log is shared state: it grows through opening, scanning and
 * closing, so tests that care about one phase empty it first. Image tests follow the path
 * StartScan, then ReadStrip until it returns true, with the strip from StartScan refilled on the
 * way. Several tests loop over a table of cases and open a new scanner in each pass.
 */
#include "ScriptedSourceManager.h"

#include "scanner/ScannerExceptions.h"
#include "scanner/TwainScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Triplets = std::vector<std::string>;

// These texts are compared whole with the entries of the manager's log, so they must match its
// spelling exactly; a differing one would simply count as zero calls.
const std::string kOpenDsm = "CONTROL/PARENT/OPENDSM";
const std::string kCloseDsm = "CONTROL/PARENT/CLOSEDSM";
const std::string kOpenDs = "CONTROL/IDENTITY/OPENDS";
const std::string kCloseDs = "CONTROL/IDENTITY/CLOSEDS";
const std::string kEnable = "CONTROL/USERINTERFACE/ENABLEDS";
const std::string kDisable = "CONTROL/USERINTERFACE/DISABLEDS";
const std::string kEndXfer = "CONTROL/PENDINGXFERS/ENDXFER";

// Sets are logged with the capability's number in decimal, which lets a test tell one negotiation
// step from another: CAP_XFERCOUNT, number 1, gives "CONTROL/CAPABILITY/SET 1".
std::string Cap(TW_UINT16 capability) { return "CONTROL/CAPABILITY/SET " + std::to_string(capability); }

// Scanners are locals of the test bodies, so they are destroyed before TearDown runs and before
// the fixture's manager goes away. That order matters because destroying an open scanner still
// sends closing triplets.
class TwainScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        fake.Install();
    }
    void TearDown() override { ScriptedSourceManager::Uninstall(); }

    // Opens the whole session in the constructor, so anything that should affect opening must be
    // scripted before this call. An empty name takes the default source. The short timeout is set
    // only after opening; it keeps a case whose source never becomes ready from waiting long.
    std::unique_ptr<TwainScanner> Open(const char* name = "")
    {
        auto scanner = std::make_unique<TwainScanner>(name, nullptr);
        scanner->SetEventTimeout(std::chrono::milliseconds(200));
        return scanner;
    }

    // The triplets sent from now on.
    void MarkLog() { fake.log.clear(); }

    // Turns an exception into its text so that one comparison checks both that the action threw
    // and what it said. The last return is a text no case expects, so a missing exception shows up
    // readably. Exceptions outside ScannerException pass through and fail the test.
    std::string ThrownBy(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const ScannerException& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }

    ScriptedSourceManager fake;
};

// The flag managerOpened tells how far opening got: true means the manager was open when the
// failure came, so exactly one CLOSEDSM is expected.
struct OpenFailure {
    const char* what;
    std::function<void(ScriptedSourceManager&)> script;
    const char* name;
    std::string text;
    bool managerOpened;
};

// The failure leaves through the constructor, so the caller has no object to close afterwards;
// whatever was opened must already be closed when the exception arrives. CLOSEDS is expected zero
// times in each case because none of them gets a source open.
TEST_F(TwainScannerTest, EachOpeningFailureHasItsTextAndLeavesNothingOpen)
{
    const std::vector<OpenFailure> cases {
        { "no library file", [](auto& f) { f.fileFound = false; }, "", "Cannot open twain.dll", false },
        { "no DSM_Entry", [](auto& f) { f.hasEntry = false; }, "", "Cannot open twain.dll", false },
        { "library does not load", [](auto& f) { f.loaded = false; }, "", "can not open the twain source manager",
          false },
        { "manager refuses", [](auto& f) { f.openManagerAnswer = TWRC_FAILURE; }, "",
          "can not open the twain source manager", false },
        { "no default source", [](auto& f) { f.getDefaultAnswer = TWRC_FAILURE; }, "", "can not select the scanner",
          true },
        { "named source not listed", [](auto&) {}, "Missing", "can not select the scanner", true },
        { "source refuses", [](auto& f) { f.openSourceAnswer = TWRC_FAILURE; }, "",
          "can not open the twain data source", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case starts with an empty log and unchanged answers, so the
        // counts below belong to this case alone.
        ScriptedSourceManager script;
        c.script(script);
        script.Install();
        EXPECT_EQ(ThrownBy([&] { TwainScanner scanner(c.name, nullptr); }), c.text);
        const auto triplets = script.Triplets();
        EXPECT_EQ(std::count(triplets.begin(), triplets.end(), kCloseDsm), c.managerOpened ? 1 : 0);
        EXPECT_EQ(std::count(triplets.begin(), triplets.end(), kCloseDs), 0);
    }
    // The local managers died with their loop passes, so the fixture's own is installed again
    // before the test ends.
    fake.Install();
}

TEST_F(TwainScannerTest, SelectsTheSourceWhoseNameMatchesExactly)
{
    // The neighbours of "Flat" each break a looser match: "Flatbed" a prefix test, "flat" one that
    // ignores case, "Flat " one that trims. Two of them stand before the right entry, so taking
    // the first near match would fail too.
    fake.sources = { { 4, "Flatbed" }, { 7, "flat" }, { 9, "Flat" }, { 11, "Flat " } };
    auto scanner = Open("Flat");
    EXPECT_EQ(fake.openedId, 9u);
    EXPECT_EQ(std::string(scanner->SourceIdentity().ProductName), "Flat");

    // An index into the list, counted from 0, not an identity: entry 1 is the source with id 7.
    fake.defaultSource = 1;
    auto byDefault = Open("");
    EXPECT_EQ(fake.openedId, 7u);
}

TEST_F(TwainScannerTest, CapabilityFailuresAreToleratedOnlyForSuccessBadCapAndBadValue)
{
    const std::vector<std::pair<TW_UINT16, bool>> cases {
        { TWCC_SUCCESS, true },   { TWCC_BADCAP, true },     { TWCC_BADVALUE, true },        { TWCC_BUMMER, false },
        { TWCC_SEQERROR, false }, { TWCC_LOWMEMORY, false }, { TWCC_OPERATIONERROR, false },
    };
    for (const auto& [code, tolerated] : cases) {
        SCOPED_TRACE(code);
        auto scanner = Open();
        // Scripted after opening, so the refusal meets the SetResolution call below and not the
        // session's start.
        fake.setAnswer[ICAP_YRESOLUTION] = TWRC_FAILURE;
        fake.setConditionCode[ICAP_YRESOLUTION] = code;
        if (tolerated) {
            EXPECT_NO_THROW(scanner->SetResolution(IntPair(300, 300)));
            EXPECT_FALSE(scanner->IsClosed());
        } else {
            // A condition code that is not tolerated costs the whole session: the call throws and
            // the scanner is closed afterwards.
            EXPECT_EQ(ThrownBy([&] { scanner->SetResolution(IntPair(300, 300)); }),
                      "can not set the Y resolution of the scanner");
            EXPECT_TRUE(scanner->IsClosed());
        }
        // Removes the refusal before the next pass opens its scanner. The condition code can stay,
        // as each pass overwrites it.
        fake.setAnswer.clear();
    }
}

// StartScan sets the gamma as the last step of its negotiation. A refusal with a tolerated code
// must not stop it there, so a strip still comes back.
TEST_F(TwainScannerTest, RefusedGammaWithBadValueLetsTheScanGoOn)
{
    fake.SetImage(10, 5);
    fake.setAnswer[ICAP_GAMMA] = TWRC_FAILURE;
    fake.setConditionCode[ICAP_GAMMA] = TWCC_BADVALUE;
    auto scanner = Open();
    EXPECT_NE(scanner->StartScan(), nullptr);
}

TEST_F(TwainScannerTest, NegotiatesInOrderAndAsksForTheImageOnlyAfterTransferReady)
{
    fake.SetImage(10, 5);
    auto scanner = Open();
    MarkLog();
    ASSERT_NE(scanner->StartScan(), nullptr);
    std::vector<std::string> sets;
    for (const auto& t : fake.Triplets())
        if (t.find("CAPABILITY/SET") != std::string::npos) sets.push_back(t);
    EXPECT_EQ(sets,
              (Triplets { Cap(CAP_XFERCOUNT), Cap(ICAP_PIXELTYPE), Cap(ICAP_BITDEPTH), Cap(ICAP_PLANARCHUNKY),
                          Cap(ICAP_XFERMECH), Cap(ICAP_GAMMA) }));
    // Gives the position of the first matching entry. An entry that is absent gets the log's size
    // and so sorts after all others.
    const auto at = [&](const std::string& entry) {
        return std::find(fake.log.begin(), fake.log.end(), entry) - fake.log.begin();
    };
    // The source has to be enabled before events are pumped, and the image may be described only
    // once an event has announced the transfer; buffer sizes are asked for last.
    const auto event = at("CONTROL/EVENT/PROCESSEVENT");
    EXPECT_LT(at(kEnable), event);
    EXPECT_LT(event, at("IMAGE/IMAGEINFO/GET"));
    EXPECT_LT(at("IMAGE/IMAGEINFO/GET"), at("CONTROL/SETUPMEMXFER/GET"));
}

// A range is not listed step by step. Table values outside it are dropped and the rest are rounded
// down to a step counted from the minimum. For 75 to 600 by 25, 50 and 72 fall out, 90 becomes 75
// and 120 becomes 100. Values that round to the same step stay as duplicates: in 50 to 800 by 100,
// the values 50, 72, 90 and 120 all give 50. A step of 0 means no rounding. If nothing usable
// remains, the whole table is returned.
TEST_F(TwainScannerTest, ResolutionsFromEnumerationRangeOrTable)
{
    const std::vector<int> table { 50, 72, 90, 120, 180, 200, 240, 280, 300, 360, 600, 720, 800 };
    struct Case {
        const char* what;
        std::function<void(TW_CAPABILITY&)> answer;
        std::vector<int> expected;
    };
    const std::vector<Case> cases {
        { "enumeration",
          [](auto& c) {
              ScriptedSourceManager::Enumeration(c, { 100, 200, 400 });
          },
          { 100, 200, 400 } },
        { "range 75..600 step 25",
          [](auto& c) { ScriptedSourceManager::Range(c, 75, 600, 25); },
          { 75, 100, 175, 200, 225, 275, 300, 350, 600 } },
        { "range quantised from its minimum",
          [](auto& c) { ScriptedSourceManager::Range(c, 50, 800, 100); },
          { 50, 50, 50, 50, 150, 150, 150, 250, 250, 350, 550, 650, 750 } },
        { "range with step 0",
          [](auto& c) { ScriptedSourceManager::Range(c, 100, 300, 0); },
          { 120, 180, 200, 240, 280, 300 } },
        { "range that holds no table value", [](auto& c) { ScriptedSourceManager::Range(c, 1000, 1200, 1); }, table },
        { "empty enumeration", [](auto& c) { ScriptedSourceManager::Enumeration(c, {}); }, table },
        { "failure", nullptr, table },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.getAnswer[ICAP_XRESOLUTION] = c.answer;
        auto scanner = Open();
        // The entry already in the list must survive, which shows that GetResolutions appends and
        // does not clear.
        std::vector<IntPair> resolutions { IntPair(1, 1) };
        scanner->GetResolutions(resolutions);
        std::vector<IntPair> expected { IntPair(1, 1) };
        for (const int v : c.expected) expected.emplace_back(v, v);
        EXPECT_EQ(resolutions, expected);
    }
}

// A side reported as 0 is replaced on its own, by 8.48 for the width or 11 for the height. A
// refused width gives up on both sides and yields 8.5 by 11, even though the script would have
// answered 14 for the height.
TEST_F(TwainScannerTest, MaximumAreaFallsBackWhenTheBedIsUnknown)
{
    struct Case {
        const char* what;
        std::optional<double> width, height;
        ScanRect expected;
    };
    const std::vector<Case> cases {
        { "both known", 8.5, 14.0, ScanRect(0, 0, 8.5, 14.0) },
        { "width 0", 0.0, 14.0, ScanRect(0, 0, 8.48, 14.0) },
        { "height 0", 8.0, 0.0, ScanRect(0, 0, 8.0, 11.0) },
        { "width refused: height not asked", std::nullopt, 14.0, ScanRect(0, 0, 8.5, 11.0) },
        { "height refused", 9.0, std::nullopt, ScanRect(0, 0, 9.0, 11.0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts without answers, so a side left as nullopt is a capability the source refuses.
        fake.getAnswer.clear();
        if (c.width)
            fake.getAnswer[ICAP_PHYSICALWIDTH] = [w = *c.width](auto& cap) {
                ScriptedSourceManager::OneValue(cap, TWTY_FIX32, Fix32Bits(ToFix32(w)));
            };
        if (c.height)
            fake.getAnswer[ICAP_PHYSICALHEIGHT] = [h = *c.height](auto& cap) {
                ScriptedSourceManager::OneValue(cap, TWTY_FIX32, Fix32Bits(ToFix32(h)));
            };
        auto scanner = Open();
        MarkLog();
        EXPECT_EQ(scanner->GetMaxScanArea(), c.expected);
        // The height is asked for only if the width was answered.
        EXPECT_EQ(fake.Logged("CONTROL/CAPABILITY/GET " + std::to_string(ICAP_PHYSICALHEIGHT)), c.width.has_value());
    }
}

// Only an enabled feeder can report a missing document. Without the capability, or with the feeder
// off, the answer is true whatever the loaded state says; with it on, an unknown loaded state
// counts as empty.
TEST_F(TwainScannerTest, DocumentLoadedFromTheFeeder)
{
    struct Case {
        const char* what;
        std::optional<int> enabled, loaded;
        bool expected;
    };
    const std::vector<Case> cases {
        { "no feeder capability", std::nullopt, std::nullopt, true },
        { "feeder off", 0, 0, true },
        { "feeder on and loaded", 1, 1, true },
        { "feeder on and empty", 1, 0, false },
        { "feeder on, loaded unknown", 1, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.getAnswer.clear();
        if (c.enabled)
            fake.getAnswer[CAP_FEEDERENABLED]
                = [v = *c.enabled](auto& cap) { ScriptedSourceManager::OneValue(cap, TWTY_BOOL, v); };
        if (c.loaded)
            fake.getAnswer[CAP_FEEDERLOADED]
                = [v = *c.loaded](auto& cap) { ScriptedSourceManager::OneValue(cap, TWTY_BOOL, v); };
        auto scanner = Open();
        EXPECT_EQ(scanner->IsDocumentLoaded(), c.expected);
    }
}

// An empty feeder is not an error: StartScan returns null without throwing, and the check comes
// before the source is enabled, so there is nothing to undo.
TEST_F(TwainScannerTest, NoDocumentMeansNoScanAndNothingEnabled)
{
    fake.getAnswer[CAP_FEEDERENABLED] = [](auto& cap) { ScriptedSourceManager::OneValue(cap, TWTY_BOOL, 1); };
    fake.getAnswer[CAP_FEEDERLOADED] = [](auto& cap) { ScriptedSourceManager::OneValue(cap, TWTY_BOOL, 0); };
    auto scanner = Open();
    MarkLog();
    EXPECT_EQ(scanner->StartScan(), nullptr);
    EXPECT_FALSE(fake.Logged(kEnable));
}

// One scripted transfer and the line counts its ReadStrip calls should give. A columnsOverride
// below 0 leaves the block width equal to the image's.
struct Transfer {
    const char* what;
    int width, length, blockRows;
    int sentLines; // 0 = all
    int extraBytesPerRow;
    TW_UINT32 bytesWrittenBonus;
    int columnsOverride;
    std::vector<int> strips;
};

// Adds GetParam to the common fixture, so the parameterised test keeps the same manager and Open
// helper.
class TwainTransferTest : public TwainScannerTest, public ::testing::WithParamInterface<Transfer> { };

TEST_P(TwainTransferTest, DeliversTheImageAsStripsOfAtMostOneHundredRows)
{
    const Transfer& t = GetParam();
    fake.blockRows = t.blockRows;
    fake.extraBytesPerRow = t.extraBytesPerRow;
    fake.bytesWrittenBonus = t.bytesWrittenBonus;
    fake.columnsOverride = t.columnsOverride;
    fake.lines = t.sentLines;
    fake.SetImage(t.width, t.length);
    auto scanner = Open();
    ScanStrip* strip = scanner->StartScan();
    ASSERT_NE(strip, nullptr);
    // The area is announced before any data arrives, so it shows the full length even in the case
    // where only 150 of 230 lines follow.
    EXPECT_EQ(strip->GetArea(), IntRect(0, 0, t.width, t.length));
    EXPECT_EQ(strip->GetResolution(), IntPair(100, 100));
    std::vector<int> strips;
    bool done = false;
    int line = 0;
    // Only columns that lie in both the block and the image are compared: with 12 sent for a width
    // of 10, that is 10.
    const int columns = t.columnsOverride >= 0 ? std::min(t.columnsOverride, t.width) : t.width;
    // The limit of 20 turns a scan that never reports its end into a failed comparison instead of
    // an endless loop.
    while (!done && strips.size() < 20) {
        // Each call refills the same strip object, so its rows must be checked before the next
        // one. True arrives together with the last rows, which is why 200 lines give two strips
        // and no empty third.
        done = scanner->ReadStrip();
        EXPECT_EQ(strip->FirstLine(), line);
        strips.push_back(strip->LineCount());
        // The image line runs on across strips while the row restarts at 0, so a row lost or
        // repeated at a strip boundary shows up as wrong pixels.
        for (int row = 0; row < strip->LineCount(); ++row, ++line)
            for (int x = 0; x < columns; ++x) {
                const RgbPixel p = strip->RowPtr(row)[x];
                ASSERT_EQ(p, RgbPixel(fake.pixel(x, line, 0), fake.pixel(x, line, 1), fake.pixel(x, line, 2)))
                    << "line " << line << " x " << x;
            }
    }
    EXPECT_EQ(strips, t.strips);
    // The transfer is ended and the source disabled, once.
    const auto triplets = fake.Triplets();
    // The scanner is still open here, so both calls come from reading the last strip and not from
    // closing.
    EXPECT_EQ(std::count(triplets.begin(), triplets.end(), kEndXfer), 1);
    EXPECT_EQ(std::count(triplets.begin(), triplets.end(), kDisable), 1);
}

// Strips do not follow the source's blocks. With 230 lines in blocks of 64, the first strip takes
// 64 rows and 36 of the second block; the next takes the other 28, 64 more and 8 of the last 38,
// which leaves 30. Tests are named by index because the descriptions contain spaces, which
// googletest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TwainTransferTest,
    ::testing::Values(Transfer { "230 lines in blocks of 64", 40, 230, 64, 0, 0, 0, -1, { 100, 100, 30 } },
                      Transfer { "exact strips", 12, 200, 50, 0, 0, 0, -1, { 100, 100 } },
                      Transfer { "rows padded", 13, 120, 7, 0, 3, 0, -1, { 100, 20 } },
                      Transfer {
                          "transfer done before the length: a short image", 20, 230, 64, 150, 0, 0, -1, { 100, 50 } },
                      Transfer { "bytes written beyond the rows are ignored", 10, 30, 8, 0, 0, 500, -1, { 30 } },
                      Transfer { "blocks wider than the image are cut", 10, 30, 8, 0, 6, 0, 12, { 30 } }),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A source that does not know its image's length before the scan (-1): the
// strip announces the longest image the bed allows (11 inches at 100 dpi
// when the source tells no bed), and the image ends with the source's data,
// or at that length.
TEST_F(TwainScannerTest, AnImageOfUnknownLengthEndsWithTheSourcesData)
{
    struct Case {
        int sent;
        std::vector<int> strips;
    };
    // The announced length is 11 inches times 100 dpi, so 1100 lines. With 230 sent the data ends
    // first; with 1250 the reading stops after eleven strips of 100 and the last 150 lines are not
    // delivered.
    for (const Case& c : { Case { 230, { 100, 100, 30 } }, Case { 1250, std::vector<int>(11, 100) } }) {
        SCOPED_TRACE(c.sent);
        fake.lines = c.sent;
        fake.SetImage(20, -1);
        auto scanner = Open();
        ScanStrip* strip = scanner->StartScan();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->GetArea(), IntRect(0, 0, 20, 1100));
        std::vector<int> strips;
        for (bool done = false; !done && strips.size() < 20;) {
            done = scanner->ReadStrip();
            strips.push_back(strip->LineCount());
        }
        EXPECT_EQ(strips, c.strips);
    }
}

TEST_F(TwainScannerTest, StripsUseThisImagesPixelSize)
{
    // An 8-bit image while colour was asked: one byte per pixel, red = green = blue.
    fake.SetImage(16, 10, 8);
    auto scanner = Open();
    ScanStrip* strip = scanner->StartScan();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(scanner->ReadStrip());
    const RgbPixel p = strip->RowPtr(3)[5];
    const auto v = fake.pixel(5, 3, 0);
    EXPECT_EQ(p, RgbPixel(v, v, v));

    // Grey selected over RGB data: (r + 2g + b) / 4.
    fake.SetImage(16, 10, 24);
    // The same open scanner scans again, so neither the pixel size nor the colour mode of the
    // first scan may carry over.
    scanner->SetGray(true);
    strip = scanner->StartScan();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(scanner->ReadStrip());
    // Integer division drops the remainder: 10, 20 and 33 give 83 / 4 = 20.
    const int grey = (fake.pixel(5, 3, 0) + 2 * fake.pixel(5, 3, 1) + fake.pixel(5, 3, 2)) / 4;
    EXPECT_EQ(strip->RowPtr(3)[5], RgbPixel(grey, grey, grey));
}

TEST_F(TwainScannerTest, UnusableImageDescriptionsFailTheScan)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedSourceManager&)> script;
    };
    // The absurd width would need 3 * 2^30 bytes for a colour row, more than a signed 32-bit int
    // can hold.
    const std::vector<Case> cases {
        { "image info refused", [](auto& f) { f.infoAnswer = TWRC_FAILURE; } },
        { "memory set-up refused", [](auto& f) { f.setupAnswer = TWRC_FAILURE; } },
        { "16 bits per pixel", [](auto& f) { f.info.BitsPerPixel = 16; } },
        { "1 bit per pixel", [](auto& f) { f.info.BitsPerPixel = 1; } },
        { "no width", [](auto& f) { f.info.ImageWidth = 0; } },
        // -1 is a length not known before the scan; other negative ones are none.
        { "negative length", [](auto& f) { f.info.ImageLength = -2; } },
        { "no length", [](auto& f) { f.info.ImageLength = 0; } },
        { "absurd width", [](auto& f) { f.info.ImageWidth = 1 << 30; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager is shared by all passes, so the image and both answers are restored first;
        // the case's script must run after that or its change would be overwritten.
        fake.SetImage(10, 10);
        fake.infoAnswer = TWRC_SUCCESS;
        fake.setupAnswer = TWRC_SUCCESS;
        c.script(fake);
        auto scanner = Open();
        EXPECT_EQ(ThrownBy([&] { scanner->StartScan(); }), "can not receive data from the scanner");
        EXPECT_TRUE(scanner->IsClosed());
        EXPECT_EQ(fake.Triplets().back(), kCloseDsm);
    }
}

TEST_F(TwainScannerTest, ABufferSmallerThanARowIsEnlarged)
{
    fake.SetImage(50, 20);
    // A colour row of 50 pixels needs at least 150 bytes, far above the 10 the source proposes, so
    // following the proposal would not hold even one row.
    fake.setup = { 10, 10, 10 };
    fake.blockRows = 3;
    auto scanner = Open();
    ScanStrip* strip = scanner->StartScan();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(scanner->ReadStrip());
    EXPECT_EQ(strip->LineCount(), 20);
}

TEST_F(TwainScannerTest, CancelsAndFailuresCloseTheWholeSession)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedSourceManager&)> script;
        bool cancel;
        std::string text;
    };
    // Blocks are counted from 0, so cancelAtBlock 1 means the second. In the script, lines set to
    // -1 sends none, whereas 0 would send them all.
    const std::vector<Case> cases {
        { "cancel in the second block", [](auto& f) { f.cancelAtBlock = 1; }, true, "Scan cancelled." },
        { "source closes before any data", [](auto& f) { f.enableEvent = MSG_CLOSEDSREQ; }, true, "Scan cancelled." },
        // An image of no line is a failure of the scan, not a cancel.
        { "transfer ends with no line",
          [](auto& f) {
              f.lines = -1;
              f.blockRows = 0;
          },
          false, "el escáner terminó el escaneo sin enviar ninguna línea" },
        { "block refused", [](auto& f) { f.failAtBlock = 0; }, false, "can not receive data from the scanner" },
        { "source never ready", [](auto& f) { f.enableEvent = MSG_NULL; }, false,
          "can not receive data from the scanner" },
        { "enable refused", [](auto& f) { f.enableAnswer = TWRC_FAILURE; }, false, "can not start scanning" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the scanner and therefore destroyed after it in each pass.
        ScriptedSourceManager script;
        script.blockRows = 10;
        script.SetImage(10, 40);
        c.script(script);
        script.Install();
        auto scanner = Open();
        bool cancelled = false;
        std::string text;
        // Both StartScan and ReadStrip can throw, depending on the case, so both stand inside the
        // try. Handlers are tried in order, which is why the cancel type comes before the general
        // one.
        try {
            if (scanner->StartScan())
                while (!scanner->ReadStrip()) { }
        } catch (const ScannerCancelException& e) {
            cancelled = true;
            text = e.what();
        } catch (const ScannerException& e) {
            text = e.what();
        }
        EXPECT_EQ(cancelled, c.cancel);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(scanner->IsClosed());
        const auto triplets = script.Triplets();
        ASSERT_GE(triplets.size(), 2u);
        // The source must be closed before the manager that gave access to it.
        EXPECT_EQ(triplets[triplets.size() - 2], kCloseDs);
        EXPECT_EQ(triplets.back(), kCloseDsm);
        // A closed scanner sends nothing more.
        const std::size_t before = script.log.size();
        // Once closed, StartScan throws while AbortScan returns quietly, and neither reaches the
        // manager.
        EXPECT_THROW(scanner->StartScan(), ScannerException);
        scanner->AbortScan();
        EXPECT_EQ(script.log.size(), before);
    }
    fake.Install();
}

TEST_F(TwainScannerTest, CloseUndoesExactlyWhatWasDone)
{
    struct Case {
        const char* what;
        std::function<void(TwainScanner&)> steps;
        Triplets closing;
    };
    const std::vector<Case> cases {
        { "opened", [](TwainScanner&) {}, { kCloseDs, kCloseDsm } },
        { "scan started", [](TwainScanner& s) { s.StartScan(); }, { kEndXfer, kDisable, kCloseDs, kCloseDsm } },
        { "scan complete",
          [](TwainScanner& s) {
              s.StartScan();
              while (!s.ReadStrip()) { }
          },
          { kCloseDs, kCloseDsm } },
        { "scan aborted",
          [](TwainScanner& s) {
              s.StartScan();
              s.ReadStrip();
              s.AbortScan();
          },
          { kCloseDs, kCloseDsm } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 150 lines make two strips, so the single ReadStrip of the aborted case leaves the scan
        // still running.
        fake.SetImage(10, 150);
        auto scanner = Open();
        c.steps(*scanner);
        // Cleared after the steps, so the log holds just what the destructor sends. A finished or
        // aborted scan has already ended its transfer and disabled the source, and neither may be
        // repeated.
        MarkLog();
        scanner.reset();
        EXPECT_EQ(fake.Triplets(), c.closing);
    }
}

TEST_F(TwainScannerTest, AbortEndsTheTransferAndDisablesTheSource)
{
    fake.SetImage(10, 150);
    // Two images still wait after ENDXFER, so a RESET must discard them before the source is
    // disabled. With a count of 0 that RESET is not sent.
    fake.pendingCountAfterEnd = 2;
    auto scanner = Open();
    ASSERT_NE(scanner->StartScan(), nullptr);
    MarkLog();
    scanner->AbortScan();
    EXPECT_EQ(fake.Triplets(), (Triplets { kEndXfer, "CONTROL/PENDINGXFERS/RESET", kDisable }));
    // The source can scan again.
    fake.pendingCountAfterEnd = 0;
    ASSERT_NE(scanner->StartScan(), nullptr);
    while (!scanner->ReadStrip()) { }
}

// The second StartScan first ends the transfer and disables the source, because a source that is
// still enabled cannot be enabled again. Just one ENABLEDS follows.
TEST_F(TwainScannerTest, ANewScanEndsTheOneLeftRunning)
{
    fake.SetImage(10, 150);
    auto scanner = Open();
    ASSERT_NE(scanner->StartScan(), nullptr);
    MarkLog();
    ASSERT_NE(scanner->StartScan(), nullptr);
    const auto triplets = fake.Triplets();
    ASSERT_GE(triplets.size(), 3u);
    EXPECT_EQ(triplets[0], kEndXfer);
    EXPECT_EQ(triplets[1], kDisable);
    EXPECT_EQ(std::count(triplets.begin(), triplets.end(), kEnable), 1);
}

TEST_F(TwainScannerTest, ResetReopensAClosedScanner)
{
    fake.SetImage(10, 20);
    fake.failAtBlock = 0;
    auto scanner = Open();
    scanner->StartScan();
    EXPECT_THROW(scanner->ReadStrip(), ScannerException);
    ASSERT_TRUE(scanner->IsClosed());
    MarkLog();
    scanner->Reset();
    EXPECT_FALSE(scanner->IsClosed());
    // Reopening begins with the manager itself, since the failure closed the manager as well as
    // the source.
    EXPECT_EQ(fake.Triplets().front(), kOpenDsm);
    EXPECT_TRUE(fake.Logged(kOpenDs));
}

TEST_F(TwainScannerTest, EventsComeThroughTheCallersWindowWhenOneIsGiven)
{
    fake.SetImage(10, 20);
    // Declared before the scanner so that it outlives it.
    QObject window;
    TwainScanner scanner("", &window);
    EXPECT_EQ(fake.parentObject(), &window);
    ASSERT_NE(scanner.StartScan(), nullptr);
    EXPECT_TRUE(scanner.ReadStrip());
}

TEST_F(TwainScannerTest, OtherThreadsReachNothing)
{
    auto scanner = Open();
    MarkLog();
    // Starts as success, so the failure checked below must come from the call itself. The join
    // comes before the check, so the value is written by then and read without a race.
    TW_UINT16 answer = TWRC_SUCCESS;
    std::thread([&] {
        answer = scanner->CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &scanner->SourceIdentity());
    }).join();
    EXPECT_EQ(answer, TWRC_FAILURE);
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(TwainScannerTest, ScanAreaFailsOnlyOnFailure)
{
    auto scanner = Open();
    // CHECKSTATUS means the source took the request but adjusted the values, so it is accepted.
    // The real failure has to come second because it closes the scanner.
    fake.layoutAnswer = TWRC_CHECKSTATUS;
    EXPECT_NO_THROW(scanner->SetScanArea(ScanRect(0.5, 0.5, 4, 5)));
    fake.layoutAnswer = TWRC_FAILURE;
    EXPECT_EQ(ThrownBy([&] { scanner->SetScanArea(ScanRect(0.5, 0.5, 4, 5)); }), "can not set the scanning area");
    EXPECT_TRUE(scanner->IsClosed());
}

}
