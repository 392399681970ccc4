/*
 * Stores modes through the database into a folder tree on disk, then checks the bytes, names and
 * nodes that come out of it. Each stored mode adds one entry to three files that run in parallel,
 * names in .mod, measured profiles in .dat and printer settings in .dm, so entry i must mean the
 * same mode in all three. Tests store with the fixture's Store or with CreateMode, reach stored
 * nodes through NewPrinter and FindChild, and delete through those nodes. Refusals are checked by
 * comparing a Snapshot from before with one from after. Loaded nodes are kept in store_, so a test
 * that changes files behind it empties store_ before looking again.
 */
#include "StoreFixture.h"

#include "StoreError.h"

#include "imaging/DataFolderReaders.h"
#include "imaging/LutTransform.h"
#include "imaging/DataTreeProfileReader.h"
#include "imaging/ProfileTransform.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using ::testing::ElementsAre;

// Both overloads turn a record into a byte string, so that it compares directly with FileText and
// two records can be joined with + in file order.
std::string Bytes(const Profile::Record& record) { return std::string(record.begin(), record.end()); }

std::string Bytes(const platform::DevModeRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.Bytes().data()), record.Size());
}

using ModeStore = StoreFixture;

TEST_F(ModeStore, FirstModeWritesEveryFileOfThePair)
{
    auto mode = NewMode("Papel normal", 1);
    // The arguments after the printer are the scanner's listed name and its source name. The two
    // are kept apart: the listed name finds the node again with FindChild, while the source name
    // gives the files their base name.
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", mode));

    // The folder is named after the listed printer, caps.dat keeps the driver.
    const auto folder = Root() / "Oficin";
    EXPECT_EQ(FileText(folder / "caps.dat"), datatree::WriteCapsFile("Tinta Jet 9 PS"));
    // The base name is the first six characters of "Plano 600", which ends in a space: "Plano "
    // plus ".mod". Every path to these files needs that space before the dot.
    EXPECT_EQ(FileText(folder / "Plano .mod"), "Papel normal\r\n");
    EXPECT_EQ(FileText(folder / "Plano .dat"), Bytes(*mode->chart.GetRecord()));
    EXPECT_EQ(FileText(folder / "Plano .dm"), Bytes(*mode->GetDevMode()));
    // The description comes from the open scanner handle.
    EXPECT_EQ(FileText(Scanners() / "Plano .dat"),
              "TWAIN: Plano 600\r\nPlano 600\r\n1\r\n120 120\r\n1\r\n1\r\n8.5\r\n11.7\r\n\r\nPlano 600\r\n");
    EXPECT_EQ(mode->GetPath().Path(), folder / "Plano .mod");
}

TEST_F(ModeStore, SecondModeAppendsAndLeavesCapsAsItWas)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Normal", 1)));
    const std::string caps = FileText(Root() / "Oficin" / "caps.dat");
    const std::string description = FileText(Scanners() / "Plano .dat");

    // The printer page finds the stored printer again by its driver, the
    // scanner page its scanner by name.
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Brillo", 2)));

    // One profile record is 2443 bytes, a 256-byte curve and 9 x 9 x 9 grid nodes of 3 bytes (256
    // + 2187), so two modes make 4886. A rewritten file would hold 2443.
    EXPECT_EQ(std::filesystem::file_size(Root() / "Oficin" / "Plano .dat"), 4886u);
    EXPECT_EQ(FileText(Root() / "Oficin" / "caps.dat"), caps);
    EXPECT_EQ(FileText(Root() / "Oficin" / "Plano .mod"), "Normal\r\nBrillo\r\n");
    EXPECT_EQ(FileText(Scanners() / "Plano .dat"), description);
    // A default-constructed directory_iterator is the end iterator, so this counts entries. One
    // folder and one description mean that the second mode made no duplicate of either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scanners()), {}), 1);
}

