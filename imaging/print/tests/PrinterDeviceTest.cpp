/*
 * Drives a PrinterDevice against a fake spooler whose answers are set per test, and checks what it
 * makes of the profile entry, the paper and resolution lists, the settings record and an open
 * document. AddDefault writes the entry and registers the matching printer. The device reads
 * names, geometry and data files in its constructor, so whatever that is to see has to be set up
 * before it. Papers and media are looked up in tables that outlive the device, so PaperIndex
 * numbers follow the list built last. The last two tests need no printer.
 */
#include "imaging/PrinterDevice.h"

#include "FakeSpooler.h"
#include "imaging/ImageFit.h"
#include "imaging/PrintJob.h"
#include "platform/Profile.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr double kInchesPerMillimetre = 0.03937007874015748;

class PrinterDeviceTest : public ::testing::Test {
protected:
    PrinterDeviceTest() : windows_("COPIVA_WINDOWS_DIR", folder_.Path().c_str()) { }

    FakeSpooler::Printer& AddDefault(const std::string& name = "Desk Printer",
                                     const std::string& driver = "Maker Desk 200")
    {
        // The three fields are device, driver module and port. The middle one is just "winspool";
        // the driver's name that the device reports comes from the printer added to the spooler
        // below.
        platform::WriteProfileString("windows", "device", name + ",winspool,usb://maker/desk");
        return spooler_.Add(name, driver, "usb://maker/desk");
    }

    // Declared before windows_: members are initialised in this order, and windows_ takes this
    // folder's path. It also keeps the profile apart from the machine's own and from that of other
    // tests.
    TempFolder folder_;
    ScopedEnvironment windows_;
    FakeSpooler spooler_;
};

std::vector<std::string> Names(const std::vector<PaperIndex>& papers)
{
    std::vector<std::string> names;
    for (const PaperIndex& paper : papers) {
        // The list ends with an entry of width 0, which is not a paper.
        if (paper.GetWidth() == 0.0) break;
        names.push_back(paper.GetName());
    }
    return names;
}

}

TEST_F(PrinterDeviceTest, EntryWithoutPortMeansNoPrinter)
{
    spooler_.Add("Desk Printer", "Maker Desk 200", "usb:");
    // None of these gives both a name and a port: two stop before the second comma, one has an
    // empty name, one has empty fields throughout. The printer is in the spooler, so the empty
    // results come from the entry and not from a failed lookup.
    for (const char* entry : { "Desk Printer,winspool", ",winspool,usb:", "Desk Printer", ",,,," }) {
        platform::WriteProfileString("windows", "device", entry);
        PrinterDevice printer({}, &spooler_);
        EXPECT_EQ(printer.GetDeviceName(), "") << entry;
        EXPECT_EQ(printer.GetDriverName(), "") << entry;
        EXPECT_FALSE(printer.IsSupported()) << entry;
        EXPECT_EQ(printer.GetSettingsRecord(), nullptr) << entry;
        EXPECT_EQ(printer.GetDC(), nullptr) << entry;
        DoubleRect paper, image;
        printer.GetPaperRect(paper);
        printer.GetImageRect(image);
        // Without a device context the sheet counts as Letter with no margins, while the image
        // area shrinks to 0.01 inch. That stays above zero, so a ratio worked out from it does not
        // divide by zero.
        EXPECT_EQ(paper, (DoubleRect { 0.0, 0.0, 8.5, 11.0 })) << entry;
        EXPECT_EQ(image, (DoubleRect { 0.0, 0.0, 0.01, 0.01 })) << entry;
        EXPECT_EQ(printer.GetPrintableWidth(), 0.01) << entry;
        EXPECT_EQ(printer.GetDevicePageHeight(), 0.01) << entry;
    }
}

TEST_F(PrinterDeviceTest, MissingEntryNamesTheSpoolersDefault)
{
    spooler_.Add("Desk Printer", "Maker Desk 200", "usb://maker/desk");
    // No entry is written here. An absent entry lets the spooler's default printer step in, while
    // one that is there but lacks its port does not.
    PrinterDevice printer({}, &spooler_);
    EXPECT_EQ(printer.GetDeviceName(), "Desk Printer");
    EXPECT_EQ(printer.GetPortName(), "usb://maker/desk");
    EXPECT_NE(printer.GetDC(), nullptr);
}

