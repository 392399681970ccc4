// The scanned sheet is measured only when it is the page asked for. Every
// printer and scanner that a 9 x 9 x 9 profile can correct prints and scans
// the chart here, as the wizard asks for its pages: both pages are taken,
// while the chart's other page, either page turned round, a blank sheet, a
// chart of some other program and photographs are refused, each as what it
// is.
#include "ChartFixtures.h"
#include "ChartSheetSink.h"
#include "MeasuredCube.h"
#include "PatchChart.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <random>

namespace {

using Scan = PatchChart::PageScan;

// A scanner's response; one calibrated on paper reads the sheet's paper at
// its white.
struct ScannerSetup {
    int black = 3;
    int white = 252;
    bool whiteOnPaper = false;
    double near = 0.0; // its colours' overlap, in linear light
    double far = 0.0;
};

// How the sheet lies on the bed, and the scanner's noise on every pixel.
struct Lying {
    double left = 0.06;
    double top = 0.09;
    double skew = 0.4;
    int noise = 2;
};

struct Devices {
    const char* name;
    PrinterModel printer;
    ScannerSetup scanner;
    Lying lying;
};

void PrintTo(const Devices& devices, std::ostream* out) { *out << devices.name; }

const ScannerSetup kUsualScanner;
// White 210, black 30.
const ScannerSetup kDarkScanner { .black = 30, .white = 210, .whiteOnPaper = true };
// CCD and CIS filters: 12 % and 6 % of the neighbouring channels.
const ScannerSetup kOverlappingScanner { .near = 0.12, .far = 0.06 };
const ScannerSetup kDarkOverlappingScanner {
    .black = 30, .white = 210, .whiteOnPaper = true, .near = 0.12, .far = 0.06
};

constexpr std::array<double, 3> kGreenCast { 1.0, 1.25, 0.85 };
constexpr double k3mm = 0.118;

const Devices kDevices[] = {
    // The project's usual test printer and scanner.
    { "Usual", {}, kUsualScanner, {} },
    { "Gamma18Printer", { .gamma = 1.8 }, kUsualScanner, {} },
    { "Gamma26Printer", { .gamma = 2.6 }, kUsualScanner, {} },
    { "CastPrinter", { .cast = kGreenCast }, kUsualScanner, {} },
    { "SmallGamutPrinter", { .paper = { 235, 235, 235 }, .black = { 60, 60, 60 } }, kUsualScanner, {} },
    { "CmyPrinter", { .black = { 0, 0, 0 }, .subtractive = true, .unwanted = 1.0 }, kUsualScanner, {} },
    { "CmyDotGainPrinter",
      { .black = { 0, 0, 0 }, .subtractive = true, .dotGain = 0.2, .unwanted = 1.0 },
      kUsualScanner,
      {} },
    { "DarkScanner", {}, kDarkScanner, {} },
    { "OverlappingScanner", {}, kOverlappingScanner, {} },
    { "Noise6", { .patchNoise = 6, .noiseSeed = 5 }, kUsualScanner, { .noise = 6 } },
    { "Off3mm", {}, kUsualScanner, { .left = 0.06 + k3mm, .top = 0.09 + k3mm } },
    { "Turned09Degrees", {}, kUsualScanner, { .skew = 0.9 } },
    { "TurnedBack09Degrees", {}, kUsualScanner, { .skew = -0.9 } },
    { "Gamma26DarkNoise6", { .gamma = 2.6, .patchNoise = 6, .noiseSeed = 7 }, kDarkScanner, { .noise = 6 } },
    { "CmyDotGainDarkNoise4",
      { .black = { 0, 0, 0 }, .subtractive = true, .dotGain = 0.2, .unwanted = 1.0, .patchNoise = 4, .noiseSeed = 9 },
      kDarkScanner,
      { .noise = 4 } },
    { "Gamma18Overlapping", { .gamma = 1.8 }, kOverlappingScanner, {} },
    { "Gamma18SlightlyOverlapping", { .gamma = 1.8 }, { .near = 0.04, .far = 0.02 }, {} },
    { "Gamma26DarkOverlappingNoise6Off3mmTurned",
      { .gamma = 2.6, .patchNoise = 6, .noiseSeed = 11 },
      kDarkOverlappingScanner,
      { .left = 0.06 + k3mm, .top = 0.09 + k3mm, .skew = 0.9, .noise = 6 } },
    { "CmyDotGainDarkOverlappingNoise6Turned",
      { .black = { 0, 0, 0 }, .subtractive = true, .dotGain = 0.2, .unwanted = 1.0, .patchNoise = 6, .noiseSeed = 12 },
      kDarkOverlappingScanner,
      { .skew = -0.9, .noise = 6 } },
    { "SmallGamutCastOverlappingNoise6",
      { .paper = { 235, 235, 235 }, .black = { 60, 60, 60 }, .cast = kGreenCast, .patchNoise = 6, .noiseSeed = 13 },
      kOverlappingScanner,
      { .noise = 6 } },
};

FlatbedModel Bed(const Devices& devices)
{
    FlatbedModel bed;
    bed.paperLeft = devices.lying.left;
    bed.paperTop = devices.lying.top;
    bed.skewDegrees = devices.lying.skew;
    bed.noise = devices.lying.noise;
    const ScannerSetup& s = devices.scanner;
    const Rgb white = s.whiteOnPaper ? devices.printer.Print({ 255, 255, 255 }) : Rgb { 255, 255, 255 };
    bed.response = ScannerModel(s.black, s.white, white, 0.9, s.near, s.far);
    return bed;
}

// What the printer puts on paper of a picture filling its printable area.
QImage PrintedPicture(const PrinterModel& printer, const QImage& picture)
{
    SimulatedPrinter device(printer);
    device.StartDoc("Foto");
    PrintSurface& surface = device.StartPage();
    surface.DrawImage(IntRect(0, 0, picture.width(), picture.height()), picture);
    device.EndPage();
    device.EndDoc();
    return device.Pages().front();
}

QImage Canvas()
{
    const int width = static_cast<int>((8.5 - 2 * SimulatedPrinter::kOffsetX) * SimulatedPrinter::kDpi);
    const int height = static_cast<int>((11.0 - 2 * SimulatedPrinter::kOffsetY) * SimulatedPrinter::kDpi);
    QImage canvas(width, height, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    return canvas;
}

// A chart of some other program: the chart's own colours where the chart
// puts them, in another order.
QImage ShuffledChart()
{
    QImage canvas = Canvas();
    std::vector<int> order(PatchChart::kColours);
    for (int i = 0; i < PatchChart::kColours; ++i) order[std::size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(27));
    QPainter painter(&canvas);
    const int dpi = SimulatedPrinter::kDpi;
    for (int r = 0; r < PatchChart::kRows; ++r)
        for (int c = 0; c < PatchChart::kColumns; ++c) {
            int rgb[3];
            PatchChart::ColourValues(order[std::size_t(r * PatchChart::kColumns + c)], rgb);
            const QRect patch(static_cast<int>((0.25 + c * 0.43) * dpi), static_cast<int>((0.4 + r * 0.43) * dpi),
                              static_cast<int>(0.38 * dpi), static_cast<int>(0.38 * dpi));
            painter.fillRect(patch, QColor(rgb[0], rgb[1], rgb[2]));
        }
    return canvas;
}

// A landscape: sky, sun, hills, a tree at the left edge and a red house.
QImage Landscape()
{
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    painter.setPen(Qt::NoPen);
    QLinearGradient sky(0, 0, 0, 1600);
    sky.setColorAt(0, QColor(40, 70, 160));
    sky.setColorAt(1, QColor(200, 220, 250));
    painter.fillRect(QRect(0, 0, canvas.width(), 1600), sky);
    QRadialGradient sun(1700, 500, 300);
    sun.setColorAt(0, QColor(255, 250, 200));
    sun.setColorAt(1, QColor(250, 180, 60));
    painter.setBrush(sun);
    painter.drawEllipse(QPoint(1700, 500), 300, 300);
    QLinearGradient hill(0, 1400, 0, canvas.height());
    hill.setColorAt(0, QColor(90, 160, 60));
    hill.setColorAt(1, QColor(30, 60, 20));
    painter.setBrush(hill);
    painter.drawEllipse(QRect(-800, 1400, 2800, 2400));
    painter.drawEllipse(QRect(900, 1700, 2400, 2400));
    painter.setBrush(QColor(70, 40, 20));
    painter.drawRect(QRect(150, 900, 160, 2274));
    QRadialGradient leaves(230, 800, 450);
    leaves.setColorAt(0, QColor(60, 140, 50));
    leaves.setColorAt(1, QColor(20, 60, 20));
    painter.setBrush(leaves);
    painter.drawEllipse(QPoint(230, 800), 450, 400);
    painter.setBrush(QColor(200, 40, 40));
    painter.drawRect(QRect(1300, 2300, 500, 400));
    painter.setBrush(QColor(120, 20, 20));
    painter.drawPolygon(QPolygon({ QPoint(1250, 2300), QPoint(1550, 2050), QPoint(1850, 2300) }));
    return canvas;
}

// A portrait: a face lit from the front before a dark ground, a dark coat.
QImage Portrait()
{
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    painter.setPen(Qt::NoPen);
    QRadialGradient ground(1224, 1300, 2200);
    ground.setColorAt(0, QColor(230, 200, 170));
    ground.setColorAt(1, QColor(40, 30, 50));
    painter.fillRect(canvas.rect(), ground);
    QRadialGradient face(1224, 1200, 700);
    face.setColorAt(0, QColor(250, 210, 180));
    face.setColorAt(1, QColor(160, 100, 80));
    painter.setBrush(face);
    painter.drawEllipse(QPoint(1224, 1200), 600, 800);
    QLinearGradient coat(0, 2000, 0, canvas.height());
    coat.setColorAt(0, QColor(40, 50, 120));
    coat.setColorAt(1, QColor(10, 10, 40));
    painter.setBrush(coat);
    painter.drawRect(QRect(0, 2200, canvas.width(), canvas.height() - 2200));
    return canvas;
}

// Dark at the top, light at the bottom in every channel: it rises down the
// page as the chart's red does. Or dark at the left, light at the right.
QImage DarkToLight(bool across = false)
{
    QImage canvas = Canvas();
    QPainter painter(&canvas);
    QLinearGradient fall(0, 0, across ? canvas.width() : 0, across ? 0 : canvas.height());
    fall.setColorAt(0, QColor(20, 10, 30));
    fall.setColorAt(1, QColor(250, 240, 220));
    painter.fillRect(canvas.rect(), fall);
    return canvas;
}

QImage Turned(const QImage& paper) { return paper.mirrored(true, true); }

struct Sheet {
    const char* name;
    QImage paper;
    Scan expected;
};

class ChartPages : public ::testing::TestWithParam<Devices> {
protected:
    void SetUp() override
    {
        const PrinterModel& printer = GetParam().printer;
        SimulatedPrinter device(printer);
        PatchChart printed;
        printed.PrintChart(device, "Oficina color", "Normal", "19/12/26");
        pages_ = device.Pages();
        ASSERT_EQ(2u, pages_.size());
    }

    // Sheets of something else, as this printer prints them.
    std::vector<Sheet> ForeignSheets() const
    {
        const PrinterModel& printer = GetParam().printer;
        return { { "ShuffledChart", PrintedPicture(printer, ShuffledChart()), Scan::NotAChartPage },
                 { "Landscape", PrintedPicture(printer, Landscape()), Scan::NotAChartPage },
                 { "Portrait", PrintedPicture(printer, Portrait()), Scan::NotAChartPage },
                 { "DarkToLight", PrintedPicture(printer, DarkToLight()), Scan::NotAChartPage },
                 { "LightToDark", Turned(PrintedPicture(printer, DarkToLight())), Scan::NotAChartPage },
                 { "DarkToLightAcross", PrintedPicture(printer, DarkToLight(true)), Scan::NotAChartPage },
                 { "Blank", PrintedPicture(printer, Canvas()), Scan::NotAChartPage } };
    }

    Scan ScanSheet(const QImage& paper, int page)
    {
        ScannerHandle scanner(FlatbedScanner(paper, Bed(GetParam()), seed_++));
        return chart_.ScanPage(scanner, page);
    }

    // The wrong sheets for `page`, the chart's pages first.
    std::vector<Sheet> WrongSheets(int page, const std::vector<Sheet>& foreign) const
    {
        const QImage& asked = pages_[std::size_t(page)];
        const QImage& other = pages_[std::size_t(1 - page)];
        std::vector<Sheet> sheets { { "OtherPage", other, Scan::OtherPage },
                                    { "Turned", Turned(asked), Scan::Turned },
                                    { "OtherPageTurned", Turned(other), Scan::Turned } };
        for (const Sheet& sheet : foreign) sheets.push_back(sheet);
        return sheets;
    }

    // Where the sink sees the label line of a sheet.
    LabelPlace LabelOf(const QImage& paper)
    {
        MeasuredCube sheet;
        sheet.CreateRgb(9);
        sheet.SetLayout(PatchChart::kColumns, PatchChart::kRows);
        ChartSheetSink sink(&sheet);
        ScannerHandle scanner(FlatbedScanner(paper, Bed(GetParam()), seed_++));
        scanner.SetResolution(IntPair(120, 120));
        scanner.Scan(sink);
        return sink.Label();
    }

    int MeasuredOnPage(int page) const
    {
        const int first = page * PatchChart::kPatchesPerPage;
        return chart_.Measured().CountMeasured(first, first + PatchChart::PatchesOnPage(page));
    }

    PatchChart chart_;
    std::vector<QImage> pages_;
    unsigned seed_ = 11;
};

TEST_P(ChartPages, BothPagesAreTakenAndEveryWrongSheetIsToldForWhatItIs)
{
    // Asked for page 1 first, as the wizard does; a refused sheet leaves the
    // page to scan again.
    const std::vector<Sheet> foreign = ForeignSheets();
    for (const Sheet& sheet : WrongSheets(0, foreign)) {
        EXPECT_EQ(sheet.expected, ScanSheet(sheet.paper, 0)) << sheet.name << " for page 1";
        EXPECT_EQ(0, MeasuredOnPage(0)) << sheet.name << " for page 1";
    }
    ASSERT_EQ(Scan::Complete, ScanSheet(pages_[0], 0)) << "page 1";
    EXPECT_EQ(PatchChart::PatchesOnPage(0), MeasuredOnPage(0));

    for (const Sheet& sheet : WrongSheets(1, foreign)) {
        EXPECT_EQ(sheet.expected, ScanSheet(sheet.paper, 1)) << sheet.name << " for page 2";
        EXPECT_EQ(0, MeasuredOnPage(1)) << sheet.name << " for page 2";
        EXPECT_EQ(PatchChart::PatchesOnPage(0), MeasuredOnPage(0)) << sheet.name << " for page 2";
    }
    ASSERT_EQ(Scan::Complete, ScanSheet(pages_[1], 1)) << "page 2";
    EXPECT_TRUE(chart_.Measured().IsComplete());
}

// The label line is seen below the patches of either page, and above them
// when the page is turned; no patch counts as the label, however red.
TEST_P(ChartPages, TheLabelLineIsSeenWhereThePageLaysIt)
{
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(LabelPlace::AtEnd, LabelOf(pages_[std::size_t(page)])) << "page " << page + 1;
        EXPECT_EQ(LabelPlace::AtStart, LabelOf(Turned(pages_[std::size_t(page)]))) << "page " << page + 1;
    }
    // An orange sun near the top of a photo is no label.
    EXPECT_EQ(LabelPlace::Unseen, LabelOf(PrintedPicture(GetParam().printer, Landscape())));
}

INSTANTIATE_TEST_SUITE_P(Devices, ChartPages, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Devices>& info) { return std::string(info.param.name); });

}
