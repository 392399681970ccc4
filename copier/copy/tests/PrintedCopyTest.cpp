// Copies end to end with real parts: a document scanned by the TWAIN
// scanner from SANE's pnm backend, or by the driver scanner from the
// emulated driver library, printed through the sinks on the built-in PDF
// printer, and the printed page read back exactly by Ghostscript.

#include "PrintSink.h"
#include "TeeSink.h"

#include "CacheFiles.h"
#include "PageRaster.h"
#include "SaneTestConfiguration.h"
#include "TwainSources.h"

#include "CopyCacheFile.h"
#include "CopyErrorBox.h"
#include "ProgressBar.h"
#include "imaging/ColorChain.h"
#include "imaging/DataFolderReaders.h"
#include "imaging/CopySettings.h"
#include "imaging/PrintAbortDialog.h"
#include "imaging/PrintJob.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ProfileDataFormats.h"
#include "imaging/ScanArea.h"
#include "platform/Folders.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "platform/Sleep.h"
#include "platform/TempFile.h"
#include "scanner/DriverScanner.h"
#include "scanner/ScannerExceptions.h"
#include "scanner/ScannerHandle.h"
#include "scanner/TwainScanner.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The exact page checks rely on scans whose resolution divides this evenly: 150 dpi gives 2
// printer pixels to a scanned one, 100 dpi gives 3.
constexpr int kPrinterDpi = 300;

// A document page as red, green, blue bytes: paper with a faint texture,
// lines of text, colour patches and a gradient, so that a shift, a flip,
// a lost row or a swapped channel shows.
struct Document {
    int width = 0;
    int height = 0;
    // Rows run from the top with no padding, so pixel (x, y) starts at byte (y * width + x) * 3.
    std::vector<std::uint8_t> rgb;

    static Document Make(int width, int height)
    {
        Document d { width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3) };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Between 0 and 4. One column to the right changes it by 2 modulo 5 and one row
                // down by 3 modulo 5, so even plain paper differs after a shift of one pixel
                // either way.
                const int grain = (x * 7 + y * 13) % 5;
                int r = 255 - grain, g = 253 - grain, b = 248 - grain;
                // Three rows out of every eight in the top third carry text, with a margin on both
                // sides.
                const bool textBand = y < height / 3 && y % 8 < 3 && x > 8 && x < width - 8;
                // Words are cells 11 pixels wide, and one cell in five stays blank. In the first
                // text line cells 0, 5, 10 and 15 are blank, in the next one cells 2, 7, 12 and
                // 17, so the lines differ from each other.
                const bool word = ((x / 11) * 7 + y / 8) % 5 != 0;
                if (textBand && word) r = 25 + grain, g = 25 + grain, b = 40 + grain;
                if (y >= height / 2 && y < height - 6 && x >= 6 && x < width / 2) {
                    static constexpr int patches[6][3] = { { 230, 20, 20 },  { 20, 200, 40 },  { 30, 40, 220 },
                                                           { 20, 200, 210 }, { 210, 30, 200 }, { 240, 220, 20 } };
                    // Splits the left half into six patches. At width 200 the 94 columns from 6 to
                    // 99 give (99 - 6) * 6 / 94 = 5 for the last one, so the index stays inside
                    // the table.
                    const int* p = patches[(x - 6) * 6 / (width / 2 - 6)];
                    r = p[0] + grain, g = p[1] + grain, b = p[2] + grain;
                }
                if (y >= height / 2 && x >= width / 2 + 4 && x < width - 6) {
                    // Red grows to the right and green grows downwards, so a mirrored or
                    // upside-down page cannot match.
                    r = (x * 255) / width;
                    g = (y * 255) / height;
                    b = (x + y) % 256;
                }
                std::uint8_t* out = &d.rgb[(std::size_t(y) * width + x) * 3];
                out[0] = std::uint8_t(r);
                out[1] = std::uint8_t(g);
                out[2] = std::uint8_t(b);
            }
        return d;
    }

    void WritePpm(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        // A binary PPM header: the size, then 255 as the largest sample, which makes each sample
        // one byte. The pixel bytes follow at once.
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }

    // The document as the copy's chain corrects it (copier rows are blue,
    // green, red).
    Document Corrected(ColorTransform* chain) const
    {
        Document d = *this;
        // Without a chain the rows are left as they were scanned.
        if (!chain) return d;
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* line = &d.rgb[std::size_t(y) * width * 3];
            for (int x = 0; x < width; ++x) {
                // RgbPixel puts the channels in the copier's order, which the chain expects; the
                // second loop takes them out again by name.
                RgbPixel p(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
                std::memcpy(&row[3 * std::size_t(x)], p.bytes, 3);
            }
            // One row at a time, width * 3 bytes long, so the chain meets no row padding here.
            chain->Apply(row.data(), width * 3, 1);
            for (int x = 0; x < width; ++x) {
                RgbPixel p;
                std::memcpy(p.bytes, &row[3 * std::size_t(x)], 3);
                line[3 * x] = p.Red();
                line[3 * x + 1] = p.Green();
                line[3 * x + 2] = p.Blue();
            }
        }
        return d;
    }
};