TEST_F(PrinterDeviceTest, LongNamesAreKeptWhole)
{
    // 58 and 60 characters, well past the 32 that a DEVMODE has for its device name. A name cut to
    // such a field would also miss the folder lookup, which goes by the driver's name.
    const std::string queue = "Second_Floor_Colour_Laser_With_A_Very_Long_Queue_Name_0042";
    const std::string model = "Maker ColourLaser 9000 Series Professional Edition PS3 v1.04";
    AddDefault(queue, model);
    std::string askedFor;
    PrinterDataReaders readers;
    readers.findPrinterFolder = [&](const std::string& name, std::string& folder) {
        askedFor = name;
        folder = "colour9000";
        return 1;
    };
    PrinterDevice printer(readers, &spooler_);
    EXPECT_EQ(printer.GetDeviceName(), queue);
    EXPECT_EQ(printer.GetDriverName(), model);
    EXPECT_EQ(askedFor, model);
    EXPECT_EQ(printer.GetProfileFolder(), "colour9000");
    EXPECT_NE(printer.GetDC(), nullptr);
}

TEST_F(PrinterDeviceTest, UnknownPrinterKeepsOnlyItsName)
{
    AddDefault();
    PrinterDevice printer({}, &spooler_);
    // The spooler has no such printer. The name is taken over all the same, the driver becomes
    // empty and the port stays that of the printer selected before.
    printer.SelectPrinter("Gone");
    EXPECT_EQ(printer.GetDeviceName(), "Gone");
    EXPECT_EQ(printer.GetDriverName(), "");
    EXPECT_EQ(printer.GetPortName(), "usb://maker/desk");
}

TEST_F(PrinterDeviceTest, MarginsUseEachAxisOwnResolution)
{
    auto& desk = AddDefault();
    desk.geometry = [](const platform::DevMode*) {
        FakeSpooler::Geometry g;
        // The axes differ, so a margin divided by the wrong resolution shows: the 120 pixels of
        // offsetY are 0.2 inch at 600 dpi but would be 0.4 at 300.
        g.dpiX = 300;
        g.dpiY = 600;
        g.offsetX = 30;          // 0.1 inch
        g.offsetY = 120;         // 0.2 inch
        g.physicalWidth = 2550;  // 8.5 inches
        g.physicalHeight = 6600; // 11 inches
        return g;
    };
    PrinterDevice printer({}, &spooler_);
    DoubleRect paper;
    printer.GetPaperRect(paper);
    // The origin is the corner of the printable area, so the sheet starts at minus the margin: -30
    // / 300 = -0.1. Its right edge is (2550 - 30) / 300 = 8.4, its bottom (6600 - 120) / 600 =
    // 10.8.
    EXPECT_DOUBLE_EQ(paper.left, -0.1);
    EXPECT_DOUBLE_EQ(paper.top, -0.2);
    EXPECT_DOUBLE_EQ(paper.right, 8.4);
    EXPECT_DOUBLE_EQ(paper.bottom, 10.8);
    EXPECT_EQ(printer.GetLogPixelsX(), 300);
    EXPECT_EQ(printer.GetLogPixelsY(), 600);
}

TEST_F(PrinterDeviceTest, PaperListLeavesOutFeedsUserSizesAndLandscapeForms)
{
    auto& desk = AddDefault();
    // Sizes are in tenths of a millimetre: 2159 is 215.9 mm or 8.5 inches. Two of the five entries
    // stay, in the driver's order, and the photo paper follows them.
    desk.papers = std::vector<platform::PaperInfo> {
        { "Letter", 2159, 2794 },       { "Letter (Center)", 2159, 2794 },
        { "User defined", 1000, 1000 }, { "A4 Landscape", 2970, 2100 },
        { "A4", 2100, 2970 },
    };
    struct Case {
        std::int16_t standardRow;
        int defaultPaper;
    };
    // Row 9 of the standard table is A4, which stands second in the list. The other rows end at
    // paper 1: row 69 has a size but no name, and row 500 lies beyond the table's 70 rows.
    for (const Case c : { Case { 9, 2 }, Case { 0, 1 }, Case { 1, 1 }, Case { 69, 1 }, Case { 500, 1 } }) {
        PrinterDataReaders readers;
        readers.findPrinterFolder = [](const std::string&, std::string& folder) {
            folder = "desk";
            return 1;
        };
        readers.readPrinterCaps = [&](const std::string&, PrinterCaps& caps) {
            caps.name = "Maker Desk 200";
            caps.reservedBeforePaper = 1;
            caps.standardPaper = c.standardRow;
            caps.reservedAfterPaper = 0;
            caps.mediaCount = 1;
            caps.mediaNames[0] = "Papel Normal";
            return platform::Outcome::Done();
        };
        PrinterDevice printer(readers, &spooler_);
        const auto papers = printer.BuildPaperList();
        ASSERT_TRUE(papers);
        EXPECT_EQ(Names(*papers), (std::vector<std::string> { "Letter", "A4", std::string(kPhotoPaperName) }));
        ASSERT_EQ(papers->size(), 4u);
        EXPECT_EQ(papers->back().Get(), 0);
        PaperIndex chosen;
        printer.GetDefaultPaper(chosen);
        EXPECT_EQ(chosen.Get(), c.defaultPaper) << "standard row " << c.standardRow;
        // Papers are numbered from 1, so 2 is A4: 210 mm / 25.4 = 8.2677 inches. The size comes
        // from the list just built, without going through the device.
        EXPECT_NEAR(PaperIndex(2).GetWidth(), 8.2677, 1e-3);
        // Letter is the widest paper kept, also when A4 is the default. The landscape form left
        // out would have given 297 mm, 11.69 inches.
        EXPECT_DOUBLE_EQ(printer.GetMaxPaperWidth(), 8.5);
    }
}

