/*
 * Runs the data folder readers against trees of real files. Each test gets a temporary folder,
 * named to the readers through an environment variable, and fills its Data/Profiles and
 * Data/Scanners from golden files, from short texts or from the writers the profile builder uses.
 * The readers are then asked by driver, scanner and mode, and their answers are compared with
 * bytes that tell which record was read. Other tests damage files or feed random bytes, and check
 * that readers refuse them with a telling reason or stay within their limits.
 */
#include "imaging/DataFolderReaders.h"
#include "imaging/ScannerFileName.h"

#include "DataTreeTestFiles.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

using namespace datatree;

namespace {

// A program folder of its own, with the data tree spelled in mixed case as
// an installation might have it.
class DataFolderTest : public ::testing::Test {
protected:
    DataFolderTest() : program_("COPIVA_PROGRAM_DIR", folder_.Path().c_str()) { }

    std::filesystem::path Profiles() const { return folder_.Path() / "Data" / "Profiles"; }
    std::filesystem::path Scanners() const { return folder_.Path() / "Data" / "Scanners"; }

    void InstallGolden(const std::filesystem::path& to, std::string_view golden)
    {
        WriteBytes(to, ReadBytes(GoldenFile(golden)));
    }

    // What the profile builder stores for one printer and one scanner.
    void StoreBuilderTree(std::string_view folderName, std::string_view driver)
    {
        std::filesystem::path printer = Profiles() / std::string(folderName);
        WriteText(printer / "caps.dat", WriteCapsFile(driver));
        std::vector<std::string> modes = { "Normal", "Foto brillante", "Transparencia", "Cartulina" };
        WriteText(printer / "kfb600.mod", WriteModeNames(modes));
        // Record k is filled with 0x10 + k here and with 0x40 + k in the settings below, so a
        // single byte of an answer shows which mode it belongs to.
        std::vector<std::uint8_t> profiles;
        for (int k = 0; k < 4; ++k)
            profiles.insert(profiles.end(), kProfileRecordSize, static_cast<std::uint8_t>(0x10 + k));
        WriteBytes(printer / "kfb600.dat", profiles);
        std::vector<std::uint8_t> settings;
        for (int k = 0; k < 4; ++k) {
            std::vector<std::uint8_t> record(160, static_cast<std::uint8_t>(0x40 + k));
            // Bytes 36 and 37 hold the size and 38 and 39 the driver's extra bytes, low byte
            // first. 148 + 12 is the length of this record; with another sum the reader would look
            // for the next modes at the wrong offsets.
            record[36] = 148;
            record[37] = 0;
            record[38] = 12;
            record[39] = 0;
            settings.insert(settings.end(), record.begin(), record.end());
        }
        WriteBytes(printer / "kfb600.dm", settings);
        // The second field becomes the identity line by which scanners are looked up, and the last
        // one leaves out the two TWAIN lines.
        ScannerDescription description {
            "Kaldo FB 600", "KALDO   FB600 SCANNER   1.0", { { 300, 300 }, { 600, 600 } }, 8.5, 11.0, false
        };
        WriteText(Scanners() / "kfb600.dat", WriteScannerFile(description));
    }

