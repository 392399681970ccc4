// Scans through the real source manager library over SANE's test and pnm
// backends and over the built-in sample page source.

#include "SaneTestConfiguration.h"
#include "ScannerKind.h"
#include "ScriptedSourceManager.h"

#include "scanner/ScannerDetector.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/TwainScanner.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Three bytes per pixel in the order red, green, blue, rows from the top without padding. Pixel
// (x, y) starts at (y * width + x) * 3: in a picture 37 wide, pixel (1, 2) starts at byte 225.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Binary mode keeps the pixel bytes as they are; the maximum of 255 means one byte per colour.
void WritePpm(const std::filesystem::path& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
}

// Answers nothing for another format, another depth or too few pixel bytes.
std::optional<Picture> ReadPpm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Header fields, skipping the comments scanimage writes.
    const auto field = [&in]() {
        std::string word;
        while (in >> word && word[0] == '#') std::getline(in, word);
        return word;
    };
    Picture picture;
    const std::string magic = field();
    const std::string width = field(), height = field(), maximum = field();
    // Comes before the numbers are converted: an empty file gives empty words, on which std::stoi
    // would throw.
    if (magic != "P6" || maximum != "255") return std::nullopt;
    picture.width = std::stoi(width);
    picture.height = std::stoi(height);
    // Exactly one blank separates the header from the pixels. Reading on with >> would swallow
    // pixel bytes that happen to look like blanks.
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    if (!in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size())))
        return std::nullopt;
    return picture;
}

// The same seed gives the same picture in every run, and noise shows a shifted row or swapped
// colours that an even picture would hide.
Picture RandomPicture(int width, int height, unsigned seed)
{
    Picture picture { width, height, {} };
    std::mt19937 random(seed);
    picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (auto& byte : picture.rgb) byte = static_cast<std::uint8_t>(random());
    return picture;
}

// Runs a whole scan and answers the image as red, green, blue bytes.
Picture ScanAll(TwainScanner& scanner, IntPair* resolution = nullptr)
{
    ScanStrip* strip = scanner.StartScan();
    // No strip means that there is no document; the caller gets a picture of 0 x 0.
    if (!strip) return {};
    Picture picture { strip->GetArea().Width(), strip->GetArea().Height(), {} };
    if (resolution) *resolution = strip->GetResolution();
    bool done = false;
    while (!done) {
        // The read that reports the end may bring lines too, so the strip is emptied before the
        // loop looks at done.
        done = scanner.ReadStrip();
        for (int row = 0; row < strip->LineCount(); ++row)
            for (int x = 0; x < picture.width; ++x) {
                const RgbPixel p = strip->RowPtr(row)[x];
                // The colours are taken by name, so the result does not depend on how the strip
                // stores a pixel.
                picture.rgb.insert(picture.rgb.end(), { p.Red(), p.Green(), p.Blue() });
            }
    }
    // The height counts the lines that came, not those the strip announced: 35280 bytes at a width
    // of 105 are 11760 pixels, so 112 lines. The max keeps an empty width from dividing by zero.
    picture.height = static_cast<int>(picture.rgb.size() / 3 / static_cast<std::size_t>(std::max(picture.width, 1)));
    return picture;
}

// The reason of a scan over a small area that must fail, not be cancelled;
// empty when it did neither.
std::string FailureOfScan(TwainScanner& scanner)
{
    scanner.Reset();
    scanner.SetResolution(IntPair(75, 75));
    // More than the test device's pipe holds: its reader waits in a write
    // when the failed read cancels it (cancelled elsewhere, the device can
    // hang in its reader's end, scanimage too).
    scanner.SetScanArea(ScanRect(0, 0, 4, 4));
    try {
        ScanAll(scanner);
        // Marks the test as failed but lets it go on; the empty answer then fails the caller's
        // comparison as well.
        ADD_FAILURE() << "the scan did not fail";
    } catch (const ScannerCancelException& cancel) {
        // The cancel has its own clause ahead of the general one, so that its text is never
        // answered as the reason of a failure.
        ADD_FAILURE() << "taken for a cancel: " << cancel.what();
    } catch (const ScannerException& error) {
        return error.what();
    }
    return {};
}

// std::to_chars writes a decimal point in every locale and the shortest text that reads back as
// the same number: 0.5 inch becomes 12.7. It sets no terminator, so the string ends at result.ptr.
std::string Millimetres(double inches)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, inches * 25.4);
    return std::string(text, result.ptr);
}

