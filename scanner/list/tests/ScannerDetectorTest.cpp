/*
 * Checks how ScannerDetector assembles its list and how TWAIN map text and product names are
 * converted. The fixture keeps WIN.INI and twainmap.dat in temporary folders named by environment
 * variables, and replaces the SCSI finder, the driver query and the scanner descriptions with
 * functions over its own fields, while a scripted source manager supplies the TWAIN sources. A
 * test sets those fields and files, calls Build() and compares the whole list, so order counts as
 * well as content. Other tests call the map parser, the identification, the file name conversion
 * or the installed services directly.
 */
#include "ScriptedSourceManager.h"

#include "scanner/ScannerDetector.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

namespace {

// The kind field exists in RGB builds only; elsewhere the argument goes unused, and a driver entry
// differs from a TWAIN one by its empty product name.
DetectedScanner Entry(std::string display, std::string file, std::string product, int id, [[maybe_unused]] int kind)
{
    DetectedScanner entry;
#if COPIVA_PIXELS_ARE_RGB
    entry.kind = kind;
#endif
    entry.displayName = std::move(display);
    entry.scannerFile = std::move(file);
    entry.twainProductName = std::move(product);
    entry.id = id;
    return entry;
}

DetectedScanner Driver(std::string display, std::string file, int id)
{
    return Entry(std::move(display), std::move(file), "", id, 0);
}
DetectedScanner Twain(std::string display, std::string file, std::string product, int id)
{
    return Entry(std::move(display), std::move(file), std::move(product), id, 1);
}

// The service functions capture the fixture and read its fields at call time, so a test may change
// a field between two builds. Services() must not be used after the fixture has gone.
class ScannerDetectorTest : public ::testing::Test {
protected:
    ScannerDetectorTest()
        : windows_("COPIVA_WINDOWS_DIR", windowsFolder_.Path().c_str()),
          program_("COPIVA_PROGRAM_DIR", programFolder_.Path().c_str())
    {
    }

    void SetUp() override
    {
        EnsureCoreApplication();
        // The map is shared by the process, so entries of an earlier test are dropped before this
        // one writes its own twainmap.dat.
        ScannerDetector::ProcessTwainMap().clear();
        // Without a source manager the list holds driver entries only; tests of TWAIN sources
        // switch this on.
        twain.fileFound = false;
        twain.Install();
        files = {
            { "kd20.dat", { "KD 20", "KALDO SCANNER KD20", false } },
            { "kd30.dat", { "KD 30", "KALDO SCANNER KD30", false } },
            { "tw.dat", { "TW One", "KALDO TWAIN", true } },
        };
    }
    void TearDown() override { ScriptedSourceManager::Uninstall(); }

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // build reads it; each call replaces the previous text.
    void WinIni(const std::string& text) { std::ofstream(windowsFolder_ / "WIN.INI") << text; }
    void TwainMap(const std::string& text) { std::ofstream(programFolder_ / "twainmap.dat", std::ios::binary) << text; }