    // Must stay above program_: members are initialised in the order of their declaration, and the
    // constructor passes this folder's path to program_.
    TempFolder folder_;
    ScopedEnvironment program_;
};

TEST_F(DataFolderTest, CopierFindsEveryModeTheBuilderStores)
{
    // The builder names its folder on its own terms; caps.dat keeps the driver.
    StoreBuilderTree("TINTOR~1", "Tintora Jet 500 Series");
    auto folder = FindPrinterFolder("Tintora Jet 500 Series");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, "TINTOR~1");

    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps(*folder, caps));
    EXPECT_EQ(caps.GetFormatVersion(), 2);
    // By the scanner's identity or by its description file's name.
    for (std::string_view scanner : { "KALDO   FB600 SCANNER   1.0", "KFB600.DAT" }) {
        // Without this, the second scanner name would start with the 4 left by the first, and a
        // reader that set nothing would still pass.
        caps.mediaCount = 0;
        ASSERT_TRUE(ReadModeNames(caps, scanner)) << scanner;
        ASSERT_EQ(caps.GetMediaCount(), 4);
        EXPECT_EQ(caps.mediaNames[3], "Cartulina");
        EXPECT_EQ(BuildDevModePath(caps.GetName(), scanner), Profiles() / "TINTOR~1" / "kfb600.dm");
    }

    std::filesystem::path devMode = BuildDevModePath(caps.GetName(), "KALDO   FB600 SCANNER   1.0");
    EXPECT_EQ(devMode, Profiles() / "TINTOR~1" / "kfb600.dm");
    for (int mode = 0; mode < caps.GetMediaCount(); ++mode) {
        std::vector<std::uint8_t> settings;
        // Here the file is given by the full path from BuildDevModePath, while other tests give it
        // relative to the printer folder; the reader has to take both.
        ASSERT_TRUE(ReadPrinterSettings(*folder, mode, settings, devMode.string())) << mode;
        ASSERT_EQ(settings.size(), 160u);
        // Record m starts at byte 160 * m, so mode 2 is read from byte 320 and begins with 0x42.
        EXPECT_EQ(settings[0], 0x40 + mode);

        // By its file's name (a driver scanner) or, as a TWAIN source is
        // known, by the identity the builder wrote into the description.
        for (std::string_view scanner : { "kfb600.dat", "KALDO   FB600 SCANNER   1.0" }) {
            std::array<std::uint8_t, 2443> profile {};
            ASSERT_TRUE(ReadProfile(*folder, scanner, mode, profile)) << scanner << " " << mode;
            // Both ends are checked because neighbouring records differ by one: a read that starts
            // a byte early shows the previous mode here, and one that starts a byte late shows the
            // next mode in the last byte.
            EXPECT_EQ(profile[0], 0x10 + mode);
            EXPECT_EQ(profile[2442], 0x10 + mode);
        }
    }
}

TEST_F(DataFolderTest, PrinterFolderFallsBackToTheFolderName)
{
    InstallGolden(Profiles() / "TJET300" / "CAPS.DAT", "caps_v1.dat");
    EXPECT_EQ(FindPrinterFolder("Tintora Jet 300"), "TJET300");
    EXPECT_EQ(FindPrinterFolder("TJET300"), "TJET300");
    // The driver's name must match in case, although the capability file above is found as
    // CAPS.DAT.
    EXPECT_FALSE(FindPrinterFolder("tintora jet 300"));
    EXPECT_FALSE(FindPrinterFolder(""));
    // A folder without a readable capability file is never the printer's.
    std::filesystem::create_directories(Profiles() / "Empty");
    EXPECT_FALSE(FindPrinterFolder("Empty"));
}

TEST_F(DataFolderTest, ANameHoldingANulIsNoName)
{
    // Cut at the NUL where it is opened, "caps.dat\0" would be the
    // profiles folder's own caps.dat.
    InstallGolden(Profiles() / "caps.dat", "caps_v1.dat");
    PrinterCaps caps;
    // The lengths are given because a plain literal would end at its NUL. 9 takes in the eight
    // letters and the NUL, and 12 below also the x after it, so the readers really receive the
    // NUL.
    EXPECT_FALSE(ReadPrinterCaps(std::string("caps.dat\0", 9), caps));
    ScannerCapsRecord record;
    EXPECT_FALSE(ReadScannerFile(std::string("kfb600.dat\0x", 12), record));
}

TEST_F(DataFolderTest, FolderAndFileListsAgree)
{
    for (std::string_view name : { "alpha", "beta.v2", ".hidden" })
        std::filesystem::create_directories(Profiles() / std::string(name));
    WriteText(Profiles() / "stray.txt", "x");
    // Neither the folder that starts with a dot nor the stray file counts as a printer, and the
    // count has to follow the same rule as the list.
    EXPECT_EQ(ListProfileFolders(), std::vector<std::string>({ "alpha", "beta.v2" }));
    EXPECT_EQ(CountProfileFolders(), 2);

    for (std::string_view name : { "a.dat", "B.DAT", "c.datx", "d.mod", "e.dm", "noext" })
        WriteText(Scanners() / std::string(name), "");
    // The extension is matched in either case and by its beginning, so c.datx is listed too.
    // Capitals sort before small letters, which puts B.DAT first.
    EXPECT_EQ(ListScannerFiles(), std::vector<std::string>({ "B.DAT", "a.dat", "c.datx" }));
    EXPECT_EQ(CountScannerFiles(), 3);
}