TEST_F(PrinterDeviceTest, PaperListEdgeCases)
{
    auto& desk = AddDefault();
    const std::string longName = "Photo Paper Borderless 13 x 18 cm (5 x 7 in) with a long driver name";
    // The entry of 0 x 0 stands before two others: kept in the list, it would look like the
    // closing entry and cut off what follows.
    desk.papers = std::vector<platform::PaperInfo> {
        { "Letter", 2159, 2794 },
        { "Custom 0 x 0", 0, 0 },
        { longName, 1300, 1800 },
        { std::string(kPhotoPaperName), 1016, 1524 },
    };
    PrinterDevice printer({}, &spooler_);
    const auto papers = printer.BuildPaperList();
    ASSERT_TRUE(papers);
    // A paper without a size does not end the list, a long name stays whole
    // and the driver's own photo entry gives way to ours.
    EXPECT_EQ(Names(*papers), (std::vector<std::string> { "Letter", longName, std::string(kPhotoPaperName) }));

    // The photo paper keeps the printer's margins around 4 x 6 inches.
    DoubleRect paper;
    printer.GetPaperRect(paper);
    // Index 2 of the vector is the third entry, the photo paper. PaperIndex(2) further down counts
    // from 1 and is the second, the long name.
    const PaperIndex photo((*papers)[2]);
    EXPECT_DOUBLE_EQ(photo.GetWidth(), paper.right + 4.37 - printer.GetPrintableWidth());
    EXPECT_DOUBLE_EQ(photo.GetHeight(), paper.bottom + 6.37 - printer.GetPrintableHeight());

    // No value means the driver gave no list, which is a failure and leaves the table as it was.
    // The empty vector below is a proper answer: it succeeds and replaces the table, with the
    // photo paper alone in it.
    desk.papers = std::nullopt;
    EXPECT_FALSE(printer.BuildPaperList());
    EXPECT_EQ(PaperIndex(2).GetName(), longName) << "a refused list leaves the old one";

    desk.papers = std::vector<platform::PaperInfo> {};
    const auto none = printer.BuildPaperList();
    ASSERT_TRUE(none);
    EXPECT_EQ(Names(*none), (std::vector<std::string> { std::string(kPhotoPaperName) }));
}

TEST_F(PrinterDeviceTest, PhotoPaperWidthFromTheMargins)
{
    auto& desk = AddDefault();
    desk.geometry = [](const platform::DevMode*) {
        FakeSpooler::Geometry g;
        g.dpiX = g.dpiY = 100;
        g.offsetX = 13;
        g.physicalWidth = 839; // paper right edge 8.26
        g.horzSize = 254;      // printable 10.0 of the millimetre rule
        return g;
    };
    PrinterDevice printer({}, &spooler_);
    DoubleRect paper;
    printer.GetPaperRect(paper);
    ASSERT_DOUBLE_EQ(paper.right, 8.26);
    const auto papers = printer.BuildPaperList();
    ASSERT_TRUE(papers);
    // 8.26 + 4.37 - 10 = 2.63 inches. The printable width comes from horzSize, 254 mm, and here
    // exceeds the sheet's 8.39 inches, so a width taken from the pixel sizes would give another
    // result.
    EXPECT_NEAR(PaperIndex((*papers)[0]).GetWidth(), 8.26 + 4.37 - 254 * kInchesPerMillimetre, 1e-12);
}

