#pragma once

// Stand-ins for the hardware around the chart: a print surface over an
// image, a simulated printer with a known colour response, and scanners that
// deliver an image (as it stands, or as a simulated flatbed sees a paper).

#include "PrintSurface.h"

#include "scanner/Scanner.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>
#include <string>
#include <vector>

using Rgb = std::array<int, 3>;

// Reads the row directly for speed, so the image must be RGB888 and the position inside it;
// neither is checked.
inline Rgb PixelOf(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + x * 3;
    return { p[0], p[1], p[2] };
}

// Values have to lie in 0 to 255, as the cast keeps just the low byte. The non-const row access
// also detaches an image that shares its data, so other copies keep their pixels.
inline void SetPixel(QImage& image, int x, int y, const Rgb& rgb)
{
    uchar* p = image.scanLine(y) + x * 3;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uchar>(rgb[c]);
}

// A page as device pixels (RGB888), white where nothing was drawn.
class RasterSurface : public PrintSurface {
public:
    // Keeps the request itself, since the page afterwards holds nothing but the pixels of the
    // letters.
    struct TextCall {
        int centreX, top;
        std::string text;
        TextStyle style;
    };

    RasterSurface(int dpiX, int dpiY, int width, int height)
        : dpi_(dpiX, dpiY), image_(width, height, QImage::Format_RGB888)
    {
        // A new QImage has undefined contents, so the white paper has to be painted.
        image_.fill(Qt::white);
    }

    IntPair DotsPerInch() const override { return dpi_; }
    int PrintableWidth() const override { return image_.width(); }

    void DrawImage(const IntRect& target, const QImage& source) override
    {
        const QImage image = source.convertToFormat(QImage::Format_RGB888);
        // Clips to the page, while the source position is still measured from the target's true
        // edge, so a partly visible image keeps its scale. An empty target skips the loops and
        // with them the division by its size.
        for (int y = std::max(0, target.Top()); y < std::min(target.Bottom(), image_.height()); ++y) {
            const int sy = (y - target.Top()) * image.height() / target.Height();
            for (int x = std::max(0, target.Left()); x < std::min(target.Right(), image_.width()); ++x) {
                // Takes the nearest source pixel without smoothing: with 3 pixels on 30, positions
                // 0 to 9 show the first, 10 to 19 the second.
                const int sx = (x - target.Left()) * image.width() / target.Width();
                SetPixel(image_, x, y, PixelOf(image, sx, sy));
            }
        }
    }

    void DrawCenteredText(int centreX, int top, std::string_view text, const TextStyle& style) override
    {
        texts_.push_back({ centreX, top, std::string(text), style });
        QPainter painter(&image_);
        QFont font("DejaVu Sans Mono");
        // Qt accepts no pixel size below 1. The style's character width plays no part in the
        // drawing and is kept in the recorded call.
        font.setPixelSize(std::max(1, style.height));
        painter.setFont(font);
        painter.setPen(QColor(style.red, style.green, style.blue));
        // The length is passed because a string view need not end in a zero byte.
        const QString line = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
        const int width = painter.fontMetrics().horizontalAdvance(line);
        painter.drawText(QRect(centreX - width / 2, top, width, style.height), Qt::AlignCenter, line);
    }

    const QImage& Image() const { return image_; }
    const std::vector<TextCall>& Texts() const { return texts_; }

private:
    IntPair dpi_;
    QImage image_;
    std::vector<TextCall> texts_;
};

// A printer's colour response: input values to the colour on paper (in
// linear light), with a paper white, a black floor and some cross-talk
// between the inks. The defaults are the project's usual test printer; the
// other members make the printers that real users have.
struct PrinterModel {
    Rgb paper { 246, 241, 232 };
    Rgb black { 34, 30, 40 };
    double gamma = 1.7;
    // How much of each channel comes from the channel itself, the next one
    // and the one after (red, green, blue in a ring). Gamma and mix make an
    // additive printer.
    std::array<double, 3> mix { 0.82, 0.12, 0.06 };
    // Per channel, midtones pulled down (above 1) or lifted (below 1): a cast.
    std::array<double, 3> cast { 1.0, 1.0, 1.0 };
    // A subtractive printer instead: cyan, magenta and yellow inks laid as
    // much as the input lacks, spread by dot gain, that also absorb some of
    // the other two colours.
    bool subtractive = false;
    double dotGain = 0.0;  // coverage added at 50 %
    double unwanted = 0.0; // a scale for each ink's absorption of the other colours
    // Every printed colour a little off, up to +-patchNoise levels, as ink
    // laid unevenly (it does not average away over a patch).
    int patchNoise = 0;
    unsigned noiseSeed = 0;