TEST_F(DataFolderTest, SettingsRecordsAreReadAtTheirOffsets)
{
    InstallGolden(Profiles() / "TJET300" / "caps.dat", "caps_v1.dat");
    InstallGolden(Profiles() / "TJET300" / "Win95" / "S4.DAT", "settings.dm");
    InstallGolden(Profiles() / "TJET300" / "SETTINGS.DAT", "settings.dm");
    std::vector<std::uint8_t> golden = ReadBytes(GoldenFile("settings.dm"));

    std::vector<std::uint8_t> record;
    // The file is installed as Win95/S4.DAT, so this also needs the backslash taken as a separator
    // and the case ignored. Records are 200 bytes long, which puts record 2 at bytes 400 to 599.
    ASSERT_TRUE(ReadPrinterSettings("TJET300", 2, record, "win95\\s4.dat"));
    EXPECT_EQ(record, std::vector<std::uint8_t>(golden.begin() + 400, golden.begin() + 600));
    // Without a file name the reader takes the printer's settings.dat, found here as SETTINGS.DAT.
    ASSERT_TRUE(ReadPrinterSettings("tjet300", 0, record));
    EXPECT_EQ(record, std::vector<std::uint8_t>(golden.begin(), golden.begin() + 200));

    struct Refused {
        int index;
        std::optional<std::string_view> file;
    };
    const Refused refused[] = {
        { 3, std::nullopt },                                  // past the end: a short read
        { 9, std::nullopt },                                  // no mode 9
        { -1, std::nullopt },         { 0, "win95\\s5.dat" }, // missing
        { 0, "..\\..\\Scanners\\x" },
    };
    for (const Refused& r : refused) {
        // Starts with three bytes in the buffer, so that finding it empty afterwards proves that
        // the refusal cleared it.
        record.assign(3, 1);
        EXPECT_FALSE(ReadPrinterSettings("TJET300", r.index, record, r.file)) << r.index;
        EXPECT_TRUE(record.empty());
    }
}

TEST_F(DataFolderTest, SettingsRecordsThatCannotHoldTheirFieldsAreRefused)
{
    struct Case {
        std::uint16_t size, extra;
        std::size_t fileSize;
        bool readable;
    };
    // Sizes of 0 and 20 are refused even where the file is long enough. 148 + 52 needs 200 bytes,
    // so a file of 199 fails by a single byte, and 40 with nothing extra is the smallest record
    // accepted here.
    const Case cases[] = {
        { 0, 0, 148, false },    { 0, 200, 400, false }, { 20, 0, 148, false },
        { 148, 52, 199, false }, { 148, 52, 200, true }, { 40, 0, 40, true },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.fileSize, 0x55);
        // The smallest file in the table has 40 bytes, so the four header bytes written here, up
        // to index 39, still lie inside it.
        bytes[36] = c.size & 0xFF;
        bytes[37] = c.size >> 8;
        bytes[38] = c.extra & 0xFF;
        bytes[39] = c.extra >> 8;
        WriteBytes(Profiles() / "P" / "settings.dat", bytes);
        std::vector<std::uint8_t> record;
        EXPECT_EQ(bool(ReadPrinterSettings("P", 0, record)), c.readable) << c.size << "+" << c.extra;
    }
}