TEST_F(PrinterDeviceTest, ResolutionsFallBackWhenTheListIsMissingOrTooLong)
{
    const std::vector<IntPair> fallback = { { 72, 72 },   { 120, 120 }, { 180, 180 }, { 300, 300 }, { 360, 360 },
                                            { 600, 600 }, { 720, 720 }, { 800, 800 }, { 0, 0 } };
    const auto listOf = [](int count) {
        std::vector<platform::ResolutionInfo> list;
        for (int i = 1; i <= count; ++i) list.push_back({ 10 * i, 20 * i });
        return list;
    };
    struct Case {
        const char* what;
        std::optional<std::vector<platform::ResolutionInfo>> listed;
        bool usesFallback;
    };
    // Fifty entries are the most that is taken; with one more the whole list gives way to the
    // fallback instead of being cut. An empty list counts like no answer.
    const Case cases[] = {
        { "no answer", std::nullopt, true },       { "no entries", listOf(0), true },
        { "one entry", listOf(1), false },         { "fifty entries", listOf(50), false },
        { "fifty-one entries", listOf(51), true },
    };
    auto& desk = AddDefault();
    PrinterDevice printer({}, &spooler_);
    for (const Case& c : cases) {
        // One device serves the five cases, so the driver has to be asked again on each call; a
        // list kept from the first call would fail the later cases.
        desk.resolutions = c.listed;
        const auto pairs = printer.GetResolutions();
        if (c.usesFallback) {
            EXPECT_EQ(pairs, fallback) << c.what;
        } else {
            // The closing 0, 0 pair adds one: fifty entries come back as 51.
            ASSERT_EQ(pairs.size(), c.listed->size() + 1) << c.what;
            EXPECT_EQ(pairs.front(), IntPair(10, 20)) << c.what;
            EXPECT_EQ(pairs.back(), IntPair(0, 0)) << c.what;
        }
    }
}

namespace {

// Builds a settings file's content: the public DevMode followed by driverExtra bytes of the
// driver's own. Media type 7 and the 0x5A filling mark what came from the file, against a default
// record whose own part starts with zero.
std::vector<std::byte> RecordBytes(std::uint16_t driverVersion, std::uint16_t driverExtra, std::int16_t quality)
{
    platform::DevModeRecord record("From File", driverVersion, driverExtra);
    platform::DevMode fields = record.Public();
    fields.dmPrintQuality = quality;
    fields.dmMediaType = 7;
    record.SetPublic(fields);
    std::memset(record.MutableBytes().data() + sizeof(platform::DevMode), 0x5A, driverExtra);
    return { record.Bytes().begin(), record.Bytes().end() };
}

}

TEST_F(PrinterDeviceTest, SettingsRecordFallsBackAlongThreeFiles)
{
    // The file that buildDevModePath names is asked for first, then the two in "win95". The 5 in
    // "s5.dat" is the driver's version, the same that GetDriverVersionText gives below.
    const std::string profilePath = "/data/profiles/desk/scanner.dm";
    struct Case {
        const char* what;
        std::vector<std::string> present; // files that answer
        std::vector<std::string> asked;   // files asked for, in order
        std::int16_t quality;             // the print quality of the kept record
    };
    // The search stops at the first file that answers, so the files asked for grow from one to
    // three. In the last case nothing answers: loading still succeeds, with the quality of 300
    // from the driver's own default record.
    const Case cases[] = {
        { "profile file", { profilePath }, { profilePath }, 1200 },
        { "driver version file", { "win95\\s5.dat" }, { profilePath, "win95\\s5.dat" }, 1200 },
        { "settings file", { "win95\\settings.dat" }, { profilePath, "win95\\s5.dat", "win95\\settings.dat" }, 1200 },
        { "nothing", {}, { profilePath, "win95\\s5.dat", "win95\\settings.dat" }, 300 },
    };
    auto& desk = AddDefault();
    (void)desk;
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        PrinterDataReaders readers;
        readers.findPrinterFolder = [](const std::string&, std::string& folder) {
            folder = "desk";
            return 1;
        };
        readers.buildDevModePath = [&](const std::string&, const std::string&) { return profilePath; };
        readers.readPrinterSettings = [&](const std::string& folder, int index,
                                          const std::string& file) -> platform::Fallible<std::vector<std::byte>> {
            EXPECT_EQ(folder, "desk");
            EXPECT_EQ(index, 0);
            asked.push_back(file);
            if (std::find(c.present.begin(), c.present.end(), file) == c.present.end())
                return platform::Outcome::Failed(file + ": no such file");
            return RecordBytes(5, 16, 1200);
        };
        PrinterDevice printer(readers, &spooler_);
        // The constructor has already loaded the record once and filled the list; cleared, it
        // shows the order of the next load alone.
        asked.clear();
        ASSERT_TRUE(printer.LoadSettingsRecord()) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        ASSERT_NE(printer.GetSettingsRecord(), nullptr) << c.what;
        EXPECT_EQ(printer.GetSettingsRecord()->Public().dmPrintQuality, c.quality) << c.what;
        EXPECT_EQ(printer.GetDriverVersionText(), "5") << c.what;
    }
}