TEST_F(ModeStore, NewScannerNodesOfOneScannerShareItsDescription)
{
    // Two modes in one run, each with a fresh scanner node of the same source,
    // for a printer that had no folder before.
    auto printer = NewPrinter(office_);
    ASSERT_TRUE(
        database_.CreateMode(printer, NewScanner(printer, "TWAIN: Plano 600", "Plano 600"), NewMode("A", 1), *handle_));
    // This node is built by hand and has nothing in common with the first one but its names, so
    // the database has to recognise the scanner by what the node says and not by which object it
    // is.
    auto scanner = std::make_shared<CScannerNode>("TWAIN: Plano 600");
    scanner->SetSourceName("Plano 600");
    ASSERT_TRUE(database_.CreateMode(NewPrinter(office_), scanner, NewMode("B", 2), *handle_));

    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scanners()), {}), 1);
    EXPECT_EQ(FileText(Root() / "Oficin" / "Plano .mod"), "A\r\nB\r\n");
}

TEST_F(ModeStore, EveryStoredModeIsWhatTheCopierReads)
{
    std::vector<std::shared_ptr<CModeNode>> modes;
    for (int i = 0; i < 3; ++i) {
        modes.push_back(NewMode("Modo " + std::to_string(i), i + 3));
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", modes.back()));
    }
    // The copier finds the folder by the printer's driver and the pair by the
    // scanner's source, as its printer device and scanner list name them.
    const auto folder = FindPrinterFolder(office_.GetDriver());
    // Stops the test if no folder is found, because the optional is dereferenced in the calls
    // below.
    ASSERT_EQ(folder, std::optional<std::string>("Oficin"));
    PrinterCaps caps;
    ASSERT_TRUE(ReadPrinterCaps(*folder, caps));
    // Fills in the names and the count that the loop below indexes, so it has to come after
    // ReadPrinterCaps and before any use of mediaNames.
    ASSERT_TRUE(ReadModeNames(caps, "Plano 600"));
    ASSERT_EQ(caps.mediaCount, 3);
    std::string base;
    ASSERT_TRUE(LookupScannerFileById("Plano 600", base));

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(caps.mediaNames[static_cast<std::size_t>(i)], modes[static_cast<std::size_t>(i)]->GetName());
        std::vector<std::uint8_t> settings;
        ASSERT_TRUE(
            ReadPrinterSettings(*folder, i, settings, BuildDevModePath(office_.GetDriver(), "Plano 600").string()));
        EXPECT_EQ(std::string(settings.begin(), settings.end()),
                  Bytes(*modes[static_cast<std::size_t>(i)]->GetDevMode()));

        // The copier's colour chain over the stored record is the one over
        // the grid the mode measured.
        const Profile::Record record = *modes[static_cast<std::size_t>(i)]->chart.GetRecord();
        // Skips the 256 curve bytes and widens each remaining byte to 16 bits by value, giving the
        // 2187 nodes of a grid with 9 steps per axis.
        std::vector<std::int16_t> nodes(record.begin() + 256, record.end());
        std::span<const std::uint8_t, 256> curve(record.data(), 256);
        CurveLutTransform measured(9, nodes, curve);
        ProfileTransform expected(&measured, ChainAdjustments {});
        ProfileTransform stored(*folder, "Plano ", i, ChainAdjustments {}, ReadDataTreeProfile);
        ASSERT_NE(stored.GetStatus(), -1);
        ProfileTransform withoutProfile(ChainAdjustments {});
        std::vector<std::uint8_t> a(3 * 64);
        // Since 37 is odd, p * 37 modulo 256 does not repeat within 256 steps: the 192 test bytes
        // are all different and spread over the range (0, 37, 74, ..., and 3 at p = 7).
        for (std::size_t p = 0; p < a.size(); ++p) a[p] = static_cast<std::uint8_t>(p * 37);
        std::vector<std::uint8_t> b = a, c = a;
        expected.Apply(a.data(), static_cast<int>(a.size()), 1);
        stored.Apply(b.data(), static_cast<int>(b.size()), 1);
        // Control run without a profile. If the stored profile had no effect, a and b could be
        // equal for the wrong reason; b differing from c rules that out.
        withoutProfile.Apply(c.data(), static_cast<int>(c.size()), 1);
        EXPECT_EQ(a, b);
        EXPECT_NE(b, c);
    }
}