// The picture scanimage makes of the test device with `arguments`, its
// lines cut to `width` pixels when the device pads them (then the header's
// width is the pixels, the data keeps the padding).
std::optional<Picture> Scanimage(const QStringList& arguments, const std::filesystem::path& output, int paddedWidth = 0)
{
    const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    // SANE's test device now and then hangs in its reader thread, in
    // scanimage as in any program: a run that hangs is ended and made again.
    bool finished = false;
    // Only a run that hangs is repeated, at most four times with 20 seconds each; an error that
    // scanimage reports ends the function at once.
    for (int attempt = 0; attempt < 4 && !finished; ++attempt) {
        QProcess process;
        // Opening the file for a new attempt empties it, so nothing of a killed run is left in it.
        process.setStandardOutputFile(QString::fromStdString(output.string()));
        process.start(scanimage,
                      QStringList { QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"),
                                    QStringLiteral("Color"), QStringLiteral("--depth"), QStringLiteral("8"),
                                    QStringLiteral("--format=pnm") }
                          + arguments);
        finished = process.waitForFinished(20000);
        if (!finished) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        if (process.exitCode() != 0) {
            ADD_FAILURE() << "scanimage: " << process.readAllStandardError().toStdString();
            return std::nullopt;
        }
    }
    if (!finished) {
        ADD_FAILURE() << "scanimage hung in every attempt";
        return std::nullopt;
    }
    // ReadPpm expects lines as long as the header's width, so padded output needs its own reader
    // below.
    if (paddedWidth == 0) return ReadPpm(output);
    std::ifstream in(output, std::ios::binary);
    std::string magic, comment, width, height, maximum;
    std::getline(in, magic);
    // Here the header is taken to hold one comment line, right after the magic.
    std::getline(in, comment);
    in >> width >> height >> maximum;
    in.get();
    Picture picture { std::stoi(width), std::stoi(height), {} };
    // One line as the device sends it. With 112 padded and 105 real pixels, 336 bytes are read and
    // the first 315 kept.
    std::vector<char> line(static_cast<std::size_t>(paddedWidth) * 3);
    // Data that ends early ends the loop; height keeps the header's value and rgb is shorter.
    for (int y = 0; y < picture.height && in.read(line.data(), static_cast<std::streamsize>(line.size())); ++y)
        picture.rgb.insert(picture.rgb.end(), line.begin(), line.begin() + picture.width * 3);
    return picture;
}

// scanimage wants millimetres, and its -x and -y are the width and height of the area, not its
// right and bottom edges. ScanRect(0.5, 0.5, 2.0, 1.5) is 1.5 inches wide and 1 inch high.
QStringList AreaArguments(const ScanRect& area)
{
    return { QStringLiteral("-l"), QString::fromStdString(Millimetres(area.Left())),
             QStringLiteral("-t"), QString::fromStdString(Millimetres(area.Top())),
             QStringLiteral("-x"), QString::fromStdString(Millimetres(area.Width())),
             QStringLiteral("-y"), QString::fromStdString(Millimetres(area.Height())) };
}

// Tests that compare with scanimage skip themselves without it.
bool HasScanimage() { return !QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty(); }

// Gives each test its own folder and points the library to it through the environment. The image
// files are named here but not created; a test writes those it needs before it scans.
class TwainSaneTest : public ::testing::Test {
protected:
    TwainSaneTest()
        : config_("SANE_CONFIG_DIR", SaneTestConfiguration().Path().c_str()),
          windows_("COPIVA_WINDOWS_DIR", WindowsFolder().c_str()),
          page_("COPIVA_SAMPLE_PAGE", (folder_ / "page.ppm").c_str())
    {
    }

    // The environment wins over the folder fixed at build time; empty when neither is known, and
    // then SetUp skips the test.
    static std::string WindowsFolder()
    {
        if (const char* program = std::getenv("COPIVA_BUILD_PROGRAM_DIR")) return std::string(program) + "/windows";
#ifdef COPIVA_TEST_WINDOWS_DIR
        return COPIVA_TEST_WINDOWS_DIR;
#else
        return {};
#endif
    }