// A profile record that turns the channels round (red from green, green from
// blue, blue from red), so that a copy without it cannot pass for one with it.
std::vector<std::uint8_t> TurningProfileRecord()
{
    std::vector<std::uint8_t> record(datatree::kProfileRecordSize);
    // The curve lifts the dark end and keeps white: 0 becomes 255 - 229 = 26, 155 becomes 165, and
    // 255 stays 255.
    for (int i = 0; i < 256; ++i) record[std::size_t(i)] = std::uint8_t(255 - (255 - i) * 9 / 10);
    // Grid steps 0 to 7 give 0, 32 and so on up to 224. Step 8 would give 256, which wraps to 0 in
    // a byte, so it is set to 255.
    const auto v = [](int n) { return std::uint8_t(n == 8 ? 255 : 32 * n); };
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b) {
                const std::size_t at = datatree::ProfileNodeOffset(r, g, b);
                // The node of pure red (8, 0, 0) holds 0, 0, 255 and so turns red into blue.
                record[at] = v(g);
                record[at + 1] = v(b);
                record[at + 2] = v(r);
            }
    return record;
}

// The printer's readers of the data tree. The printer made without readers
// finds no data tree at all.
PrinterDataReaders DataTreeReaders()
{
    PrinterDataReaders readers;
    // Turns an optional result into the printer's form of 1 for found and 0 for not found; when
    // nothing is found `folder` is left as it was.
    readers.findPrinterFolder = [](const std::string& printer, std::string& folder) {
        const auto found = FindPrinterFolder(printer);
        if (found) folder = *found;
        return found ? 1 : 0;
    };
    readers.readPrinterCaps
        = [](const std::string& folder, PrinterCaps& caps) { return ReadPrinterCaps(folder, caps); };
    readers.readModeNames = [](PrinterCaps& caps, const std::string& scanner) { return ReadModeNames(caps, scanner); };
    return readers;
}

enum class Source { Pnm, Driver };

struct Copy {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    Source source;
    int scanDpi;
    // In percent, on top of the scale that the two resolutions give.
    int zoom;
    bool profile;
    bool worker = false; // the copy job runs the driver scanner's copy on a worker thread
};

// GoogleTest finds this overload through the namespace of Copy and prints the name in messages
// instead of the bytes of the struct.
void PrintTo(const Copy& copy, std::ostream* out) { *out << copy.name; }

// A Windows folder holding the source manager and a copy of the emulated
// driver library, the PDF printer as the default printer writing into a
// folder of the test's own, a program folder for the data tree, and a
// temporary folder for the copy cache.
class PrintedCopy : public ::testing::Test {
protected:
    PrintedCopy()
        : windowsEnv_("COPIVA_WINDOWS_DIR", (root_ / "windows").c_str()),
          programEnv_("COPIVA_PROGRAM_DIR", (root_ / "program").c_str()),
          saneEnv_("SANE_CONFIG_DIR", SaneTestConfiguration().Path().c_str())
    {
    }

    void SetUp() override
    {
        // The emulated libraries come from the build, so without that folder there is nothing to
        // scan with and the test is skipped.
        const char* build = std::getenv("COPIVA_BUILD_PROGRAM_DIR");
        const fs::path built = fs::path(build ? build : "") / "windows";
        if (!build || !fs::exists(built / "TWAIN_32.DLL") || !fs::exists(built / "TWAIN_32/KDFB/HXDRV32B.DLL"))
            GTEST_SKIP() << "the build's source manager and driver library are not there";
        for (const char* folder : { "windows/TWAIN_32/KDFB", "program", "tmp", "out" })
            fs::create_directories(root_ / folder);
        // Set only now, when the folder it names exists; from here on the copy cache goes there
        // and CacheFiles() can find what stayed behind.
        tempEnv_.emplace("TMPDIR", (root_ / "tmp").c_str());
        // Each test has its own copy, because PlaceDocument() writes the page and its settings
        // next to the driver library.
        fs::copy_file(built / "TWAIN_32.DLL", root_ / "windows/TWAIN_32.DLL");
        fs::copy_file(built / "TWAIN_32/KDFB/HXDRV32B.DLL", root_ / "windows/TWAIN_32/KDFB/HXDRV32B.DLL");
        // The default printer entry names the device, its driver and its port, separated by
        // commas.
        platform::WriteProfileString("windows", "device", "Copiva PDF,winspool,PDF:");
        platform::WriteProfileString("Copiva PDF", "Folder", (root_ / "out").string());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a source is opened.
        std::ofstream(SaneTestConfiguration() / "copiva-sources.conf")
            << "pnm:0 filename=" << (root_ / "document.ppm").string() << "\n";

        // Settings away from neutral, so that a page printed without the correction differs from
        // the expected one.
        settings_.Saturation = 15;
        settings_.Brightness = 5;
        settings_.Cyan = 10;
        // The address of a member is handed over, so TearDown() must take it back before the
        // fixture goes.
        SetCopySettings(&settings_);
        // Collects the reasons in place of a modal box, which would wait for a user.
        previousBox_ = SetCopyErrorBoxHookForTesting([this](QWidget*, const std::string& reason) {
            ++errorBoxes_;
            errorReasons_.push_back(reason);
        });
        previousSleep_ = platform::SetSleepHook([](unsigned) {});
    }