TEST_F(ModeStore, DeletingTheMiddleOfThreeKeepsTheOthersInOrder)
{
    std::vector<std::shared_ptr<CModeNode>> modes;
    for (int i = 0; i < 3; ++i) {
        modes.push_back(NewMode("M" + std::to_string(i), i + 1));
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", modes.back()));
    }
    // Works on the nodes reached from the stored printer and not on those in modes, which serve
    // only as the source of the expected bytes.
    auto scanner = NewPrinter(office_)->FindChild("TWAIN: Plano 600");
    ASSERT_TRUE(scanner);
    auto middle = scanner->FindChild("M1");
    ASSERT_TRUE(middle);
    EXPECT_EQ(scanner->RemoveChild(middle.get()), 1);

    const auto folder = Root() / "Oficin";
    EXPECT_EQ(FileText(folder / "Plano .mod"), "M0\r\nM2\r\n");
    // Checking the joined records of modes 0 and 2 proves that exactly the middle 2443 bytes were
    // cut out, with nothing shifted or padded.
    EXPECT_EQ(FileText(folder / "Plano .dat"),
              Bytes(*modes[0]->chart.GetRecord()) + Bytes(*modes[2]->chart.GetRecord()));
    EXPECT_EQ(FileText(folder / "Plano .dm"), Bytes(*modes[0]->GetDevMode()) + Bytes(*modes[2]->GetDevMode()));
    // The deletion must leave no .new or .ndm file beside the pair.
    EXPECT_FALSE(std::filesystem::exists(folder / "Plano .new"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Plano .ndm"));
    // The node in memory must agree with the files: M2 moves from index 2 to index 1, and that
    // index is what picks its record and settings.
    CNodeList left;
    scanner->GetChildren(left);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1]->GetName(), "M2");
}

TEST_F(ModeStore, DeletingTheOnlyModeRemovesThePairButNotTheDescription)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Solo", 1)));
    auto scanner = NewPrinter(office_)->FindChild("TWAIN: Plano 600");
    ASSERT_TRUE(scanner);
    // Deletes through the scanner node itself, where the damaged-pair tests go through the
    // printer's RemoveChild.
    scanner->Delete();
    for (const char* file : { "Plano .mod", "Plano .dat", "Plano .dm" })
        EXPECT_FALSE(std::filesystem::exists(Root() / "Oficin" / file)) << file;
    // The description lies outside the printer's folder and is shared by every printer that has
    // modes for this scanner, so deleting one printer's pair must not take it along.
    EXPECT_TRUE(std::filesystem::exists(Scanners() / "Plano .dat"));
}

TEST_F(ModeStore, DeletingANameNotInTheFileChangesNothing)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
    const auto before = Snapshot();
    CModeNode stranger("Tres");
    // Points a node that was never stored at a real name file, so that only its name fails to
    // match. Deleting must then neither fall back to another entry nor rewrite the files.
    stranger.Open((Root() / "Oficin" / "Plano .mod").string());
    stranger.Delete();
    EXPECT_EQ(Snapshot(), before);
}

// A pair whose files disagree can be deleted at each level, and refuses new
// modes with a message that says deleting it mends it.
struct Damage {
    // More than a label: the test names are made from it, and DeletingAModeWorksOnWhatIsThere
    // compares it with "no names". Changing that text means changing the test too.
    const char* what;
    // Receives the path of the pair without its extension; each damage appends the extension of
    // the one file it spoils.
    std::function<void(const std::filesystem::path& stem)> damage;
};