TEST_F(PrinterDeviceTest, AnotherDriversRecordKeepsTheDefaultHeader)
{
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
    };
    // A record consistent in itself but with a longer public part: dmSize becomes 156 in place of
    // 148 and the buffer grows to 156 + 16 = 172 bytes, so what differs is the layout, not a
    // missing end.
    std::vector<std::byte> foreignSize = RecordBytes(5, 16, 1200);
    const std::uint16_t bigger = 156;
    std::memcpy(foreignSize.data() + offsetof(platform::DevMode, dmSize), &bigger, 2);
    foreignSize.resize(156 + 16);
    const Case cases[] = {
        { "other driver version", RecordBytes(9, 16, 1200) },
        { "other driver part size", RecordBytes(5, 400, 1200) },
        { "other public part size", foreignSize },
    };
    AddDefault();
    for (const Case& c : cases) {
        PrinterDataReaders readers;
        readers.findPrinterFolder = [](const std::string&, std::string& folder) {
            folder = "desk";
            return 1;
        };
        readers.readPrinterSettings
            = [&](const std::string&, int, const std::string& file) -> platform::Fallible<std::vector<std::byte>> {
            if (file != "win95\\settings.dat") return platform::Outcome::Failed(file + ": no such file");
            return c.bytes;
        };
        PrinterDevice printer(readers, &spooler_);
        const platform::DevModeRecord* record = printer.GetSettingsRecord();
        ASSERT_NE(record, nullptr) << c.what;
        const platform::DevMode fields = record->Public();
        // The header stays the default's, since it has to agree with the buffer: 148 + 16 = 164
        // bytes. A header copied from the second record would claim 400 driver bytes that are not
        // there.
        EXPECT_EQ(fields.dmSize, 148) << c.what;
        EXPECT_EQ(fields.dmDriverExtra, 16) << c.what;
        EXPECT_EQ(fields.dmDriverVersion, 5) << c.what;
        EXPECT_EQ(record->Size(), 148u + 16u) << c.what;
        EXPECT_EQ(fields.dmPrintQuality, 1200) << c.what << ": the file's settings are taken";
        EXPECT_EQ(fields.dmMediaType, 7u) << c.what;
        // The driver's own part stays the default's.
        EXPECT_EQ(record->Bytes()[148], std::byte { 0 }) << c.what;
    }
}

TEST_F(PrinterDeviceTest, TheLogSaysOnceWhatThePrinterFellBackOnAndWhy)
{
    enum Settings { Own, Foreign, None };
    struct Case {
        const char* what;
        bool folder;
        bool caps;
        Settings settings;
        std::vector<std::string> said; // words of the one line, or no line
        // A printer without a profile yet is the normal state of a new
        // installation: information; everything else is a warning.
        QtMsgType level = QtWarningMsg;
    };
    // In the first case the folder is missing and the settings fail too, yet a single line is
    // expected. The third case names each file tried, with its own reason.
    const Case cases[] = {
        { "no folder for the driver",
          false,
          true,
          None,
          { "\"Desk Printer\"", "no folder of the data tree is for its driver \"Maker Desk 200\"",
            "default capabilities", "until a profile is built" },
          QtInfoMsg },
        { "caps.dat missing", true, false, Own, { "\"Desk Printer\"", "desk/caps.dat: No such file", "default" } },
        { "no settings record",
          true,
          true,
          None,
          { "no settings record", "desk.dm: no such file", "win95\\s5.dat: no such file",
            "win95\\settings.dat: no such file", "the driver's defaults" } },
        { "another driver's record",
          true,
          true,
          Foreign,
          { "another driver's (version 9", "this one's is version 5", "only its public part" } },
        { "everything read", true, true, Own, {} },
    };
    AddDefault();
    for (const Case& c : cases) {
        // Opened before the device exists, as the constructor already reads the data. A capture
        // per round keeps the line counts apart.
        LogCapture log("copiva.data");
        PrinterDataReaders readers;
        readers.findPrinterFolder = [&](const std::string&, std::string& folder) {
            folder = "desk";
            return c.folder ? 1 : 0;
        };
        readers.readPrinterCaps = [&](const std::string&, PrinterCaps& caps) {
            caps.name = "Maker Desk 200";
            return c.caps ? platform::Outcome::Done()
                          : platform::Outcome::Failed("data/profiles/desk/caps.dat: No such file or directory");
        };
        readers.buildDevModePath = [](const std::string&, const std::string&) { return std::string("desk.dm"); };
        readers.readPrinterSettings
            = [&](const std::string&, int, const std::string& file) -> platform::Fallible<std::vector<std::byte>> {
            if (c.settings == None) return platform::Outcome::Failed(file + ": no such file");
            return RecordBytes(c.settings == Own ? 5 : 9, 16, 1200);
        };
        PrinterDevice printer(readers, &spooler_);
        // Read again: nothing new to tell.
        ASSERT_TRUE(printer.LoadSettingsRecord());
        printer.Refresh();
        const std::vector<std::string> lines = log.Lines();
        // Asserted, because the loop below reads lines[0]: a case with words to look for must have
        // its one line.
        ASSERT_EQ(lines.size(), c.said.empty() ? 0u : 1u) << c.what << (lines.empty() ? "" : ": " + lines[0]);
        for (const std::string& words : c.said)
            EXPECT_NE(lines[0].find(words), std::string::npos) << c.what << ": " << lines[0];
        // The expected levels are as many copies of c.level as there are lines, so the last case
        // compares two empty lists and its level does not matter.
        EXPECT_EQ(log.Levels(), std::vector<QtMsgType>(lines.size(), c.level)) << c.what;
    }
}