TEST_F(DataFolderTest, ProfileRecordsAreReadWholeOrNotAtAll)
{
    InstallGolden(Profiles() / "TJET300" / "KFB600.DAT", "profiles.dat");
    std::vector<std::uint8_t> golden = ReadBytes(GoldenFile("profiles.dat"));
    std::array<std::uint8_t, 2443> record {};
    // The scanner may be named with or without its extension and in either case; each spelling
    // must lead to KFB600.DAT.
    for (std::string_view name : { "kfb600", "KFB600.dat", "kfb600.DAT" }) {
        ASSERT_TRUE(ReadProfile("TJET300", name, 2, record)) << name;
        // Record 2 starts at byte 4886, after two records of 2443 bytes.
        EXPECT_TRUE(std::equal(record.begin(), record.end(), golden.begin() + 2 * 2443)) << name;
    }

    // A file cut inside record 2 answers false and leaves the buffer alone.
    golden.resize(2 * 2443 + 100);
    WriteBytes(Profiles() / "TJET300" / "short.dat", golden);
    // A fill value that shows any byte written by a read that fails halfway: only 100 bytes of
    // record 2 are left in the file.
    record.fill(0xAB);
    EXPECT_FALSE(ReadProfile("TJET300", "short", 2, record));
    EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0xAB; }));
    // Record 1 lies whole before the cut, so damage further on must not spoil it.
    EXPECT_TRUE(ReadProfile("TJET300", "short", 1, record));

    EXPECT_FALSE(ReadProfile("TJET300", "kfb600", 9, record));
    EXPECT_FALSE(ReadProfile("", "kfb600", 0, record));
    EXPECT_FALSE(ReadProfile("TJET300", "", 0, record));
    // The path would lead back to the very file read above, so it is refused for holding a path
    // and not because nothing is there.
    EXPECT_FALSE(ReadProfile("TJET300", "..\\TJET300\\kfb600", 0, record));
}

TEST_F(DataFolderTest, ModeNamesOfAVersion2Printer)
{
    StoreBuilderTree("TJ500", "Tintora Jet 500");
    // Five names against the four profiles stored: the count has to come from the mode file alone.
    WriteText(Profiles() / "TJ500" / "kfb600.mod", "Uno\r\nDos\r\nTres\r\nCuatro\r\nsin fin");
    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps("TJ500", caps));
    ASSERT_TRUE(ReadModeNames(caps, "kfb600"));
    // The last line of the file counts without its line break.
    EXPECT_EQ(caps.GetMediaCount(), 5);
    EXPECT_EQ(caps.mediaNames[3], "Cuatro");
    EXPECT_EQ(caps.mediaNames[4], "sin fin");

    std::filesystem::remove(Profiles() / "TJ500" / "kfb600.mod");
    EXPECT_FALSE(ReadModeNames(caps, "kfb600"));
    // A failed read clears the five names counted before, so a caller does not go on with the
    // modes of another scanner.
    EXPECT_EQ(caps.GetMediaCount(), 0);

    // Version 1 keeps its own names.
    InstallGolden(Profiles() / "TJET300" / "caps.dat", "caps_v1.dat");
    ASSERT_TRUE(ReadPrinterCaps("TJET300", caps));
    // False here as well, but the three names from caps.dat stay, unlike the missing mode file
    // above, which sets the count to 0.
    EXPECT_FALSE(ReadModeNames(caps, "kfb600"));
    EXPECT_EQ(caps.GetMediaCount(), 3);
}

TEST_F(DataFolderTest, ScannerFilesAreFoundByTheFirst24CharactersOfTheirIdentity)
{
    InstallGolden(Scanners() / "KFB600.DAT", "kfb600.dat");
    WriteText(Scanners() / "broken.dat", "Name only\r\n");
    std::string file;
    // The first 24 characters end just before the version, so 9.9 still finds the file. FB700 in
    // the next lookup differs at the eleventh character and does not.
    EXPECT_TRUE(LookupScannerFileById("KALDO   FB600 SCANNER   9.9", file));
    EXPECT_EQ(file, "KFB600.DAT");
    EXPECT_FALSE(LookupScannerFileById("KALDO   FB700 SCANNER   1.0", file));
    // A failed lookup does not leave the old file name standing: the output receives the text for
    // an unknown scanner, which the caller may choose, as below.
    EXPECT_EQ(file, kUnknownScannerText);
    // The unreadable file has no identity; an empty one must not match it.
    EXPECT_FALSE(LookupScannerFileById("", file));
    EXPECT_FALSE(LookupScannerFileById("", file, kUnknownScannerTextProfiler));
    EXPECT_EQ(file, kUnknownScannerTextProfiler);

    ScannerCapsRecord record;
    EXPECT_TRUE(ReadScannerFile("kfb600.dat", record));
    EXPECT_TRUE(ScannerSupports(record, 300, 0));
    EXPECT_TRUE(ScannerSupports(record, 600, 1));
    EXPECT_TRUE(ScannerSupports(record, 600, 5));
    EXPECT_FALSE(ScannerSupports(record, 400, 5));
    // An empty name, a damaged file, a missing one, a path that leads back into the same folder
    // and an absolute path must all be refused.
    for (std::string_view bad : { "", "broken.dat", "missing.dat", "..\\Scanners\\kfb600.dat", "/etc/passwd" })
        EXPECT_FALSE(ReadScannerFile(bad, record)) << bad;
}