// Each entry assumes a healthy pair of two modes. Cutting .dat to 2443 bytes leaves one whole
// record for two names, and 2543 leaves a whole record and 100 bytes of the next. The ofstream
// entries truncate the file before writing, so the old contents are gone.
const Damage kDamages[] = {
    { "a profile record short", [](const auto& stem) { std::filesystem::resize_file(stem.string() + ".dat", 2443); } },
    { "a profile record cut",
      [](const auto& stem) { std::filesystem::resize_file(stem.string() + ".dat", 2443 + 100); } },
    { "a name missing",
      [](const auto& stem) { std::ofstream(stem.string() + ".mod", std::ios::binary) << "Uno\r\n"; } },
    { "no names", [](const auto& stem) { std::filesystem::remove(stem.string() + ".mod"); } },
    { "settings unreadable",
      [](const auto& stem) { std::ofstream(stem.string() + ".dm", std::ios::binary) << "roto"; } },
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

class DamagedPair : public StoreFixture, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override
    {
        // The pair is stored whole first and damaged last, since a damaged pair would refuse the
        // second mode.
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
        GetParam().damage(Stem());
    }
    std::filesystem::path Stem() const { return Root() / "Oficin" / "Plano "; }
    bool PairFileLeft() const
    {
        // Also looks for .new, .ndm and .nmd, so a deletion that clears the pair but leaves one of
        // those behind counts as unfinished.
        for (const char* extension : { ".mod", ".dat", ".dm", ".new", ".ndm", ".nmd" })
            if (std::filesystem::exists(Stem().string() + extension)) return true;
        return false;
    }
    std::shared_ptr<CProfileNode> Scanner()
    {
        // Drops all loaded nodes, so the lookup below shows what the files say now and not what
        // memory remembers. The result is null once the scanner has no pair left.
        store_ = ProfileStore {};
        return NewPrinter(office_)->FindChild("TWAIN: Plano 600");
    }
};

TEST_P(DamagedPair, NewModesAreRefusedWithTheWayOut)
{
    const auto before = Snapshot();
    auto printer = NewPrinter(office_);
    auto scanner = NewScanner(printer, "TWAIN: Plano 600", "Plano 600");
    auto mode = NewMode("Tres", 3);
    // The check made ahead and the creation itself have to refuse alike, so both results go
    // through the same expectations. The list is built in full before the first pass, so both
    // calls have run by then.
    for (const StoreResult& result :
         { database_.CheckNewMode(printer, scanner, mode), database_.CreateMode(printer, scanner, mode, *handle_) }) {
        EXPECT_FALSE(result);
        // rfind with position 0 can match only at the start, so this means "begins with". The text
        // after it is left free.
        EXPECT_EQ(
            result.Reason().rfind("Los archivos de los modos de este escáner con esta impresora están dañados", 0), 0u)
            << result.Reason();
        EXPECT_NE(result.Reason().find("borre este escáner de esta impresora"), std::string::npos);
        EXPECT_EQ(result.Reason().find(Root().string()), std::string::npos) << "the path belongs in the details";
        EXPECT_NE(result.Details().find("Plano "), std::string::npos) << result.Details();
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(DamagedPair, DeletingAModeWorksOnWhatIsThere)
{
    auto scanner = Scanner();
    ASSERT_TRUE(scanner);
    CNodeList modes;
    scanner->GetChildren(modes);
    if (modes.empty()) {
        // Without its names the pair lists no mode: the scanner level deletes it.
        EXPECT_STREQ(GetParam().what, "no names");
        return;
    }
    // modes holds shared pointers, so the removed node stays alive and its name can still be read
    // further down.
    EXPECT_NO_THROW(scanner->RemoveChild(modes.front().get()));
    const auto after = Scanner();
    CNodeList left;
    // With "a name missing" only "Uno" is listed. Removing it may leave no scanner at all, so left
    // stays empty and its size of 0 still equals 1 - 1.
    if (after) after->GetChildren(left);
    EXPECT_EQ(left.size(), modes.size() - 1);
    for (const auto& mode : left) EXPECT_NE(mode->GetName(), modes.front()->GetName());
}

TEST_P(DamagedPair, DeletingTheScannerRemovesThePairAndMendsIt)
{
    auto printer = NewPrinter(office_);
    auto scanner = printer->FindChild("TWAIN: Plano 600");
    ASSERT_TRUE(scanner);
    EXPECT_NO_THROW(printer->RemoveChild(scanner.get()));
    EXPECT_FALSE(PairFileLeft());
    EXPECT_FALSE(Scanner());
    EXPECT_TRUE(std::filesystem::exists(Scanners() / "Plano .dat"));
    // Mended: the scanner takes new modes again.
    EXPECT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 4)));
}