    void TearDown() override
    {
        // The box hook holds a pointer to this fixture, so the earlier hook goes back before the
        // fixture is destroyed.
        SetCopyErrorBoxHookForTesting(previousBox_);
        SetCopySettings(nullptr);
        platform::SetSleepHook(previousSleep_);
        PrintJob::ClearAbortFlag();
    }

    // The document on the bed of the source, at the scan's resolution; the
    // driver's page may end early after `endAfter` lines.
    void PlaceDocument(Source source, const Document& document, int dpi, int endAfter = 0)
    {
        // The pnm source reads the file named in the configuration that SetUp() wrote. It takes
        // its resolution from the scan, so neither `dpi` nor `endAfter` plays a part here.
        if (source == Source::Pnm) {
            document.WritePpm(root_ / "document.ppm");
            return;
        }
        document.WritePpm(root_ / "windows/TWAIN_32/KDFB/page.ppm");
        // The bed is given in hundredths of an inch: 200 pixels at 100 dpi are 200 * 100 / 100 =
        // 200, or 2 inches. The division is in whole numbers, so the size should come out even.
        std::ofstream(root_ / "windows/TWAIN_32/KDFB/HXDRV32B.INI")
            << "Resolutions = " << dpi << "\nBedWidth = " << document.width * 100 / dpi
            << "\nBedHeight = " << document.height * 100 / dpi << "\nPage = page.ppm\nEndAfter = " << endAfter << "\n";
    }

    std::unique_ptr<Scanner> OpenScanner(Source source)
    {
        if (source == Source::Driver) return std::make_unique<DriverScanner>();
        return std::make_unique<TwainScanner>(TwainSourceContaining("PNM"), nullptr);
    }

    // The data tree the profile builder leaves for this printer and the
    // scanner model "doc.dat": the printer's caps naming the PDF printer's
    // driver, the model's mode names and its profile records.
    void WriteDataTree(const std::vector<std::uint8_t>& record)
    {
        const fs::path printer
            = root_ / "program" / std::string(datatree::kDataFolder) / std::string(datatree::kProfilesFolder) / "pdf";
        fs::create_directories(printer);
        std::ofstream(printer / std::string(datatree::kCapsFileName), std::ios::binary)
            << datatree::WriteCapsFile(platform::kPdfPrinterDriver);
        const std::vector<std::string> modes = { "Normal" };
        std::ofstream(printer / "doc.mod", std::ios::binary) << datatree::WriteModeNames(modes);
        // The same record is written nine times although one mode is named, so the result does not
        // hang on which of them is read.
        std::ofstream records(printer / "doc.dat", std::ios::binary);
        for (int mode = 0; mode <= 8; ++mode)
            records.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
    }

    // The copy job's scan for a copy: the scale from the printer's and the
    // scan's resolution and the zoom, then the whole document into the sink.
    static void ScanForCopy(ScannerHandle& handle, PrintSink& sink, const Document& document, int dpi, int zoom)
    {
        // The cast makes the division a real one: 300 over 240 gives 1.25 and not 1. With a 100
        // dpi scan and a zoom of 200 the scale is 3 * 2 = 6.
        sink.SetScale(double(kPrinterDpi) / dpi * zoom / 100.0);
        handle.Reset();
        handle.SetMagnification(100.0);
        handle.SetResolution(IntPair(dpi));
        // The area is in inches, so a document of 200 x 150 pixels at 100 dpi asks for 2.0 x 1.5.
        handle.SetScanArea(ScanRect(0, 0, double(document.width) / dpi, double(document.height) / dpi));
        handle.SetDraftMode(false);
        handle.Scan(sink);
    }

    // The name does not change from copy to copy, so a further document in the same folder is not
    // told apart here.
    fs::path Pdf() const { return root_ / "out" / "Copiva Print.pdf"; }

    std::optional<PageRaster> Page(int page)
    {
        return PageRaster::FromPdf(Pdf(), kPrinterDpi, root_ / ("page" + std::to_string(page) + ".ppm"), page);
    }

    int PageCount() { return PageRaster::PdfPageCount(Pdf()); }

    // Every pixel of the page: the corrected document where the sink placed
    // it, scaled by whole printer pixels, and white paper elsewhere.
    static void ExpectPage(const PageRaster& page, PrinterDevice& printer, const Document& expected, int scale)
    {
        DoubleRect image;
        printer.GetImageRect(image);
        // The raster starts at the edge of the paper, but the sink places the image from the
        // printable area, so the printer's offset is added. A left edge of 0.5 inch adds 150
        // pixels to it.
        const int originX = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETX) + int(kPrinterDpi * image.left);
        const int originY = printer.GetDC()->GetDeviceCaps(platform::PHYSICALOFFSETY) + int(image.top * kPrinterDpi);
        long wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                const int px = x - originX, py = y - originY;
                const bool inside = px >= 0 && py >= 0 && px < expected.width * scale && py < expected.height * scale;
                std::uint8_t want[3] = { 255, 255, 255 };
                // Whole division maps a block of printer pixels to one scanned pixel: at scale 3,
                // px 0 to 2 read column 0 and px 3 to 5 read column 1.
                if (inside)
                    std::memcpy(want, &expected.rgb[(std::size_t(py / scale) * expected.width + px / scale) * 3], 3);
                const unsigned char* got = page.Pixel(x, y);
                // `wrong` counts each differing pixel, but only the first five are described, so
                // that a shifted page does not flood the output.
                if (std::memcmp(got, want, 3) != 0 && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                                  << int(got[2]) << ", expected " << int(want[0]) << "," << int(want[1]) << ","
                                  << int(want[2]) << (inside ? " (document)" : " (paper)");
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ";
    }