    void SetUp() override
    {
        EnsureCoreApplication();
        // Takes out a loader that another test may have left, so that the real library is loaded.
        TwainSession::SetSourceManagerLoader({});
        if (WindowsFolder().empty()) GTEST_SKIP() << "the build's Windows folder is not known";
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(WindowsFolder()) / "TWAIN_32.DLL"));
        const TempFolder& config = SaneTestConfiguration();
        // Written anew for every test, because the paths lead into that test's own folder. The
        // stream is a temporary and closes at the end of the statement, so the file is complete
        // before a session reads it. The two pnm entries differ only in their number.
        std::ofstream(config / "copiva-sources.conf") << "pnm:0 filename=" << (folder_ / "given.ppm").string() << "\n"
                                                      << "pnm:1 filename=" << (folder_ / "given.ppm").string() << "\n"
                                                      << "test:0 test-picture=Color pattern\n";
    }

    // Walks the manager's list in a session of its own, which its destructor closes on return, so
    // a scanner can be opened afterwards.
    std::vector<std::string> SourceNames()
    {
        std::vector<std::string> names;
        TwainSession session;
        session.LoadSourceManager();
        session.OpenSourceManager();
        TW_IDENTITY identity {};
        TW_UINT16 rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
        while (rc == TWRC_SUCCESS) {
            EXPECT_GE(identity.Id, 1u);
            names.emplace_back(identity.ProductName);
            // Cleared so that nothing of the previous source can pass for an answer about the
            // next.
            identity = {};
            rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
        }
        // Any other code means that the walk broke off, and a shortened list would otherwise look
        // complete.
        EXPECT_EQ(rc, TWRC_ENDOFLIST);
        return names;
    }

    // The first source whose name contains the part, or an empty string. An empty name asks a
    // session for its default source, so tests that need a certain scanner check for it first.
    std::string SourceNamed(std::string_view part)
    {
        for (const auto& name : SourceNames())
            if (name.find(part) != std::string::npos) return name;
        return {};
    }

    // Must stay ahead of page_, which is built from its path: members are initialised in the order
    // of their declaration. It is also destroyed after the variables that refer to it.
    TempFolder folder_;
    ScopedEnvironment config_;
    ScopedEnvironment windows_;
    ScopedEnvironment page_;
};

TEST_F(TwainSaneTest, SourcesHaveUniqueSafeNames)
{
    const auto names = SourceNames();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "Sample Page");
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_FALSE(names[i].empty());
        // The identity's name field has 34 bytes, one of them for the terminator.
        EXPECT_LE(names[i].size(), 33u);
        // The list also uses the name as scannerFile, so it must not contain anything that acts as
        // part of a path.
        EXPECT_EQ(names[i].find_first_of("/\\:"), std::string::npos);
        EXPECT_EQ(names[i].find(".."), std::string::npos);
        // A session finds its source by name alone; of two equal names the second could never be
        // chosen.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(names[i], names[j]);
    }
}

TEST_F(TwainSaneTest, ScannerListHoldsEverySource)
{
    ScannerDetector::ProcessTwainMap().clear();
    std::vector<DetectedScanner> list;
    ScannerDetector().AddTwainScanners(list);
    const auto names = SourceNames();
    // Stops here on different lengths, as the loop indexes both lists together.
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].twainProductName, names[i]);
        EXPECT_EQ(list[i].scannerFile, names[i]);
        // The ids count down from -1: the first source has -1, the third -3.
        EXPECT_EQ(list[i].id, -static_cast<int>(i + 1));
    }
}

TEST_F(TwainSaneTest, PnmSourceGivesTheGivenImageByteForByte)
{
    const Picture given = RandomPicture(37, 230, 7);
    WritePpm(folder_ / "given.ppm", given);
    const std::string name = SourceNamed("PNM");
    ASSERT_FALSE(name.empty());
    TwainScanner scanner(name, nullptr);
    scanner.Reset();
    scanner.SetResolution(IntPair(100, 100));
    // At 100 dpi 0.37 x 2.3 inches are exactly the 37 x 230 pixels of the file, so nothing is cut
    // or added.
    scanner.SetScanArea(ScanRect(0, 0, 0.37, 2.3));
    IntPair resolution;
    const Picture scanned = ScanAll(scanner, &resolution);
    EXPECT_EQ(resolution, IntPair(100, 100));
    EXPECT_EQ(scanned.width, given.width);
    EXPECT_EQ(scanned.height, given.height);
    // Compared as a truth value, so that a mismatch does not print thousands of bytes.
    EXPECT_TRUE(scanned.rgb == given.rgb);
}