TEST_P(DamagedPair, DeletingThePrinterRemovesItsFolder)
{
    auto printer = NewPrinter(office_);
    // An empty path would mean that the printer was not recognised as a stored one, and the test
    // would no longer be about deleting its folder.
    ASSERT_FALSE(printer->GetPath().empty());
    EXPECT_NO_THROW(database_.RemovePrinter(printer.get()));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Oficin"));
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique:
// "a name missing" becomes "a_name_missing".
INSTANTIATE_TEST_SUITE_P(Damages, DamagedPair, ::testing::ValuesIn(kDamages), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

TEST_F(ModeStore, ModesTheCopierCouldNotShowAreRefused)
{
    // Gives the later cases something to collide with: a mode already named "Normal" and a
    // settings record of the usual size.
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Normal", 1)));
    const auto before = Snapshot();
    struct Case {
        const char* what;
        std::shared_ptr<CModeNode> mode;
    };
    auto noSettings = NewMode("Sin ajustes", 2);
    noSettings->SetDevMode(std::nullopt);
    auto noProfile = std::make_shared<CModeNode>("Sin perfil");
    // Borrows a valid settings record from another mode, so the missing profile is the only reason
    // left to refuse this one.
    noProfile->SetDevMode(*NewMode("x", 1)->GetDevMode());
    const Case cases[] = {
        { "too long", NewMode(std::string(40, 'x'), 2) },
        { "line break", NewMode("dos\r\nlineas", 2) },
        { "empty", NewMode("", 2) },
        { "same name", NewMode("Normal", 2) },
        { "no settings record", noSettings },
        { "no profile", noProfile },
        { "settings of another size", NewMode("Otro driver", 2, 32) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StoreResult result = Store(office_, "TWAIN: Plano 600", "Plano 600", c.mode);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.Reason().empty());
        // Compared after every case, since they all run on the same tree: a refused mode that left
        // bytes behind would otherwise upset the cases after it.
        EXPECT_EQ(Snapshot(), before);
    }
    // 39 bytes are kept whole by the copier.
    EXPECT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode(std::string(39, 'y'), 3)));
}

TEST_F(ModeStore, ANinthModeOfAPairIsRefused)
{
    // Modes "0" to "7" fill the pair to its limit of eight. The next one has a new name, so only
    // the count can be the reason for refusing it.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode(std::to_string(i), i)));
    const auto before = Snapshot();
    EXPECT_FALSE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("8", 8)));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ModeStore, NamesStayInsideTheTree)
{
    struct Case {
        PrinterInfo printer;
        std::string source;
        std::string folder;
        std::string base;
    };
    // Order matters, because the cases share one tree. "../../etc" is cut to "../../" and each
    // character becomes an underscore; "/etc/passwd" becomes "_etc_p". "caps" gets an underscore,
    // since a pair of that name would put its .dat where caps.dat is. "CAPS" then becomes "CAPS_",
    // which clashes with the earlier "caps_" and is told apart by " 0". "Ñandú " is six characters
    // but eight bytes.
    const Case cases[] = {
        { { "../../etc", "drv1", "p" }, "/etc/passwd", "______", "_etc_p" },
        { { "..", "drv2", "p" }, "..", "__", "__" },
        { { "caps", "drv3", "p" }, "caps", "caps_", "caps_" },
        // Taken names are found without regard to case.
        { { "a\\b:c", "drv4", "p" }, "CAPS", "a_b_c", "CAPS_ 0" },
        // Six characters of a long UTF-8 name, never half of one.
        { { "Ñandú Ürün Çiçek", "drv5", "p" }, "Ñandú Ürün", "Ñandú ", "Ñandú " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer.name);
        ASSERT_TRUE(Store(c.printer, "S: " + c.source, c.source, NewMode("m", 1)));
        const auto folder = Root() / c.folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::exists(folder / (c.base + ".mod")));
        // Looks up by driver, which is why each case has a driver text of its own.
        EXPECT_EQ(FindPrinterFolder(c.printer.GetDriver()), std::optional<std::string>(c.folder));
    }
    // Nothing was written outside the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        EXPECT_EQ(entry.path().filename(), "data");
}