    ScannerListServices Services()
    {
        ScannerListServices services;
        // The first scsiEmptyCalls searches find nothing: with 1, call 1 gives an empty list and
        // call 2 gives scsi. The count goes up before the throw, so a failing search is counted
        // too.
        services.identifyScsiScanners = [this] {
            ++scsiCalls;
            if (scsiThrows) throw std::runtime_error("finder failed");
            return scsiCalls > scsiEmptyCalls ? scsi : std::vector<FoundScsiScanner>();
        };
        // Call n takes answer n of queryAnswers, and calls past its end fail. The name is filled
        // in either way, so only the returned flag tells whether a scanner answered.
        services.queryScannerName = [this](std::string& name) {
            const bool found = queryCalls < static_cast<int>(queryAnswers.size())
                && queryAnswers[static_cast<std::size_t>(queryCalls)];
            ++queryCalls;
            name = found ? model : "No Scanner Found";
            return found;
        };
        services.listScannerFiles = [this] {
            std::vector<std::string> names;
            for (const auto& [name, description] : files) names.push_back(name);
            // This name is listed but has no description, so readScannerFile returns nothing for
            // it and a search through the files has to pass over it.
            names.push_back("broken.dat");
            return names;
        };
        services.readScannerFile = [this](const std::string& name) -> std::optional<ScannerDescription> {
            if (name == throwingFile) throw std::runtime_error("unreadable");
            const auto found = files.find(name);
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
        return services;
    }

    std::vector<DetectedScanner> Build() { return ScannerDetector(Services()).BuildScannerList(); }

public:
    // The folders stand before the environment variables because members are initialised in
    // declaration order and the constructor passes the folders' paths on.
    TempFolder windowsFolder_;
    TempFolder programFolder_;
    ScopedEnvironment windows_;
    ScopedEnvironment program_;
    ScriptedSourceManager twain;

    // These are public because the scripts in OneFailingRouteKeepsTheOthersEntries reach them
    // through a ScannerDetectorTest reference, which protected access would refuse inside a
    // derived test class.
    std::map<std::string, ScannerDescription> files;
    std::vector<FoundScsiScanner> scsi;
    int scsiCalls = 0;
    int scsiEmptyCalls = 0;
    bool scsiThrows = false;
    std::vector<bool> queryAnswers;
    int queryCalls = 0;
    std::string model = "KALDO SCANNER KD30";
    std::string throwingFile;
};

TEST_F(ScannerDetectorTest, NothingConfiguredAndNoSourceManagerIsAnEmptyList)
{
    WinIni("[windows]\ndevice=x\n");
    EXPECT_TRUE(Build().empty());
    // The zero counts show that neither driver route was tried, which an empty list alone would
    // not prove.
    EXPECT_EQ(scsiCalls, 0);
    EXPECT_EQ(queryCalls, 0);
}

TEST_F(ScannerDetectorTest, TheFirstDriverTypeSetDecidesTheRoute)
{
    scsi = { { "kd20.dat", 2 }, { "kd30.dat", 5 } };
    queryAnswers = { true };
    struct Case {
        const char* what;
        std::string winIni;
        std::vector<DetectedScanner> expected;
    };
    // The cases read the sections in the order KDFB3DRV, KDFBDRV, KDSCDRV. Type 0 leads to the
    // SCSI finder, 1, 2 and 3 to the direct query, and -1 counts as not set. Direct entries carry
    // the id -1, SCSI entries their target.
    const std::vector<Case> cases {
        { "SCSI through KDFB3DRV",
          "[KDFB3DRV]\nDriverType=0\n",
          { Driver("KD 20", "kd20.dat", 2), Driver("KD 30", "kd30.dat", 5) } },
        { "direct through KDFBDRV", "[KDFBDRV]\nDriverType=3\n", { Driver("KD 30", "kd30.dat", -1) } },
        { "direct through KDSCDRV", "[KDSCDRV]\nDriverType=1\n", { Driver("KD 30", "kd30.dat", -1) } },
        { "-1 passes to the next section",
          "[KDFB3DRV]\nDriverType=-1\n[KDSCDRV]\nDriverType=0\n",
          { Driver("KD 20", "kd20.dat", 2), Driver("KD 30", "kd30.dat", 5) } },
        { "the first section wins",
          "[KDFB3DRV]\nDriverType=2\n[KDFBDRV]\nDriverType=0\n",
          { Driver("KD 30", "kd30.dat", -1) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WinIni(c.winIni);
        // queryAnswers holds a single answer for call 0; without the reset the second direct case
        // would ask past its end and find no scanner.
        scsiCalls = queryCalls = 0;
        EXPECT_EQ(Build(), c.expected);
    }
}

TEST_F(ScannerDetectorTest, ScsiScannersKeepTheFindersOrderAndSkipTwainAndUnknownFiles)
{
    WinIni("[KDFBDRV]\nDriverType=0\n");
    // Targets 6, 3, 4 and 1 are in no sorted order, so the expected 6 then 1 shows that the
    // finder's order is kept once the TWAIN file and the unknown text drop out.
    scsi = { { "kd30.dat", 6 }, { "tw.dat", 3 }, { std::string(UnknownScannerText()), 4 }, { "kd20.dat", 1 } };
    // One empty search makes the detector search again; the entries below can only come from the
    // second call.
    scsiEmptyCalls = 1;
    EXPECT_EQ(Build(), (std::vector { Driver("KD 30", "kd30.dat", 6), Driver("KD 20", "kd20.dat", 1) }));
    EXPECT_EQ(scsiCalls, 2);
}

TEST_F(ScannerDetectorTest, DirectScannerIsAskedTwiceAndMustBeIdentified)
{
    WinIni("[KDFBDRV]\nDriverType=3\n");
    struct Case {
        const char* what;
        std::vector<bool> answers;
        std::string model;
        std::vector<DetectedScanner> expected;
    };
    const std::vector<Case> cases {
        { "second answer", { false, true }, "KALDO SCANNER KD20", { Driver("KD 20", "kd20.dat", -1) } },
        { "no answer", { false, false }, "KALDO SCANNER KD20", {} },
        { "identified on the first 24 characters",
          { true },
          "KALDO SCANNER KD30 rev 2yy",
          { Driver("KD 30", "kd30.dat", -1) } },
        { "unknown model", { true }, "OTHER", {} },
        { "a TWAIN description is not a driver scanner", { true }, "KALDO TWAIN", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        queryAnswers = c.answers;
        queryCalls = 0;
        model = c.model;
        // The first 24 characters, "KALDO SCANNER KD30 rev 2", equal those of the model ending in
        // "2yy"; only the last two differ, so the match must ignore them.
        files["kd30.dat"].id = "KALDO SCANNER KD30 rev 2xx";
        EXPECT_EQ(Build(), c.expected);
    }
}

TEST_F(ScannerDetectorTest, IdentifyingAnUnknownModelNamesNoFile)
{
    std::string file;
    // A failed identification still writes the file argument, with a text that depends on the
    // build, so callers must go by the returned flag and not by an empty name.
    EXPECT_FALSE(IdentifyScannerById(Services(), "NOBODY", file));
#if COPIVA_PIXELS_ARE_RGB
    EXPECT_EQ(file, "(unknown scanner type)");
#else
    EXPECT_EQ(file, "(tipo de escáner desconocido)");
#endif
    EXPECT_TRUE(IdentifyScannerById(Services(), "KALDO SCANNER KD20", file));
    EXPECT_EQ(file, "kd20.dat");
}

TEST_F(ScannerDetectorTest, TwainSourcesAreFollowedByTheirMappedTwainDescriptions)
{
    twain.fileFound = true;
    twain.sources = { { 3, "Flat" }, { 5, "Other" }, { 8, "Up/../Flat" } };
    files["a.dat"] = { "A model", "A", false };
    files["b.dat"] = { "B model", "B", true };
    files["c.dat"] = { "C model", "C", true };
    // Flat has two blocks with Other between them, yet its descriptions all follow its own entry.
    // a.dat drops out because it is not a TWAIN description, and missing.dat because it has none.
    TwainMap("Flat\na.dat\nb.dat\n\nOther\nmissing.dat\n\nFlat\nc.dat\n");
    // The id is the source's id negated, so source 3 becomes -3, and mapped entries share it. In
    // "Up/../Flat" both slashes and both dots become underscores, which gives "Up____Flat" as the
    // file only; the product name stays as it is.
    const std::vector<DetectedScanner> expected {
        Twain("Flat", "Flat", "Flat", -3),
        Twain("Flat: B model", "b.dat", "Flat", -3),
        Twain("Flat: C model", "c.dat", "Flat", -3),
        Twain("Other", "Other", "Other", -5),
        Twain("Up/../Flat", "Up____Flat", "Up/../Flat", -8),
    };
    EXPECT_EQ(Build(), expected);
}

TEST_F(ScannerDetectorTest, OneFailingRouteKeepsTheOthersEntries)
{
    twain.sources = { { 2, "Flat" }, { 4, "Second" } };
    files["m.dat"] = { "M", "M", true };
    TwainMap("Second\nm.dat\n\n");
    scsi = { { "kd20.dat", 2 } };
    struct Case {
        const char* what;
        std::function<void(ScannerDetectorTest&)> script;
        std::vector<DetectedScanner> expected;
    };
    const std::vector<Case> cases {
        { "finder throws",
          [](auto& t) { t.scsiThrows = true; },
          { Twain("Flat", "Flat", "Flat", -2), Twain("Second", "Second", "Second", -4),
            Twain("Second: M", "m.dat", "Second", -4) } },
        { "no source manager", [](auto& t) { t.twain.fileFound = false; }, { Driver("KD 20", "kd20.dat", 2) } },
        { "manager refuses",
          [](auto& t) { t.twain.openManagerAnswer = TWRC_FAILURE; },
          { Driver("KD 20", "kd20.dat", 2) } },
        { "failure part-way through the sources",
          [](auto& t) { t.throwingFile = "m.dat"; },
          { Driver("KD 20", "kd20.dat", 2), Twain("Flat", "Flat", "Flat", -2),
            Twain("Second", "Second", "Second", -4) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WinIni("[KDFB3DRV]\nDriverType=0\n");
        // Each script changes one of these settings, so all are put back first; otherwise a
        // failure would carry over into the next case.
        twain.fileFound = true;
        twain.openManagerAnswer = TWRC_SUCCESS;
        scsiThrows = false;
        throwingFile.clear();
        c.script(*this);
        EXPECT_EQ(Build(), c.expected);
    }
}

TEST(TwainMapTest, ReadsBlocksOfProductAndFileLines)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<TwainMapEntry> expected;
    };
    // In the CR case the second of two CRs ends an empty line, which closes the block just as an
    // empty LF line does.
    const std::vector<Case> cases {
        { "LF", "Flat\na.dat\nb.dat\n\nUp\nc.dat\n", { { "Flat", { "a.dat", "b.dat" } }, { "Up", { "c.dat" } } } },
        { "CR LF", "Flat\r\na.dat\r\n\r\nUp\r\nc.dat\r\n", { { "Flat", { "a.dat" } }, { "Up", { "c.dat" } } } },
        { "CR", "Flat\ra.dat\r\rUp\rc.dat\r", { { "Flat", { "a.dat" } }, { "Up", { "c.dat" } } } },
        { "a last line without its end is dropped", "Flat\na.dat\nb.dat", { { "Flat", { "a.dat" } } } },
        { "a block without files is dropped", "Flat\n\nUp\nc.dat\n", { { "Up", { "c.dat" } } } },
        { "a product in several blocks",
          "Flat\na.dat\n\nFlat\nb.dat\n",
          { { "Flat", { "a.dat" } }, { "Flat", { "b.dat" } } } },
        { "empty", "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseTwainMap(c.text), c.expected);
    }
}

TEST(TwainMapTest, ProductNamesNeverBecomePaths)
{
    // Pairs of dots are replaced from the left, so "x...y" keeps its third dot, while the single
    // dot in "v1.5" stays.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>> { { "Flat", "Flat" },
                                                                                       { "a/b", "a_b" },
                                                                                       { "a\\b", "a_b" },
                                                                                       { "C:x", "C_x" },
                                                                                       { "..", "__" },
                                                                                       { "x...y", "x__.y" },
                                                                                       { "v1.5", "v1.5" } }) {
        EXPECT_EQ(ProductNameAsFileName(name), file) << name;
    }
}

}

TEST_F(ScannerDetectorTest, ADescriptionLeftOutOfTheListIsToldWithItsReason)
{
    const std::filesystem::path scanners = programFolder_ / "data" / "scanners";
    std::filesystem::create_directories(scanners);
    std::ofstream(scanners / "cut.dat", std::ios::binary) << "Kaldo\n";
    // The real services are used here, reading from the program folder that the fixture's
    // environment variable names.
    const ScannerListServices installed = ScannerListServices::Installed();
    LogCapture log("copiva.data");
    EXPECT_FALSE(installed.readScannerFile("cut.dat"));
    EXPECT_FALSE(installed.readScannerFile("gone.dat"));
    const std::vector<std::string> lines = log.Lines();
    // The capture starts after the services are made, so one line is expected for each failed
    // read; the assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("cut.dat: not a scanner description"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("gone.dat: No such file"), std::string::npos) << lines[1];
}