// Stands in for the SCSI search: writes the given records and returns the answer as it is, so a
// test can report a count that does not fit the records. The caller's list has room for six, so
// found must not hold more.
std::int16_t FakeFinder(scannerinfo* list, std::initializer_list<std::pair<int, std::string_view>> found, int answer)
{
    int i = 0;
    for (const auto& [target, text] : found) {
        std::memset(&list[i], 0, sizeof list[i]);
        list[i].target = static_cast<std::int16_t>(target);
        // Copies at most 27 bytes over a record just set to zero, so a longer text is cut and a
        // shorter one is followed by zeros.
        std::memcpy(list[i].name, text.data(), std::min<std::size_t>(text.size(), 27));
        ++i;
    }
    return static_cast<std::int16_t>(answer);
}

TEST_F(DataFolderTest, ScsiScannersAreNamedByTheirDescriptionFiles)
{
    InstallGolden(Scanners() / "KFB600.DAT", "kfb600.dat");
    auto finder = [](scannerinfo* list) {
        return FakeFinder(list, { { 4, "KALDO   FB600 SCANNER   " }, { 5, "KALDO   FB900 SCANNER   " } }, 2);
    };
    auto found = IdentifyScsiScanners(finder);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].target, 4);
    EXPECT_EQ(found[0].name, "KFB600.DAT");
    EXPECT_EQ(found[1].target, 5);
    // A scanner without a description file stays in the list with its target and only its name is
    // replaced.
    EXPECT_EQ(found[1].name, kUnknownScannerText);
    EXPECT_EQ(IdentifyScsiScanners(finder, kUnknownScannerTextProfiler)[1].name, kUnknownScannerTextProfiler);

    std::string file;
    EXPECT_TRUE(LookupScannerFileForDevice(file, 4, finder));
    EXPECT_EQ(file, "KFB600.DAT");
    // Target 6 is not among the devices the finder reports, so there is no identity to look up.
    EXPECT_FALSE(LookupScannerFileForDevice(file, 6, finder));

    // A finder that answers nonsense counts never reads past the six records.
    for (int answer : { -3, 0, 99 }) {
        // No record is written here, only the count is wrong, so the check is on the number of
        // results and not on their names.
        auto wild = [answer](scannerinfo* list) { return FakeFinder(list, {}, answer); };
        EXPECT_LE(IdentifyScsiScanners(wild).size(), 6u) << answer;
    }
}

TEST_F(DataFolderTest, NoDescriptionFilesNameEveryScannerUnknown)
{
    // This test writes no files, so there is nothing to match, yet the device found must still be
    // listed.
    auto finder = [](scannerinfo* list) { return FakeFinder(list, { { 2, "KALDO   FB600 SCANNER   " } }, 1); };
    auto found = IdentifyScsiScanners(finder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, kUnknownScannerText);
}