    Rgb Print(const Rgb& in) const
    {
        double lin[3];
        if (subtractive)
            Subtract(in, lin);
        else
            Mix(in, lin);
        Rgb out {};
        for (int c = 0; c < 3; ++c) {
            const double toned = std::pow(lin[c], cast[std::size_t(c)]);
            out[c] = static_cast<int>(std::lround(black[c] + (paper[c] - black[c]) * toned));
        }
        if (patchNoise > 0) {
            std::seed_seq seed { noiseSeed, unsigned(in[0]), unsigned(in[1]), unsigned(in[2]) };
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> jitter(-patchNoise, patchNoise);
            for (int& v : out) v = std::clamp(v + jitter(random), 0, 255);
        }
        return out;
    }

private:
    void Mix(const Rgb& in, double lin[3]) const
    {
        double own[3];
        for (int c = 0; c < 3; ++c) own[c] = std::pow(in[c] / 255.0, gamma);
        for (int c = 0; c < 3; ++c) lin[c] = mix[0] * own[c] + mix[1] * own[(c + 1) % 3] + mix[2] * own[(c + 2) % 3];
    }

    void Subtract(const Rgb& in, double lin[3]) const
    {
        // Absorption of ink k (cyan, magenta, yellow) in channel c.
        const double absorbs[3][3] = {
            { 1.0, 0.25 * unwanted, 0.10 * unwanted },
            { 0.10 * unwanted, 1.0, 0.35 * unwanted },
            { 0.02 * unwanted, 0.10 * unwanted, 1.0 },
        };
        double cover[3];
        for (int k = 0; k < 3; ++k) {
            const double a = 1.0 - in[k] / 255.0;
            cover[k] = std::min(1.0, a + 4.0 * dotGain * a * (1.0 - a));
        }
        for (int c = 0; c < 3; ++c) {
            double reflected = 1.0;
            for (int k = 0; k < 3; ++k) reflected *= 1.0 - cover[k] * absorbs[k][c];
            lin[c] = std::max(0.0, reflected);
        }
    }
};

// A scanner's own response to the colour on paper: per channel a tone curve
// from its black to its white (read where the paper is `whiteAt`), after the
// colour filters let some of the neighbouring channels through (in linear
// light: red and blue each see `near` of green and `far` of each other, green
// sees `near` of both).
struct ScannerModel {
    ScannerModel() : ScannerModel(3, 252, { 255, 255, 255 }) { }
    ScannerModel(int black, int white, Rgb whiteAt, double gamma = 0.9, double near = 0.0, double far = 0.0)
        : near_(near), far_(far)
    {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) {
                const double x = std::min(1.0, v / double(whiteAt[std::size_t(c)]));
                table[c][v]
                    = static_cast<int>(std::lround(black + double(white - black) * std::pow(x, gamma + 0.04 * c)));
            }
    }
    Rgb See(const Rgb& paper) const
    {
        Rgb lit = paper;
        if (near_ > 0 || far_ > 0) {
            const double r = paper[0], g = paper[1], b = paper[2];
            lit[0] = static_cast<int>(std::lround((1 - near_ - far_) * r + near_ * g + far_ * b));
            lit[1] = static_cast<int>(std::lround((1 - 2 * near_) * g + near_ * r + near_ * b));
            lit[2] = static_cast<int>(std::lround((1 - near_ - far_) * b + near_ * g + far_ * r));
        }
        return { table[0][lit[0]], table[1][lit[1]], table[2][lit[2]] };
    }

    int table[3][256];

private:
    double near_, far_;
};

// Letter paper out of a printer at 300 dpi whose printable area starts at an
// offset; every page's surface is that printable area.
class SimulatedPrinter : public PrintDocument {
public:
    static constexpr int kDpi = 300;
    static constexpr double kOffsetX = 0.17, kOffsetY = 0.21;

    explicit SimulatedPrinter(PrinterModel model = {}) : model_(model) { }