    static void KeepForLooking(const PageRaster& page, const std::string& name)
    {
        // Set to keep a picture of the printed page of a run.
        if (const char* folder = std::getenv("COPIVA_KEEP_PRINTS"))
            page.Preview(2).save(QString::fromStdString((fs::path(folder) / (name + ".png")).string()));
    }

    std::vector<fs::path> CacheFiles() const { return CopyCacheFilesIn(root_ / "tmp"); }

    // Must stay the first member: the environment values below are built from it, and as members
    // are destroyed in reverse order they are put back before the folder goes.
    TempFolder root_;
    ScopedEnvironment windowsEnv_;
    ScopedEnvironment programEnv_;
    ScopedEnvironment saneEnv_;
    // Optional because it is set in SetUp(), after the folder it names has been made.
    std::optional<ScopedEnvironment> tempEnv_;
    CopySettings settings_;
    // What the hooks were before the test; TearDown() puts them back.
    CopyErrorBoxHook previousBox_;
    std::function<void(unsigned)> previousSleep_;
    int errorBoxes_ = 0;
    std::vector<std::string> errorReasons_;
};

class PrintedCopyOfOneScan : public PrintedCopy, public ::testing::WithParamInterface<Copy> { };

TEST_P(PrintedCopyOfOneScan, ThePageIsTheDocumentPlacedScaledAndCorrected)
{
    const Copy& c = GetParam();
    // 301 pixels make rows of 903 bytes, which is not a multiple of four, so the pnm cases also
    // cover padded bitmap rows. The driver's 200 pixels make 600 bytes and need no padding.
    const Document document = Document::Make(c.source == Source::Pnm ? 301 : 200, c.source == Source::Pnm ? 227 : 150);
    PlaceDocument(c.source, document, c.scanDpi);
    const std::vector<std::uint8_t> record = TurningProfileRecord();
    // The tree has to be on the disk before the printer is told the model's name below.
    if (c.profile) WriteDataTree(record);

    PrinterDevice printer(DataTreeReaders());
    ASSERT_EQ(printer.GetDeviceName(), platform::kPdfPrinterName);
    CScanArea area("doc.dat");
    printer.SetProfileName(area.GetModelName());
    ASSERT_TRUE(printer.SetResolution(kPrinterDpi));
    printer.SetImageRect({ 0.5, 0.75, 6.5, 8.75 });
    // The printer finds a profile folder exactly in the cases that wrote one; otherwise the
    // comparison further down would use the wrong chain.
    EXPECT_EQ(printer.GetProfileFolder().empty(), !c.profile);
    CProgressBar bar;
    // Runs on either thread as a whole, so the scanner is opened, used and closed on one thread.
    // The sink is declared after the handle and therefore goes first.
    const auto copy = [&] {
        ScannerHandle handle(OpenScanner(c.source));
        PrintSink sink(nullptr, &area, &printer, &bar, 1.0, handle.IsGray(), c.worker);
        ScanForCopy(handle, sink, document, c.scanDpi, c.zoom);
        EXPECT_TRUE(sink.IsDone());
    };
    if (c.worker) {
        // The GUI thread serves the worker's dialog and bar meanwhile.
        std::atomic<bool> done { false };
        std::thread worker([&] {
            copy();
            done = true;
        });
        // A limit on the wait, so that a worker stuck on the GUI thread ends as a failure and not
        // as a hanging test run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done) {
            ADD_FAILURE() << "the worker's copy did not end";
            // The worker still uses locals of this test and may never end, so it can be neither
            // joined nor left behind; the process stops instead.
            std::abort();
        }
        worker.join();
    } else {
        copy();
    }
    EXPECT_NEAR(bar.Position(), 1.0, 1e-9);
    EXPECT_EQ(errorBoxes_, 0);

    // The chain the copy must have used, built here from the record itself.
    const ProfileRecordReader handsTheRecord
        = [&record](std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize> out) {
              std::copy(record.begin(), record.end(), out.begin());
              return true;
          };
    std::unique_ptr<ColorTransform> chain;
    if (c.profile)
        chain
            = std::make_unique<ProfileTransform>("pdf", "doc.dat", 0, ColorChainAdjustments(settings_), handsTheRecord);
    else
        chain = std::make_unique<ProfileTransform>(ColorChainAdjustments(settings_));
    // A chain that failed to build would make the expected page meaningless.
    ASSERT_EQ(chain->GetStatus(), 0);
    const Document expected = document.Corrected(chain.get());

    const auto page = Page(1);
    ASSERT_TRUE(page) << "Ghostscript could not read the PDF";
    // 85 * 300 / 10 = 2550 pixels, the width of a page of 8.5 inches.
    ASSERT_EQ(page->width, 85 * kPrinterDpi / 10);
    KeepForLooking(*page, c.name);
    // Worked from left to right in whole numbers: 300 / 150 * 150 / 100 = 3.
    const int scale = kPrinterDpi / c.scanDpi * c.zoom / 100;
    ExpectPage(*page, printer, expected, scale);
}