TEST_F(PrinterDeviceTest, ModeNamesOfAVersionTwoPrinterFollowTheScanner)
{
    AddDefault();
    PrinterDataReaders readers;
    readers.findPrinterFolder = [](const std::string&, std::string& folder) {
        folder = "desk";
        return 1;
    };
    readers.readPrinterCaps = [](const std::string&, PrinterCaps& caps) {
        caps.name = "Maker Desk 200";
        caps.formatVersion = 2;
        caps.mediaCount = 0;
        return platform::Outcome::Done();
    };
    std::string scannerAsked;
    readers.readModeNames = [&](PrinterCaps& caps, const std::string& scanner) {
        scannerAsked = scanner;
        caps.mediaCount = 2;
        caps.mediaNames[0] = "Glossy";
        caps.mediaNames[1] = "Matte";
        return platform::Outcome::Done();
    };
    std::vector<int> indexes;
    readers.readPrinterSettings
        = [&](const std::string&, int index, const std::string& file) -> platform::Fallible<std::vector<std::byte>> {
        indexes.push_back(index);
        return platform::Outcome::Failed(file + ": no such file");
    };
    PrinterDevice printer(readers, &spooler_);
    EXPECT_TRUE(printer.IsSupported());
    // Setting the scanner's profile name reads the media names anew. MediaType's functions take no
    // device and see the two names through a shared table.
    printer.SetProfileName("VX-500");
    EXPECT_EQ(scannerAsked, "VX-500");
    EXPECT_EQ(MediaType::GetCount(), 2);
    EXPECT_EQ(MediaType(1).Record(), "Matte");
    indexes.clear();
    ASSERT_TRUE(printer.SetMediaType(MediaType(1)));
    // Two files are asked for, both under the new medium's index; no buildDevModePath is set, so
    // there is no profile file to try first. Neither answers, and the change still succeeds on the
    // driver's defaults.
    EXPECT_EQ(indexes, (std::vector<int> { 1, 1 }));
    MediaType current;
    printer.GetMediaType(current);
    EXPECT_EQ(current.Get(), 1);
}