TEST_F(TwainSaneTest, OneSourceOpenedTwiceScansInBothSessions)
{
    const Picture given = RandomPicture(20, 15, 3);
    WritePpm(folder_ / "given.ppm", given);
    const std::string name = SourceNamed("PNM");
    TwainScanner first(name, nullptr);
    // Both are open before either scans, so neither may hold the source for itself or disturb the
    // other when it scans.
    TwainScanner second(name, nullptr);
    first.SetResolution(IntPair(100, 100));
    second.SetResolution(IntPair(100, 100));
    EXPECT_TRUE(ScanAll(first).rgb == given.rgb);
    EXPECT_TRUE(ScanAll(second).rgb == given.rgb);
}

TEST_F(TwainSaneTest, TestBackendMatchesScanimage)
{
    if (!HasScanimage()) GTEST_SKIP() << "scanimage is not installed";
    const std::string name = SourceNamed("frontend-tester");
    ASSERT_FALSE(name.empty());
    struct Case {
        int resolution;
        ScanRect area;
    };
    // One area starts away from both edges, the other at the left edge, so a wrong offset or a mix
    // of the two directions shows.
    for (const Case& c : { Case { 75, ScanRect(0.5, 0.5, 2.0, 1.5) }, Case { 150, ScanRect(0.0, 0.25, 1.0, 1.0) } }) {
        SCOPED_TRACE(c.resolution);
        TwainScanner scanner(name, nullptr);
        scanner.Reset();
        scanner.SetResolution(IntPair(c.resolution, c.resolution));
        scanner.SetScanArea(c.area);
        const Picture scanned = ScanAll(scanner);

        // The same picture, resolution and area as the scanner got, the area turned into
        // millimetres.
        const auto expected = Scanimage(QStringList { QStringLiteral("--test-picture"), QStringLiteral("Color pattern"),
                                                      QStringLiteral("--resolution"), QString::number(c.resolution) }
                                            + AreaArguments(c.area),
                                        folder_ / "scanimage.ppm");
        ASSERT_TRUE(expected);
        EXPECT_EQ(scanned.width, expected->width);
        EXPECT_EQ(scanned.height, expected->height);
        EXPECT_TRUE(scanned.rgb == expected->rgb);
    }
}

TEST_F(TwainSaneTest, SamplePageSourceScansTheBundledPage)
{
    // 0.3 x 0.2 inch of page at its own 300 dpi.
    const Picture page = RandomPicture(90, 60, 11);
    WritePpm(folder_ / "page.ppm", page);
    // The empty name chooses the default source, which is the sample page.
    TwainScanner scanner("", nullptr);
    EXPECT_TRUE(scanner.IsDocumentLoaded());
    scanner.SetResolution(IntPair(300, 300));
    // 0.3 x 0.2 inches at 300 dpi are the 90 x 60 pixels of the page.
    scanner.SetScanArea(ScanRect(0, 0, 0.3, 0.2));
    EXPECT_TRUE(ScanAll(scanner).rgb == page.rgb);

    // At half the resolution every second pixel is taken.
    scanner.SetResolution(IntPair(150, 150));
    // Scans again without a Reset, so the area set above still holds and halves to 45 x 30 pixels.
    const Picture half = ScanAll(scanner);
    ASSERT_EQ(half.width, 45);
    ASSERT_EQ(half.height, 30);
    // Pixel (x, y) comes from (2x + 1, 2y + 1) of the page: (0, 0) from (1, 1) and (44, 29) from
    // (89, 59), the page's last pixel.
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(half.rgb[(static_cast<std::size_t>(y) * 45 + x) * 3 + c],
                          page.rgb[(static_cast<std::size_t>(2 * y + 1) * 90 + 2 * x + 1) * 3 + c]);

    const ScanRect bed = scanner.GetMaxScanArea();
    // The tolerance is there because sizes such as 11.7 have no exact binary form.
    EXPECT_NEAR(bed.Right(), 8.5, 1e-4);
    EXPECT_NEAR(bed.Bottom(), 11.7, 1e-4);
}

TEST_F(TwainSaneTest, SamplePageSourceWithoutItsPageHasNoDocument)
{
    // The environment names page.ppm, but this test does not write it. A missing page is no error:
    // the source opens, and StartScan answers null instead of throwing.
    TwainScanner scanner("Sample Page", nullptr);
    EXPECT_FALSE(scanner.IsDocumentLoaded());
    EXPECT_EQ(scanner.StartScan(), nullptr);
}

// A scanner chosen from an earlier list that is no longer there (unplugged,
// switched off) fails at once, with the text the user sees.
TEST_F(TwainSaneTest, ASourceGoneSinceTheListIsNotSelected)
{
    try {
        // The name resembles that of the test device, but only an exact match counts. The failure
        // comes from the constructor, before any scan.
        TwainScanner scanner("Noname frontend-tester (7)", nullptr);
        ADD_FAILURE() << "a source that is not listed opened";
    } catch (const ScannerException& error) {
        EXPECT_STREQ(error.what(), "can not select the scanner");
    }
}