    void StartDoc(std::string_view name) override { name_ = std::string(name); }
    PrintSurface& StartPage() override
    {
        const int width = static_cast<int>((8.5 - 2 * kOffsetX) * kDpi);
        const int height = static_cast<int>((11.0 - 2 * kOffsetY) * kDpi);
        surface_ = std::make_unique<RasterSurface>(kDpi, kDpi, width, height);
        return *surface_;
    }
    void EndPage() override
    {
        QImage paper(static_cast<int>(8.5 * kDpi), 11 * kDpi, QImage::Format_RGB888);
        const Rgb white = model_.Print({ 255, 255, 255 });
        const QImage& page = surface_->Image();
        std::unordered_map<std::uint32_t, Rgb> printed; // the page has few distinct colours
        const int ox = static_cast<int>(kOffsetX * kDpi), oy = static_cast<int>(kOffsetY * kDpi);
        for (int y = 0; y < paper.height(); ++y) {
            std::uint32_t lastKey = 0xffffffff; // pixels come in runs of one colour
            Rgb last {};
            for (int x = 0; x < paper.width(); ++x) {
                const int px = x - ox, py = y - oy;
                const bool inside = px >= 0 && py >= 0 && px < page.width() && py < page.height();
                if (!inside) {
                    SetPixel(paper, x, y, white);
                    continue;
                }
                const Rgb in = PixelOf(page, px, py);
                const std::uint32_t key = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]);
                if (key != lastKey) {
                    auto found = printed.find(key);
                    if (found == printed.end()) found = printed.emplace(key, model_.Print(in)).first;
                    lastKey = key;
                    last = found->second;
                }
                SetPixel(paper, x, y, last);
            }
        }
        texts_.push_back(surface_->Texts());
        pages_.push_back(std::move(paper));
        surface_.reset();
    }
    void EndDoc() override { ended_ = true; }

    const std::vector<QImage>& Pages() const { return pages_; }
    const std::vector<std::vector<RasterSurface::TextCall>>& Texts() const { return texts_; }
    const std::string& DocumentName() const { return name_; }
    bool Ended() const { return ended_; }

private:
    PrinterModel model_;
    std::unique_ptr<RasterSurface> surface_;
    std::vector<QImage> pages_;
    std::vector<std::vector<RasterSurface::TextCall>> texts_;
    std::string name_;
    bool ended_ = false;
};

inline void FillImagePixel(RgbPixel& pixel, const Rgb& rgb)
{
    pixel = RgbPixel(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                     static_cast<std::uint8_t>(rgb[2]));
}

// Delivers lines computed by a function of (x, y) in strips, as any scanner.
class FunctionScanner : public Scanner {
public:
    using LineSource = std::function<void(int y, std::vector<Rgb>& line)>;

    // The strip height of 37 rarely divides an image evenly, which exercises a shorter last strip:
    // 100 lines arrive as 37, 37 and 26.
    FunctionScanner(int width, int height, IntPair reported, LineSource source, int stripLines = 37)
        : width_(width), height_(height), reported_(reported), source_(std::move(source)), stripLines_(stripLines)
    {
    }

    std::string GetName() override { return "simulated"; }
    std::string GetRomVersion() override { return {}; }
    void GetResolutions(std::vector<IntPair>& list) override { list.push_back(IntPair(120)); }
    // Settings are kept for tests to inspect and do not influence the lines delivered.
    void SetResolution(const IntPair& resolution) override { resolution_ = resolution; }
    void SetMagnification(double percent) override { magnification_ = percent; }
    void Reset() override { ++resets_; }
    ScanRect GetMaxScanArea() override { return ScanRect(0, 0, 8.5, 11.7); }
    void SetScanArea(const ScanRect& area) override { area_ = area; }
    void SetDraftMode(bool) override { }
    void GetZoomRange(double* minimum, double* maximum, double* step) override { *minimum = *maximum = *step = 100; }

    ScanStrip* StartScan() override
    {
        ScanStrip* strip = NewStrip(stripLines_, width_, reported_);
        SetStripArea(IntRect(0, 0, width_, height_));
        // First and end line both 0 mean that the strip holds no lines yet. Resetting the counter
        // lets the same scanner scan again from the top.
        SetStripFirstLine(0);
        SetStripEndLine(0);
        next_ = 0;
        return strip;
    }
    bool ReadStrip() override
    {
        // Lines are asked of the source in rising order, one call each, so a source with its own
        // random state gives the same scan every time for the same seed.
        const int first = next_;
        const int end = std::min(height_, first + stripLines_);
        std::vector<Rgb> line(static_cast<std::size_t>(width_));
        for (int y = first; y < end; ++y) {
            source_(y, line);
            // Rows count from the top of the strip, not of the page.
            RgbPixel* row = Strip()->RowPtr(y - first);
            for (int x = 0; x < width_; ++x) FillImagePixel(row[x], line[static_cast<std::size_t>(x)]);
        }
        SetStripFirstLine(first);
        SetStripEndLine(end);
        next_ = end;
        // True comes with the last lines, not after them, so the caller has to use this strip
        // before it stops.
        return next_ >= height_;
    }
    void AbortScan() override { }