// The cases print at 2, 3, 3, 3 and 6 printer pixels to a scanned one. ExpectPage() can only check
// whole scales, so a new case needs one too.
INSTANTIATE_TEST_SUITE_P(Sources, PrintedCopyOfOneScan,
                         ::testing::Values(Copy { "PnmTwice", Source::Pnm, 150, 100, false },
                                           Copy { "PnmZoomedWithProfile", Source::Pnm, 150, 150, true },
                                           Copy { "DriverWithProfile", Source::Driver, 100, 100, true },
                                           Copy { "DriverOnAWorker", Source::Driver, 100, 100, true, true },
                                           Copy { "DriverZoomed", Source::Driver, 100, 200, false }),
                         [](const ::testing::TestParamInfo<Copy>& info) { return std::string(info.param.name); });

// The copier open while the profile builder deletes "Papel A" of the modes
// A, B and C: a copy with "Papel B" chosen reads B's records at the index B
// has now; one with "Papel A" chosen tells that it went away, prints
// nothing, and the list shows what is left.
class ModeDeletedWhileOpen : public PrintedCopy {
protected:
    static std::vector<std::uint8_t> RecordOfMode(int mode)
    {
        std::vector<std::uint8_t> record = TurningProfileRecord();
        for (int r = 0; r < 9; ++r)
            for (int g = 0; g < 9; ++g)
                for (int b = 0; b < 9; ++b) {
                    const std::size_t at = datatree::ProfileNodeOffset(r, g, b);
                    // Halving makes room for the mode's own offset: a node byte of 224 becomes
                    // 112, 152 or 192 for modes 0, 1 and 2. The largest value is 127 + 80 = 207,
                    // so no byte wraps.
                    for (int c = 0; c < 3; ++c) record[at + c] = std::uint8_t(record[at + c] / 2 + 40 * mode);
                }
        return record;
    }
    static platform::DevModeRecord SettingsOfMode(int mode)
    {
        auto record = platform::ActiveSpooler().DefaultDevMode(platform::kPdfPrinterName);
        platform::DevMode fields = record->Public();
        // Marks whose settings these are: 101 is Papel B wherever its record stands in the file.
        fields.dmMediaType = 100 + std::uint32_t(mode);
        record->SetPublic(fields);
        return *record;
    }
    // The pair's files holding the modes named, by their number.
    void WritePair(const std::vector<int>& modes)
    {
        const fs::path printer
            = root_ / "program" / std::string(datatree::kDataFolder) / std::string(datatree::kProfilesFolder) / "pdf";
        fs::create_directories(printer);
        std::ofstream(printer / std::string(datatree::kCapsFileName), std::ios::binary)
            << datatree::WriteCapsFile(platform::kPdfPrinterDriver);
        std::vector<std::string> names;
        std::ofstream records(printer / "doc.dat", std::ios::binary | std::ios::trunc);
        std::ofstream settings(printer / "doc.dm", std::ios::binary | std::ios::trunc);
        // A mode's place in this list is its index in all the files written here. After { 1, 2 }
        // Papel B is at index 0, while its record and its settings are still those of mode 1.
        for (const int mode : modes) {
            names.push_back(kNames[mode]);
            const auto record = RecordOfMode(mode);
            records.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
            const platform::DevModeRecord settingsRecord = SettingsOfMode(mode);
            const auto bytes = settingsRecord.Bytes();
            settings.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        std::ofstream(printer / "doc.mod", std::ios::binary | std::ios::trunc) << datatree::WriteModeNames(names);
    }
    // What a chain makes of a row of greys and colours.
    static std::vector<std::uint8_t> Corrected(ColorTransform& chain)
    {
        std::vector<std::uint8_t> row;
        // 64 pixels, 192 bytes in all; the second one, for example, is 4, 251, 37.
        for (int i = 0; i < 64; ++i)
            for (const int c : { i * 4, 255 - i * 4, (i * 37) % 256 }) row.push_back(std::uint8_t(c));
        chain.Apply(row.data(), int(row.size()), 1);
        return row;
    }
    std::vector<std::uint8_t> CorrectedWithMode(int mode)
    {
        const auto record = RecordOfMode(mode);
        // The reader refers to the local record, which is enough because the chain is used up
        // before this function returns.
        const ProfileRecordReader reader
            = [&record](std::string_view, std::string_view, int, std::span<std::uint8_t, kProfileRecordSize> out) {
                  std::copy(record.begin(), record.end(), out.begin());
                  return true;
              };
        ProfileTransform chain("pdf", "doc.dat", 0, ColorChainAdjustments(settings_), reader);
        return Corrected(chain);
    }

    // Indexed by the mode's number, not by its place in the files.
    static constexpr const char* kNames[] = { "Papel A", "Papel B", "Papel C" };
};

TEST_F(ModeDeletedWhileOpen, TheChosenModeIsReadByItsNameAtCopyTime)
{
    WritePair({ 0, 1, 2 });
    PrinterDevice printer;
    CScanArea area("doc.dat");
    printer.SetProfileName(area.GetModelName());
    ASSERT_EQ(MediaType::GetCount(), 3);
    ASSERT_TRUE(printer.SetMediaType(MediaType(1)));
    ASSERT_EQ(printer.GetSettingsRecord()->Public().dmMediaType, 101u);
    // The files change under an open printer, whose chosen index 1 would now mean Papel C.
    WritePair({ 1, 2 });
    CProgressBar bar;
    // Making the sink is what looks the mode up again: the checks below hold although nothing is
    // scanned.
    PrintSink sink(nullptr, &area, &printer, &bar, 1.0, false, false);
    EXPECT_FALSE(sink.ModeWentAway());
    MediaType media(0);
    printer.GetMediaType(media);
    EXPECT_EQ(media.Get(), 0) << "Papel B is first now";
    EXPECT_EQ(media.Record(), "Papel B");
    EXPECT_EQ(printer.GetSettingsRecord()->Public().dmMediaType, 101u) << "B's settings record";
    ASSERT_NE(sink.GetColorChain(), nullptr);
    // The sink gives its chain out as const, while Corrected() needs one it can apply.
    const auto corrected = Corrected(*const_cast<ColorTransform*>(sink.GetColorChain()));
    // Without this the next check could pass with the records of the wrong mode.
    EXPECT_NE(CorrectedWithMode(1), CorrectedWithMode(2)) << "the records tell the modes apart";
    EXPECT_EQ(corrected, CorrectedWithMode(1)) << "B's profile record";
}

TEST_F(ModeDeletedWhileOpen, AModeThatWentAwayIsToldAndNothingIsPrinted)
{
    const Document document = Document::Make(200, 150);
    PlaceDocument(Source::Driver, document, 100);
    WritePair({ 0, 1, 2 });
    PrinterDevice printer;
    CScanArea area("doc.dat");
    printer.SetProfileName(area.GetModelName());
    ASSERT_TRUE(printer.SetMediaType(MediaType(0)));
    ASSERT_TRUE(printer.SetResolution(kPrinterDpi));
    WritePair({ 1, 2 });
    CProgressBar bar;
    {
        ScannerHandle handle(OpenScanner(Source::Driver));
        PrintSink sink(nullptr, &area, &printer, &bar, 1.0, handle.IsGray(), false);
        EXPECT_TRUE(sink.ModeWentAway());
        // The scan is still asked for, as the copy job does not know yet; the sink refuses it and
        // stays not done.
        ScanForCopy(handle, sink, document, 100, 100);
        EXPECT_FALSE(sink.IsDone());
    }
    EXPECT_EQ(errorReasons_, std::vector<std::string> { ModeGoneText("Papel A") });
    EXPECT_NE(ModeGoneText("Papel A").find("\"Papel A\""), std::string::npos);
    // With no document there is no PDF, so the page comes back empty.
    EXPECT_FALSE(Page(1)) << "nothing was printed";
    // The list read again: what the builder left.
    ASSERT_EQ(MediaType::GetCount(), 2);
    EXPECT_EQ(MediaType(0).Record(), "Papel B");
    EXPECT_EQ(MediaType(1).Record(), "Papel C");
}

// The copy job's worker finds the mode gone: the listener of the mode names
// is called there and hands the change to the GUI thread, as the set-up
// page does.
TEST_F(ModeDeletedWhileOpen, AModeGoneFoundOnAWorkerReachesTheGuiThread)
{
    const Document document = Document::Make(200, 150);
    PlaceDocument(Source::Driver, document, 100);
    WritePair({ 0, 1, 2 });
    PrinterDevice printer;
    CScanArea area("doc.dat");
    printer.SetProfileName(area.GetModelName());
    ASSERT_TRUE(printer.SetMediaType(MediaType(2)));
    // A plain int is enough, because only the queued call changes it and that runs on the thread
    // that made `context`.
    int shownOnTheGuiThread = 0;
    QObject context;
    printer.SetMediaNamesListener([&context, &shownOnTheGuiThread] {
        // Queued to the thread of `context`, so the count moves only when that thread processes
        // its events.
        QMetaObject::invokeMethod(
            &context, [&shownOnTheGuiThread] { ++shownOnTheGuiThread; }, Qt::QueuedConnection);
    });
    WritePair({ 0, 1 });
    CProgressBar bar;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        {
            ScannerHandle handle(OpenScanner(Source::Driver));
            PrintSink sink(nullptr, &area, &printer, &bar, 1.0, handle.IsGray(), true);
            ScanForCopy(handle, sink, document, 100, 100);
        }
        // The sink's dialog went on the GUI thread.
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for both the worker and the queued call, since the worker may end before the event has
    // been delivered.
    while ((!done || shownOnTheGuiThread == 0) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // Exactly one: the change of the list is told once, not again at each later step of the copy.
    EXPECT_EQ(shownOnTheGuiThread, 1);
    EXPECT_EQ(errorReasons_, std::vector<std::string> { ModeGoneText("Papel C") });
    EXPECT_FALSE(Page(1)) << "nothing was printed";
}

TEST_F(PrintedCopy, ADriverPageThatEndsEarlyPrintsItsLines)
{
    constexpr int kLines = 61;
    const Document document = Document::Make(200, 150);
    PlaceDocument(Source::Driver, document, 100, kLines);
    PrinterDevice printer;
    ASSERT_TRUE(printer.SetResolution(kPrinterDpi));
    printer.SetImageRect({ 0.5, 0.75, 6.5, 8.75 });
    CScanArea area;
    CProgressBar bar;
    {
        ScannerHandle handle(OpenScanner(Source::Driver));
        PrintSink sink(nullptr, &area, &printer, &bar, 1.0, handle.IsGray(), false);
        ScanForCopy(handle, sink, document, 100, 100);
        EXPECT_TRUE(sink.IsDone());
    }
    EXPECT_EQ(errorBoxes_, 0);
    const auto page = Page(1);
    ASSERT_TRUE(page) << "no page was printed";
    // The lines that came, and white paper below them.
    Document expected = document.Corrected(BuildCopyColorChain(settings_, {}, {}, 0).get());
    expected.height = kLines;
    expected.rgb.resize(std::size_t(expected.width) * kLines * 3);
    ExpectPage(*page, printer, expected, 3);
}

// The PDF folder is a file (a path under it cannot be written, even by
// root): before the copy the document does not start, during it the
// finished document is refused; either way the box says which path and why.
TEST_F(PrintedCopy, APdfFolderThatCannotTakeTheDocumentShowsWhy)
{
    const fs::path folder = root_ / "out";
    struct Case {
        const char* what;
        bool spoiledBeforeTheCopy;
        std::string reason;
    };
    const Case cases[] = {
        { "before the copy", true,
          "la impresora no empezó el documento: no se puede crear la carpeta de los PDF " + folder.string()
              + ": Not a directory" },
        { "while it prints", false,
          "la impresora rechazó el documento: no se puede escribir " + (folder / "Copiva Print.pdf").string()
              + ": Not a directory" },
    };
    const Document document = Document::Make(200, 150);
    PlaceDocument(Source::Driver, document, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errorReasons_.clear();
        // Puts a plain file where the folder was, so that creating or opening anything below that
        // path fails.
        const auto spoil = [&folder] {
            fs::remove_all(folder);
            std::ofstream(folder) << "not a folder";
        };
        if (c.spoiledBeforeTheCopy) spoil();
        PrinterDevice printer;
        ASSERT_TRUE(printer.SetResolution(kPrinterDpi));
        CScanArea area;
        CProgressBar bar;
        {
            ScannerHandle handle(OpenScanner(Source::Driver));
            PrintSink sink(nullptr, &area, &printer, &bar, 1.0, handle.IsGray(), false);
            ScanForCopy(handle, sink, document, 100, 100);
            // In the second case the sink is done at this point, for the trouble only starts on
            // the next line. The document is refused when the sink goes out of scope.
            EXPECT_EQ(sink.IsDone(), !c.spoiledBeforeTheCopy);
            if (!c.spoiledBeforeTheCopy) spoil();
        }
        EXPECT_EQ(errorReasons_, std::vector<std::string> { c.reason });
        // Takes the plain file away, or the next case would begin already spoiled.
        fs::remove_all(folder);
    }
}

// Three copies as the copy job makes them: one scan through the tee into the
// cache file, then the further copies from the cache.
class MultipleCopies : public PrintedCopy {
protected:
    enum class Fault { None, CancelInCopyTwo, CacheOnAFullDisk };

    // Answers what ended the copies: empty, "cancel" or "error".
    std::string RunThreeCopies(Source source, Fault fault, int scanDpi = 0)
    {
        document_ = Document::Make(source == Source::Pnm ? 301 : 200, source == Source::Pnm ? 227 : 150);
        // A resolution given by the caller wins; otherwise it is 150 dpi for the pnm source and
        // 100 for the driver.
        const int dpi = scanDpi > 0 ? scanDpi : source == Source::Pnm ? 150 : 100;
        PlaceDocument(source, document_, dpi);
        // Kept in the fixture, because the tests ask the printer for its offsets and image
        // rectangle after the run.
        printer_ = std::make_unique<PrinterDevice>();
        printer_->SetResolution(kPrinterDpi);
        printer_->SetImageRect({ 1.0, 1.0, 6.0, 8.0 });
        CScanArea area;
        CProgressBar bar;
        std::string ended;
        try {
            ScannerHandle handle(OpenScanner(source));
            const auto name = platform::CreateTempFile("lm", platform::TempDirectory());
            if (!name) return "no temporary file";
            if (fault == Fault::CacheOnAFullDisk) {
                // The cache's name becomes a link to a device that opens like a file and answers
                // each write with a full disk. Removing the cache then removes the link and not
                // the device.
                fs::remove(*name);
                fs::create_symlink("/dev/full", *name);
            }
            // Declared before the tee, which holds a pointer to its stream, so that the stream is
            // still there when the tee ends.
            CopyCacheFile cache(*name);
            {
                // The driver scanner's job shows the cancel dialog from the start.
                TeeSink tee(nullptr, &cache.GetStream(), &area, printer_.get(), &bar, 1.0, handle.IsGray(),
                            source == Source::Driver);
                ScanForCopy(handle, tee, document_, dpi, 100);
                DoubleRect image;
                printer_->GetImageRect(image);
                // Worked out just as ExpectPage() does it, so the further copies are asked for at
                // the origin of the first: 1.0 inch is 300 pixels.
                const int x = int(kPrinterDpi * image.left);
                const int y = int(kPrinterDpi * image.top);
                for (int copy = 2; copy <= 3; ++copy) {
                    bar.SetRange(0.0, 1.0);
                    bar.SetPos(0.0);
                    // The click waits in the event queue and is delivered once PrintCopy() lets
                    // events through, when the dialog of the first copy is already up.
                    if (fault == Fault::CancelInCopyTwo && copy == 2)
                        QTimer::singleShot(0, [] {
                            if (CPrintAbortDlg* dialog = PrintJob::CurrentDialog()) dialog->CancelButton()->click();
                        });
                    // Reading the cache to its end can leave the stream in a state in which
                    // seekg() does nothing, so the state is cleared first. This does not hide a
                    // failed write, which the tee keeps in a flag of its own.
                    cache.GetStream().clear();
                    cache.GetStream().seekg(0);
                    tee.PrintCopy(cache.GetStream(), x, y, true, nullptr);
                    EXPECT_NEAR(bar.Position(), 1.0, 1e-9);
                }
            }
        } catch (const ScannerCancelException&) {
            ended = "cancel";
        } catch (const ScannerException&) {
            ended = "error";
        }
        // By now the cache object is gone on each path, as an exception unwinds it before its
        // handler runs.
        EXPECT_TRUE(CacheFiles().empty()) << "the cache file stayed";
        return ended;
    }

    Document document_;
    std::unique_ptr<PrinterDevice> printer_;
};

TEST_F(MultipleCopies, OneScanGivesThreeIdenticalPages)
{
    ASSERT_EQ(RunThreeCopies(Source::Pnm, Fault::None), "");
    ASSERT_EQ(PageCount(), 3);
    const auto first = Page(1);
    ASSERT_TRUE(first);
    KeepForLooking(*first, "three-copies-page-1");
    // The scale is 300 / 150 = 2.
    ExpectPage(*first, *printer_, document_.Corrected(BuildCopyColorChain(settings_, {}, {}, 0).get()), 2);
    for (int page = 2; page <= 3; ++page) {
        const auto further = Page(page);
        ASSERT_TRUE(further) << page;
        // Page 1 was checked against the document, so being equal to it settles the further pages
        // too.
        EXPECT_TRUE(further->rgb == first->rgb) << "page " << page << " differs from page 1";
    }
    EXPECT_EQ(errorBoxes_, 0);
}

TEST_F(MultipleCopies, ThreeCopiesAtAScaleOfOneAndAQuarterAreIdentical)
{
    // The usual copy: a 300 dpi printer over a 240 dpi scan.
    ASSERT_EQ(RunThreeCopies(Source::Pnm, Fault::None, 240), "");
    ASSERT_EQ(PageCount(), 3);
    const auto first = Page(1);
    ASSERT_TRUE(first);
    for (int page = 2; page <= 3; ++page) {
        const auto further = Page(page);
        ASSERT_TRUE(further) << page;
        // Must hold before the loop, which reads both pages with one index.
        ASSERT_EQ(further->rgb.size(), first->rgb.size());
        long differ = 0;
        // Steps by whole pixels, so a pixel with three wrong bytes counts once. At a scale of 1.25
        // ExpectPage() cannot say what each pixel should be, so the pages are only compared with
        // each other.
        for (std::size_t i = 0; i < first->rgb.size(); i += 3)
            if (std::memcmp(&first->rgb[i], &further->rgb[i], 3) != 0) ++differ;
        EXPECT_EQ(differ, 0) << "pixels of page " << page << " that differ from page 1";
    }
    EXPECT_EQ(errorBoxes_, 0);
}

TEST_F(MultipleCopies, ACancelInTheDialogPrintsNothingAndLeavesNoCache)
{
    EXPECT_EQ(RunThreeCopies(Source::Driver, Fault::CancelInCopyTwo), "cancel");
    // All three copies are pages of one document, so a cancel in the second takes the finished
    // first page with it.
    EXPECT_FALSE(fs::exists(Pdf()));
    EXPECT_EQ(errorBoxes_, 0);
}

TEST_F(MultipleCopies, ACacheOnAFullDiskGivesTheFirstCopyOnlyAndLeavesNoCache)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(RunThreeCopies(Source::Driver, Fault::CacheOnAFullDisk), "error");
    EXPECT_TRUE(fs::exists("/dev/full"));
    // The failed cache is noticed before the page is turned, so the document ends with the first
    // copy and no blank page follows it.
    ASSERT_EQ(PageCount(), 1);
    const auto first = Page(1);
    ASSERT_TRUE(first);
    ExpectPage(*first, *printer_, document_.Corrected(BuildCopyColorChain(settings_, {}, {}, 0).get()), 3);
}

}