// Ends with a line break, since it is joined with other configuration lines before and after it.
constexpr const char* kColourPattern = "test-picture \"Color pattern\"\n";

// A failure at a read reaches the caller in the scanner's own words, as
// SANE's sane_strstatus gives them.
struct ReadFailure {
    // The name the test backend's configuration knows the status by; words is the text expected
    // after the prefix of a failed read.
    const char* status;
    const char* words;
};

// Found by GoogleTest through its name; a failing case is then shown by its status instead of its
// raw bytes.
void PrintTo(const ReadFailure& failure, std::ostream* out) { *out << failure.status; }

class TwainSaneReadFailure : public TwainSaneTest, public ::testing::WithParamInterface<ReadFailure> { };

TEST_P(TwainSaneReadFailure, TellsTheScannersWords)
{
    // For SANE_STATUS_JAMMED the configuration line reads read-status-code "SANE_STATUS_JAMMED",
    // and the scan must end with "can not receive data from the scanner: Document feeder jammed".
    COPIVA_RUN_AS_SCANNER_KIND(std::string("read-status-code \"") + GetParam().status + "\"\n");
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    EXPECT_EQ(FailureOfScan(scanner), std::string("can not receive data from the scanner: ") + GetParam().words);
    // A failed read closes the scanner, unlike the empty feeder at the end of this file.
    EXPECT_TRUE(scanner.IsClosed());
}

INSTANTIATE_TEST_SUITE_P(Statuses, TwainSaneReadFailure,
                         ::testing::Values(ReadFailure { "SANE_STATUS_JAMMED", "Document feeder jammed" },
                                           ReadFailure { "SANE_STATUS_COVER_OPEN", "Scanner cover is open" },
                                           ReadFailure { "SANE_STATUS_NO_DOCS", "Document feeder out of documents" },
                                           ReadFailure { "SANE_STATUS_IO_ERROR", "Error during device I/O" }));

// A scanner that answers the end of its image at the first read sent no
// line: the scan failed, and is not taken for the user's cancel.
TEST_F(TwainSaneTest, AScanOfNoLineIsAFailureNotACancel)
{
    COPIVA_RUN_AS_SCANNER_KIND("read-status-code \"SANE_STATUS_EOF\"\n");
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    // The text stands without the prefix of a failed read, since no read reported an error.
    EXPECT_EQ(FailureOfScan(scanner), "el escáner terminó el escaneo sin enviar ninguna línea");
    EXPECT_TRUE(scanner.IsClosed());
}

// A hand-held scanner knows the length of its image only at its end: the
// strip announces the longest the bed allows, and the scan ends with every
// line scanimage gets.
TEST_F(TwainSaneTest, AHandHeldScanEqualsScanimages)
{
    if (!HasScanimage()) GTEST_SKIP() << "scanimage is not installed";
    COPIVA_RUN_AS_SCANNER_KIND(std::string("hand-scanner true\n") + kColourPattern);
    // No area on either side: both scan the device's default, and the height is whatever arrived.
    const auto expected = Scanimage({ QStringLiteral("--resolution"), QStringLiteral("75") }, folder_ / "hand.ppm");
    ASSERT_TRUE(expected);
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    // The second round shows that a scan whose length was not known beforehand leaves the scanner
    // ready for another.
    for (int scan = 1; scan <= 2; ++scan) {
        SCOPED_TRACE(scan);
        scanner.Reset();
        scanner.SetResolution(IntPair(75, 75));
        const Picture scanned = ScanAll(scanner);
        EXPECT_EQ(scanned.width, expected->width);
        EXPECT_EQ(scanned.height, expected->height);
        EXPECT_TRUE(scanned.rgb == expected->rgb);
    }
}