TEST_F(ModeStore, APrinterFolderOutsideTheTreeIsNotRemoved)
{
    TempFolder elsewhere;
    // A well-formed caps.dat makes this look like a printer's folder, so its place outside the
    // tree is what is left to stop the deletion.
    std::ofstream(elsewhere / "caps.dat") << datatree::WriteCapsFile("x");
    std::ofstream(elsewhere / "keep.txt") << "mine";
    CPrinterNode stranger;
    stranger.Open(elsewhere.Path().string());
    // Deletion through a node reports refusal by throwing, unlike storing, which returns a
    // StoreResult. The two files checked next show that nothing was removed before the throw.
    EXPECT_THROW(stranger.Delete(), StoreError);
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "caps.dat"));
}

TEST_F(ModeStore, RemovingAPrinterRemovesItsFolderOnly)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    // A second printer with the same scanner: its pair and the shared description must both
    // survive the removal of the first printer.
    ASSERT_TRUE(Store({ "Otra", "Otro driver", "p" }, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
    auto printer = database_.FindPrinter(office_);
    ASSERT_TRUE(printer);
    database_.RemovePrinter(printer.get());
    EXPECT_FALSE(std::filesystem::exists(Root() / "Oficin"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "Otra" / "Plano .mod"));
    EXPECT_TRUE(std::filesystem::exists(Scanners() / "Plano .dat"));
    // The printer must be gone from the loaded list too, not just from the disk.
    EXPECT_FALSE(database_.FindPrinter(office_));
}

TEST_F(ModeStore, LoadedTreeNamesPrintersScannersAndModes)
{
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
    ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
    // A folder without a version-2 caps.dat is not a stored printer.
    std::filesystem::create_directories(Root() / "Vieja");
    std::ofstream(Root() / "Vieja" / "caps.dat") << "Vieja\r\n";
    const CNodeList& printers = database_.GetPrinters();
    ASSERT_EQ(printers.size(), 1u);
    // A loaded printer carries the driver text, because that is what caps.dat keeps; the listed
    // name survives only as the shortened folder name.
    EXPECT_EQ(printers[0]->GetName(), "Tinta Jet 9 PS");
    CNodeList scanners;
    printers[0]->GetChildren(scanners);
    ASSERT_EQ(scanners.size(), 1u);
    EXPECT_EQ(scanners[0]->GetName(), "TWAIN: Plano 600");
    // The cast is unchecked and relies on a printer's children being scanner nodes.
    EXPECT_TRUE(std::static_pointer_cast<CScannerNode>(scanners[0])->IsTwain());
    CNodeList modes;
    scanners[0]->GetChildren(modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0]->GetName(), "Uno");
    EXPECT_EQ(modes[1]->GetName(), "Dos");
}

// The built-in PDF printer through the real spooler: listed, its settings
// record had, and a mode of it stored where the copier's printer finds it.
TEST_F(ModeStore, ModeOfTheBuiltInPdfPrinter)
{
    std::vector<PrinterInfo> printers;
    EnumeratePrinters(printers);
    const auto pdf = std::find_if(printers.begin(), printers.end(),
                                  [](const PrinterInfo& p) { return p.name == platform::kPdfPrinterName; });
    // Has to stop the test here, because pdf is dereferenced right after.
    ASSERT_NE(pdf, printers.end());
    auto settings = GetPrinterDevMode(pdf->name, pdf->GetDriver(), pdf->GetPort());
    ASSERT_TRUE(settings);
    auto mode = NewMode("PDF", 4);
    // Replaces the settings that NewMode made with the real record from the spooler; the profile
    // stays the made-up one.
    mode->SetDevMode(*settings);
    ASSERT_TRUE(Store(*pdf, "TWAIN: Plano 600", "Plano 600", mode));

    const auto folder = FindPrinterFolder(std::string(platform::kPdfPrinterDriver));
    ASSERT_TRUE(folder);
    std::vector<std::uint8_t> record;
    ASSERT_TRUE(
        ReadPrinterSettings(*folder, 0, record, BuildDevModePath(platform::kPdfPrinterDriver, "Plano 600").string()));
    EXPECT_EQ(std::string(record.begin(), record.end()), Bytes(*settings));
    // Equal bytes alone would not show that the record is usable, so it is also parsed again from
    // what was read.
    EXPECT_TRUE(platform::DevModeRecord::FromBytes(std::as_bytes(std::span(record))));
}

}