TEST_F(PrinterDeviceTest, PaperChangeReadsTheNewPagesGeometry)
{
    auto& desk = AddDefault();
    desk.papers = std::vector<platform::PaperInfo> { { "Letter", 2159, 2794 }, { "A5", 1480, 2100 } };
    // The page size follows the paper the record asks for.
    desk.geometry = [](const platform::DevMode* fields) {
        FakeSpooler::Geometry g;
        g.dpiX = g.dpiY = 100;
        g.offsetX = g.offsetY = 25;
        // Told apart by width in tenths of a millimetre: A5 has 1480, Letter 2159. Null fields,
        // from a context made without a record, count as Letter.
        const bool a5 = fields && fields->dmPaperWidth < 1500;
        g.physicalWidth = a5 ? 583 : 850;
        g.physicalHeight = a5 ? 827 : 1100;
        g.horzSize = a5 ? 135 : 203;
        g.vertSize = a5 ? 197 : 267;
        return g;
    };
    PrinterDevice printer({}, &spooler_);
    const auto papers = printer.BuildPaperList();
    ASSERT_TRUE(papers);
    ASSERT_TRUE(printer.SetPaper(PaperIndex(2)));

    // merged holds the records passed to the driver for merging. Flagging just length and width
    // asks it to take these two fields and leave the other settings alone.
    EXPECT_EQ(spooler_.merged.back().dmFields, platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH);
    EXPECT_EQ(spooler_.merged.back().dmPaperWidth, 1480);
    EXPECT_EQ(spooler_.merged.back().dmPaperLength, 2100);
    EXPECT_DOUBLE_EQ(printer.GetPrintableWidth(), 135 * kInchesPerMillimetre);
    EXPECT_DOUBLE_EQ(printer.GetPrintableHeight(), 197 * kInchesPerMillimetre);
    DoubleRect paper;
    printer.GetPaperRect(paper);
    EXPECT_DOUBLE_EQ(paper.Width(), 5.83);
    const double a5Width = 148.0 * kInchesPerMillimetre;
    // The listed paper's width less both margins: 148 mm is 5.827 inches and the margins are 5.83
    // - 5.315 = 0.515, which leaves about 5.312.
    EXPECT_NEAR(printer.GetMaxImageWidth(), a5Width - (5.83 - 135 * kInchesPerMillimetre), 1e-12);
    DoubleRect image;
    printer.GetImageRect(image);
    EXPECT_LE(image.right, printer.GetMaxImageWidth() + 1e-12);
    EXPECT_LE(image.bottom, printer.GetMaxImageHeight() + 1e-12);
    PaperIndex current;
    printer.GetPaper(current);
    EXPECT_EQ(current.Get(), 2);

    // Number 0 is the closing entry, not a paper. After that the driver refuses the merge, and the
    // paper has to stay A5: the new one may count just when the whole change has gone through.
    EXPECT_FALSE(printer.SetPaper(PaperIndex(0)));
    desk.mergeAccepts = false;
    EXPECT_FALSE(printer.SetPaper(PaperIndex(1)));
    printer.GetPaper(current);
    EXPECT_EQ(current.Get(), 2) << "a refused paper leaves the previous state";
}

TEST_F(PrinterDeviceTest, ResolutionGoesIntoTheRecord)
{
    auto& desk = AddDefault();
    PrinterDevice printer({}, &spooler_);
    ASSERT_TRUE(printer.SetResolution(600));
    // Both fields are flagged, since in a DEVMODE dmPrintQuality holds the x resolution when
    // dmYResolution is given.
    EXPECT_EQ(spooler_.merged.back().dmFields, platform::DM_PRINTQUALITY | platform::DM_YRESOLUTION);
    EXPECT_EQ(printer.GetSettingsRecord()->Public().dmPrintQuality, 600);
    EXPECT_EQ(printer.GetSettingsRecord()->Public().dmYResolution, 600);
    desk.mergeAccepts = false;
    EXPECT_FALSE(printer.SetResolution(1200));
    EXPECT_EQ(printer.GetSettingsRecord()->Public().dmPrintQuality, 600);
}

TEST_F(PrinterDeviceTest, AnOpenDocumentKeepsItsContextAndRefusesChanges)
{
    auto& desk = AddDefault();
    desk.papers = std::vector<platform::PaperInfo> { { "Letter", 2159, 2794 }, { "A5", 1480, 2100 } };
    PrinterDevice printer({}, &spooler_);
    ASSERT_TRUE(printer.BuildPaperList());
    {
        // The job holds the device's document open from its constructor to End. The changes
        // refused inside this block are accepted again after it.
        PrintJob job(&printer, nullptr, false);
        platform::DeviceContext* drawing = printer.GetDC();
        ASSERT_NE(drawing, nullptr);
        EXPECT_TRUE(printer.HasOpenDocument());
        EXPECT_FALSE(printer.SetPaper(PaperIndex(2)));
        EXPECT_FALSE(printer.SetResolution(600));
        EXPECT_FALSE(printer.SetMediaType(MediaType(1)));
        printer.SetProfileName("other.dat");
        // Asked outright for a new context, the device hands back the one in use. Replacing it
        // would leave the document, and the pointer here, on an object that is gone.
        EXPECT_EQ(printer.CreatePrinterDC(), drawing);
        printer.ReadDefaultPrinter();
        // Still the context the document is open on, alive.
        EXPECT_EQ(printer.GetDC(), drawing);
        EXPECT_EQ(drawing->GetDeviceCaps(platform::LOGPIXELSX), 300);
        PaperIndex current;
        printer.GetPaper(current);
        EXPECT_NE(current.Get(), 2);
        EXPECT_NE(printer.GetProfileName(), "other.dat");
        EXPECT_TRUE(job.End());
        EXPECT_FALSE(printer.HasOpenDocument());
    }
    EXPECT_TRUE(printer.SetPaper(PaperIndex(2)));
    EXPECT_TRUE(printer.SetResolution(600));
}