TEST_F(DataFolderTest, ATwainSourceFindsItsFilesByTheNameTheListGivesIt)
{
    // The builder keeps the source's product name as the identity; the
    // copier's list names the source by a file name made of it.
    StoreBuilderTree("TIN", "Jet");
    // Holds a slash, a colon and a pair of dots, the three things ProductNameAsFileName replaces;
    // the listed name becomes "Epson XP-440_XP-442_ usb__1".
    const std::string product = "Epson XP-440/XP-442: usb..1";
    ScannerDescription description { "Epson XP-440", product, { { 300, 300 } }, 8.5, 11.7, true };
    WriteText(Scanners() / "Epson XP.dat", WriteScannerFile(description));
    const std::vector<std::string> modes = { "Normal", "Foto" };
    WriteText(Profiles() / "TIN" / "Epson XP.mod", WriteModeNames(modes));
    std::vector<std::uint8_t> records(2 * kProfileRecordSize, 0x21);
    // Mode 0 keeps 0x21 and mode 1 gets 0x22, so the check on mode 1 below also shows that the
    // right record was read.
    std::fill(records.begin() + kProfileRecordSize, records.end(), 0x22);
    WriteBytes(Profiles() / "TIN" / "Epson XP.dat", records);

    const std::string listed = ProductNameAsFileName(product);
    // If the two names were equal, the loop would test the same name twice and prove nothing about
    // the listed one.
    ASSERT_NE(listed, product);
    for (const std::string& scanner : { product, listed }) {
        PrinterCaps caps;
        ASSERT_TRUE(ReadPrinterCaps("TIN", caps));
        ASSERT_TRUE(ReadModeNames(caps, scanner)) << scanner;
        EXPECT_EQ(caps.mediaNames[1], "Foto") << scanner;
        std::array<std::uint8_t, kProfileRecordSize> profile {};
        ASSERT_TRUE(ReadProfile("TIN", scanner, 1, profile)) << scanner;
        EXPECT_EQ(profile[0], 0x22) << scanner;
        // No Epson XP.dm is written in this test: the path is made from the name of the
        // description file, whether or not the settings exist.
        EXPECT_EQ(BuildDevModePath("Jet", scanner), Profiles() / "TIN" / "Epson XP.dm") << scanner;
    }
}

TEST_F(DataFolderTest, EachFailureSaysWhichFileAndWhatWasWrong)
{
    // Each case damages the builder's tree one way; the answers must tell
    // the cases apart for whoever reads the log.
    const std::filesystem::path printer = Profiles() / "TIN";
    std::vector<std::uint8_t> record;
    std::array<std::uint8_t, kProfileRecordSize> profile {};
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::function<platform::Outcome()> read;
        std::vector<std::string> said;
    };
    // Each reason must hold all the words listed with its case. The numbers follow from the
    // builder's tree: four settings records of 160 bytes end at byte 640, so record 5, due at byte
    // 800, finds 0 bytes. The profile file is cut 1221 bytes after the start of record 3, so that
    // many of its 2443 bytes are left.
    const Case cases[] = {
        { "missing caps.dat",
          [&] { std::filesystem::remove(printer / "caps.dat"); },
          [&] {
              PrinterCaps caps;
              return ReadPrinterCaps("TIN", caps);
          },
          { "caps.dat", "No such file" } },
        { "caps.dat short of lines",
          [&] { WriteText(printer / "caps.dat", "*V2.0*\nJet\n1\n"); },
          [&] {
              PrinterCaps caps;
              return ReadPrinterCaps("TIN", caps);
          },
          { "caps.dat", "not a printer capability file" } },
        { "settings record index 9",
          [] {},
          [&] { return ReadPrinterSettings("TIN", 9, record, "kfb600.dm"); },
          { "record 9 is outside 0 to 8" } },
        { "settings record past the end",
          [] {},
          [&] { return ReadPrinterSettings("TIN", 5, record, "kfb600.dm"); },
          { "settings record 5", "kfb600.dm", "short read, 0 of 160 bytes from byte 800" } },
        { "settings header without a size",
          [&] { WriteBytes(printer / "kfb600.dm", std::vector<std::uint8_t>(160, 0)); },
          [&] { return ReadPrinterSettings("TIN", 0, record, "kfb600.dm"); },
          { "kfb600.dm", "no record size" } },
        { "settings file outside the folder",
          [] {},
          [&] { return ReadPrinterSettings("TIN", 0, record, "..\\kfb600.dm"); },
          { "leaves the printer folder" } },
        { "profile record cut short",
          [&] { std::filesystem::resize_file(printer / "kfb600.dat", 3 * kProfileRecordSize + 1221); },
          [&] { return ReadProfileRecord("kfb600", "TIN", 3, profile); },
          { "profile record 3", "kfb600.dat", "short read, 1221 of 2443 bytes" } },
        { "empty mode names",
          [&] { WriteText(printer / "kfb600.mod", ""); },
          [&] {
              PrinterCaps caps;
              // Filled in by hand instead of being read: version 2 sends ReadModeNames to the mode
              // file, and the driver name Jet leads it to the folder TIN.
              caps.formatVersion = 2;
              caps.name = "Jet";
              return ReadModeNames(caps, "kfb600.dat");
          },
          { "kfb600.mod", "names no mode" } },
        { "damaged scanner description",
          [&] { WriteText(Scanners() / "kfb600.dat", "Kaldo\n"); },
          [&] {
              ScannerCapsRecord scanner;
              return ReadScannerFile("kfb600.dat", scanner);
          },
          { "kfb600.dat", "not a scanner description" } },
    };
    for (const Case& c : cases) {
        // Each case starts from a whole tree, as the damage of the one before would otherwise
        // decide its answer.
        std::filesystem::remove_all(folder_.Path() / "Data");
        StoreBuilderTree("TIN", "Jet");
        c.damage();
        const platform::Outcome answer = c.read();
        ASSERT_FALSE(answer) << c.what;
        for (const std::string& words : c.said)
            EXPECT_NE(answer.Reason().find(words), std::string::npos) << c.what << ": " << answer.Reason();
    }
}