// A scanner that pads its lines: the pixels are scanimage's, its lines cut
// to their pixels; also when every read brings a few bytes, so that lines
// and padding are split across reads.
class TwainSanePaddedLines : public TwainSaneTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(TwainSanePaddedLines, EqualScanimagesCutToTheirPixels)
{
    if (!HasScanimage()) GTEST_SKIP() << "scanimage is not installed";
    // The parameter adds configuration lines of its own and is empty for whole reads.
    COPIVA_RUN_AS_SCANNER_KIND(std::string("ppl-loss 7\n") + kColourPattern + GetParam());
    const ScanRect area(0.5, 0.5, 2.0, 1.5);
    // 1.5 inches at 75 dpi: 112 pixels of which the last 7 are padding.
    const auto expected
        = Scanimage(QStringList { QStringLiteral("--resolution"), QStringLiteral("75") } + AreaArguments(area),
                    folder_ / "padded.ppm", 112);
    ASSERT_TRUE(expected);
    // 112 pixels less 7 of padding. Checked first, so that a scanimage which does not pad as
    // expected stops the test here and not at the pixels.
    ASSERT_EQ(expected->width, 105);
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    scanner.Reset();
    scanner.SetResolution(IntPair(75, 75));
    scanner.SetScanArea(area);
    const Picture scanned = ScanAll(scanner);
    EXPECT_EQ(scanned.width, expected->width);
    EXPECT_EQ(scanned.height, expected->height);
    EXPECT_TRUE(scanned.rgb == expected->rgb);
}

// A padded line has 336 bytes and a read brings 37 at most: nine reads end 3 bytes short of it, so
// the next one crosses into the following line. The cases get names because GoogleTest allows only
// letters, digits and underscores there, which rules out the parameter's text.
INSTANTIATE_TEST_SUITE_P(Reads, TwainSanePaddedLines, ::testing::Values("", "read-limit true\nread-limit-size 37\n"),
                         [](const auto& info) { return info.index == 0 ? "Whole" : "FewBytes"; });

TEST_F(TwainSaneTest, AThreePassScannerIsRefusedSayingWhy)
{
    COPIVA_RUN_AS_SCANNER_KIND("three-pass true\n");
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    scanner.Reset();
    scanner.SetResolution(IntPair(75, 75));
    try {
        // The refusal comes at the start, before any line is read, and carries the prefix of a
        // failed start.
        scanner.StartScan();
        ADD_FAILURE() << "the scan started";
    } catch (const ScannerException& error) {
        EXPECT_STREQ(error.what(),
                     "can not start scanning: El escáner envía los colores uno tras otro, en tres "
                     "pasadas, y este programa no admite esa forma de escanear.");
    }
    // Refusing the scan closes the scanner as a failed read does.
    EXPECT_TRUE(scanner.IsClosed());
}

// The test device's feeder holds ten pages; the eleventh start finds it
// empty, and the next one has pages again, as when the user reloads it.
TEST_F(TwainSaneTest, AFeederThatRunsEmptySaysSoAndScansOnceLoaded)
{
    COPIVA_RUN_AS_SCANNER_KIND(std::string("scan-source \"Automatic Document Feeder\"\n") + kColourPattern);
    TwainScanner scanner(SourceNamed("frontend-tester"), nullptr);
    TW_CAPABILITY feeder { CAP_FEEDERENABLED, TWON_ONEVALUE, nullptr };
    // The source allocates the container and the caller releases it. The handle is used directly
    // as a pointer, and so goes to free.
    ASSERT_EQ(scanner.CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &feeder), TWRC_SUCCESS);
    EXPECT_EQ(static_cast<TW_ONEVALUE*>(feeder.hContainer)->Item, 1u) << "the source reports its feeder";
    std::free(feeder.hContainer);
    // Every page is scanned with the same settings, so that each must equal the first byte for
    // byte.
    const auto scan = [&scanner] {
        scanner.Reset();
        scanner.SetResolution(IntPair(75, 75));
        scanner.SetScanArea(ScanRect(0, 0, 0.5, 0.4));
        return ScanAll(scanner);
    };
    const Picture first = scan();
    // Without this, ten empty pictures would equal one another and pass.
    ASSERT_GT(first.height, 0);
    // With the first page these are the ten the feeder holds.
    for (int page = 2; page <= 10; ++page) ASSERT_TRUE(scan().rgb == first.rgb) << page;
    EXPECT_TRUE(scanner.IsDocumentLoaded()) << "a feeder without a sensor tells when it starts";
    try {
        // Only the exception for a missing document is caught; any other escapes and fails the
        // test.
        scan();
        ADD_FAILURE() << "the empty feeder scanned";
    } catch (const ScannerNoDocumentException& empty) {
        EXPECT_STREQ(empty.what(), "can not start scanning: Document feeder out of documents");
    }
    EXPECT_FALSE(scanner.IsClosed()) << "an empty feeder is no broken scanner";
    // The same scanner object goes on without being opened again.
    EXPECT_TRUE(scan().rgb == first.rgb);
}

}