TEST(FitImageRect, ScalesByOneFactorThenMovesIntoThePage)
{
    struct Case {
        DoubleRect in;
        double maxWidth, maxHeight;
        DoubleRect out;
    };
    // The factor is the smaller of maxWidth / width and maxHeight / height, and at most 1: 10 x 5
    // in 8 x 10 gives 0.8, so 8 x 4. A rectangle that fits keeps its size and is moved: 7 to 9 on
    // a width of 8 goes back by 1, and a negative corner goes to 0. A side of length 0 stays 0 and
    // the other one sets the factor.
    const Case cases[] = {
        { { 0, 0, 10, 5 }, 8, 10, { 0, 0, 8, 4 } },
        { { 7, 0, 9, 2 }, 8, 10, { 6, 0, 8, 2 } },
        { { 0, 0, 8.5, 9 }, 8, 10, { 0, 0, 8, 9 * 8 / 8.5 } },
        { { 0, 0, 4, 12 }, 8, 10, { 0, 0, 4 * 10 / 12.0, 10 } },
        { { 0, 0, 10, 0 }, 8, 10, { 0, 0, 8, 0 } },
        { { 0, 0, 0, 20 }, 8, 10, { 0, 0, 0, 10 } },
        { { -1, -2, 3, 2 }, 8, 10, { 0, 0, 4, 4 } },
        { { 5, 9, 7, 12 }, 8, 10, { 5, 7, 7, 10 } },
        { { 1, 1, 3, 4 }, 8, 10, { 1, 1, 3, 4 } },
        { { 0, 0, 1, 1 }, 0.01, 0.01, { 0, 0, 0.01, 0.01 } },
    };
    for (const Case& c : cases) {
        const DoubleRect out = FitImageRect(c.in, c.maxWidth, c.maxHeight);
        const auto where = ::testing::Message() << "(" << c.in.left << ", " << c.in.top << ", " << c.in.right << ", "
                                                << c.in.bottom << ") in " << c.maxWidth << " x " << c.maxHeight;
        EXPECT_NEAR(out.left, c.out.left, 1e-12) << where;
        EXPECT_NEAR(out.top, c.out.top, 1e-12) << where;
        EXPECT_NEAR(out.right, c.out.right, 1e-12) << where;
        EXPECT_NEAR(out.bottom, c.out.bottom, 1e-12) << where;
        EXPECT_LE(out.right, c.maxWidth + 1e-12) << where;
        EXPECT_LE(out.bottom, c.maxHeight + 1e-12) << where;
        // A flat rectangle has no ratio to keep, and a height of 0 would be divided by.
        if (c.in.Width() > 0 && c.in.Height() > 0) {
            EXPECT_NEAR(out.Width() / out.Height(), c.in.Width() / c.in.Height(), 1e-9) << where;
        }
    }
}

TEST(PaperTables, StandardRowsAndMediaDefaults)
{
    const auto& table = StandardPaperTable();
    // Rows 0 to 69 are numbered like the DMPAPER constants, where 9 is A4. PaperIndex numbers are
    // something else: they follow the driver's list.
    ASSERT_EQ(table.size(), 70u);
    EXPECT_EQ(table[9].name, "A4");
    EXPECT_NEAR(table[9].width, 8.2677, 1e-3);
    // Odd rows keep their place so that the numbering holds: 25 has no width, 48 is reserved and
    // 69 has a size without a name. A lookup by row has to allow for them.
    EXPECT_EQ(table[25].width, 0.0);
    EXPECT_EQ(table[48].name, "RESERVED--DO NOT USE");
    EXPECT_EQ(table[69].name, "");
    EXPECT_EQ(table[69].height, 6.77);

    // The media table is shared, and an earlier test may have left its names in it. A fresh table
    // holds one medium.
    CurrentMediaTable() = MediaTable {};
    const MediaType plain;
    EXPECT_EQ(plain.Get(), 0);
    EXPECT_EQ(MediaType::GetCount(), 1);
    EXPECT_EQ(plain.Record(), "Papel Normal");
    // Numbers beyond the tables are allowed: a medium then has an empty name, and a paper has
    // width 0, the same value that closes a paper list.
    EXPECT_EQ(MediaType(42).Record(), "");
    EXPECT_EQ(PaperIndex(9999).GetWidth(), 0.0);
}