// A tree whose files have other letter cases than the store writes (an
// installation's "SAMPLE.DAT", a tree copied from Windows): the builder finds
// them as the copier does, lists the pair by its scanner's name, and extends
// and shrinks the files that are there instead of writing others beside them.
TEST_F(ModeStore, FilesOfAnyCaseAreFoundAndKept)
{
    struct Renaming {
        const char* what;
        std::vector<std::pair<std::string, std::string>> moves; // below data/
    };
    const Renaming cases[] = {
        { "the description in capitals", { { "Scanners/Plano .dat", "Scanners/PLANO .DAT" } } },
        { "every file in capitals",
          { { "Scanners/Plano .dat", "Scanners/PLANO .DAT" },
            { "profiles/Oficin/Plano .dat", "profiles/Oficin/PLANO .DAT" },
            { "profiles/Oficin/Plano .dm", "profiles/Oficin/PLANO .DM" },
            { "profiles/Oficin/Plano .mod", "profiles/Oficin/PLANO .MOD" },
            { "profiles/Oficin/caps.dat", "profiles/Oficin/CAPS.DAT" } } },
    };
    for (const Renaming& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a data folder, or the renamed files of the case before would
        // still be there.
        std::filesystem::remove_all(folder_.Path() / "data");
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Uno", 1)));
        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Dos", 2)));
        const auto data = folder_.Path() / "data";
        for (const auto& [from, to] : c.moves) std::filesystem::rename(data / from, data / to);
        // Keeps names only: the contents are meant to change below, while the set of files must
        // not.
        std::set<std::string> files;
        for (const auto& [name, bytes] : Snapshot()) files.insert(name);

        // The nodes loaded while storing know the old file names. Clearing them makes GetPrinters
        // read the renamed tree.
        store_.printers.clear();
        const CNodeList& printers = database_.GetPrinters();
        ASSERT_EQ(printers.size(), 1u);
        CNodeList scanners;
        printers[0]->GetChildren(scanners);
        ASSERT_EQ(scanners.size(), 1u);
        EXPECT_EQ(scanners[0]->GetName(), "TWAIN: Plano 600");
        CNodeList modes;
        scanners[0]->GetChildren(modes);
        ASSERT_EQ(modes.size(), 2u);

        ASSERT_TRUE(Store(office_, "TWAIN: Plano 600", "Plano 600", NewMode("Tres", 3)));
        auto scanner = NewPrinter(office_)->FindChild("TWAIN: Plano 600");
        ASSERT_NE(scanner, nullptr);
        // Removes the first of three entries, so the two behind it have to move up in the files
        // under their renamed names.
        scanner->RemoveChild(scanner->FindChild("Uno").get());
        std::set<std::string> after;
        for (const auto& [name, bytes] : Snapshot()) after.insert(name);
        EXPECT_EQ(after, files) << "the same files, none beside them";
        // The number of moves tells the cases apart: one move renames only the description,
        // several rename the pair as well. A new case with several moves that leaves the pair
        // alone would need another test here.
        const std::string mod = c.moves.size() > 1 ? "profiles/Oficin/PLANO .MOD" : "profiles/Oficin/Plano .mod";
        EXPECT_EQ(FileText(data / mod), "Dos\r\nTres\r\n");
        const std::string dat = c.moves.size() > 1 ? "profiles/Oficin/PLANO .DAT" : "profiles/Oficin/Plano .dat";
        // Three modes stored and one removed leave two records.
        EXPECT_EQ(std::filesystem::file_size(data / dat), 2u * datatree::kProfileRecordSize);
    }
}