TEST_F(DataFolderTest, DamagedFilesAnswerNotFound)
{
    // The fixed seed gives the same bytes in each run, so a failing round can be repeated.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths reach just past 2443, so now and then a whole profile record fits, and a length of 0
    // gives an empty file.
    std::uniform_int_distribution<int> length(0, 2500);
    std::array<std::uint8_t, 2443> profile {};
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> garbage(static_cast<std::size_t>(length(random)));
        // Every third round draws only from digits, line breaks and the minus sign, 13 characters
        // in all, which gets further into the number lines than random bytes would.
        for (auto& b : garbage)
            b = static_cast<std::uint8_t>(round % 3 == 0 ? "0123456789\r\n-"[byte(random) % 13] : byte(random));
        WriteBytes(Profiles() / "G" / "caps.dat", garbage);
        WriteBytes(Profiles() / "G" / "settings.dat", garbage);
        WriteBytes(Profiles() / "G" / "g.dat", garbage);
        WriteBytes(Profiles() / "G" / "g.mod", garbage);
        WriteBytes(Scanners() / "g.dat", garbage);
        PrinterCaps caps;
        // Random text may happen to parse, so success is allowed; what must hold then is that the
        // counts stay in range and the default points at an existing name.
        if (ReadPrinterCaps("G", caps)) {
            EXPECT_GE(caps.GetMediaCount(), 0);
            EXPECT_LE(caps.GetMediaCount(), 8);
            EXPECT_TRUE(caps.GetMediaCount() == 0 || caps.GetDefaultMedia() < caps.GetMediaCount());
            // Forces the way through the mode file, which a version-1 result would not take, so
            // that g.mod is read as well.
            caps.formatVersion = 2;
            (void)ReadModeNames(caps, "g");
            EXPECT_LE(caps.GetMediaCount(), 8);
        }
        std::vector<std::uint8_t> record;
        for (int index = 0; index <= 8; ++index) {
            if (ReadPrinterSettings("G", index, record)) {
                // A record that is accepted must at least hold its own size fields, whatever the
                // random header says.
                EXPECT_GE(record.size(), kSettingsMinimumSize);
            }
        }
        (void)ReadProfile("G", "g", 0, profile);
        ScannerCapsRecord scanner;
        (void)ReadScannerFile("g.dat", scanner);
        std::string file;
        // The answer is not checked, as random text may or may not yield an identity; the call
        // only has to return.
        LookupScannerFileById("", file);
    }
}

}