    IntPair resolution_;
    double magnification_ = 0;
    ScanRect area_;
    int resets_ = 0;

private:
    int width_, height_;
    IntPair reported_;
    LineSource source_;
    int stripLines_;
    int next_ = 0;
};

// A scanner over an image that is already at the scan's resolution.
inline std::unique_ptr<FunctionScanner> ImageScanner(const QImage& image, IntPair reported = IntPair(120))
{
    // The lambda holds this copy by value, so the caller's image may go away while the scanner is
    // in use.
    const QImage copy = image.convertToFormat(QImage::Format_RGB888);
    return std::make_unique<FunctionScanner>(copy.width(), copy.height(), reported,
                                             [copy](int y, std::vector<Rgb>& line) {
                                                 for (int x = 0; x < copy.width(); ++x)
                                                     line[static_cast<std::size_t>(x)] = PixelOf(copy, x, y);
                                             });
}

// A flatbed at 120 dpi seeing a 300 dpi paper laid on its bed at an offset
// and turned by a small angle, through its own response, a slight blur and
// noise. It scans the chart's area of the bed (0.1 to 8.1 by 0.1 to 11.0).
struct FlatbedModel {
    double paperLeft = 0.06, paperTop = 0.09; // inches on the bed
    double skewDegrees = 0.4;
    int noise = 2; // up to +-noise levels
    // Seen wherever the bed is not covered by paper. It passes through the scanner's response like
    // any other colour.
    Rgb lid { 250, 250, 250 };
    ScannerModel response;
};

inline std::unique_ptr<FunctionScanner> FlatbedScanner(const QImage& paper, const FlatbedModel& model, unsigned seed)
{
    constexpr int kDpi = 120;
    const int width = 8 * kDpi;
    const int height = static_cast<int>(10.9 * kDpi);
    auto copy = std::make_shared<const QImage>(paper.convertToFormat(QImage::Format_RGB888));
    auto random = std::make_shared<std::mt19937>(seed);
    return std::make_unique<FunctionScanner>(width, height, IntPair(kDpi), [=](int y, std::vector<Rgb>& line) {
        const uchar* bits = copy->constBits();
        const qsizetype bytesPerLine = copy->bytesPerLine();
        const int paperWidth = copy->width(), paperHeight = copy->height();
        const double angle = model.skewDegrees * 3.14159265358979 / 180.0;
        const double cs = std::cos(angle), sn = std::sin(angle);
        std::uniform_int_distribution<int> jitter(-model.noise, model.noise);
        for (int x = 0; x < width; ++x) {
            const double bedX = 0.1 + (x + 0.5) / kDpi - model.paperLeft;
            const double bedY = 0.1 + (y + 0.5) / kDpi - model.paperTop;
            const double u = (cs * bedX + sn * bedY) * 300.0;
            const double v = (-sn * bedX + cs * bedY) * 300.0;
            const int cx = static_cast<int>(std::floor(u)), cy = static_cast<int>(std::floor(v));
            // A 3 x 3 box of paper pixels: the optics' slight blur.
            int sum[3] = { 0, 0, 0 };
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = cx + dx, py = cy + dy;
                    if (px >= 0 && py >= 0 && px < paperWidth && py < paperHeight) {
                        const uchar* seen = bits + std::ptrdiff_t(py) * bytesPerLine + px * 3;
                        for (int c = 0; c < 3; ++c) sum[c] += seen[c];
                    } else {
                        for (int c = 0; c < 3; ++c) sum[c] += model.lid[std::size_t(c)];
                    }
                }
            const Rgb blurred { sum[0] / 9, sum[1] / 9, sum[2] / 9 };
            Rgb out = model.response.See(blurred);
            for (int c = 0; c < 3; ++c) out[c] = std::clamp(out[c] + jitter(*random), 0, 255);
            line[static_cast<std::size_t>(x)] = out;
        }
    });
}
