/*
 * Cuts a scan area into horizontal bands of 24-bit rows and fills them from a bitmap file or from
 * the scanner driver. The base class keeps the geometry: ReadAll asks the derived ReadBand for a
 * band, copies its rows to the target and moves on with NextBand until the area's height is
 * reached. Band and target rows lie bottom-up in memory, so row numbers are counted back from the
 * end of the band or image. A derived constructor replaces the base's geometry with that of its
 * own source, before any band bitmap is made.
 */
#include "scanner/BandReaders.h"

#include "imaging/PackedDib.h"
#include "imaging/WholeTruncation.h"

#include <QFileDialog>
#include <QString>

#include <algorithm>
#include <cstring>

inline namespace COPIVA_PIXEL_NS {
namespace {

// Rounds a row up to a multiple of 4 bytes: 150 becomes 152, and 152 stays.
std::int64_t PaddedRow(std::int64_t bytes) { return (bytes + 3) & ~std::int64_t(3); }

}

CBandReader::CBandReader(CScanArea* area, const DoubleRect* crop) : area_(area)
{
    const double res = area->GetResolution();
    const double zoom = area->GetZoom();
    if (crop) {
        // The crop's edges are whole hundredths: 0.29 inch at 100 dpi is 29 pixels.
        auto scale = [&](double inches) { return int(TruncateKeepingWhole(inches * zoom * res / 100)); };
        areaRect_ = IntRect(scale(crop->left), scale(crop->top), scale(crop->right), scale(crop->bottom));
        // The width is scaled from the difference, not taken from the truncated edges, so the two
        // can differ by a pixel: at 100 dpi without zoom, 0.296 to 1.292 inch gives edges 29 and
        // 129 but a width of 99.
        bandRight_ = scale(crop->right - crop->left);
    } else {
        area->GetAreaRectPixels(areaRect_);
        bandRight_ = areaRect_.Width();
    }
    // The first band is cut to the area; an inverted crop has a negative height and gives an empty
    // band.
    bandEnd_ = std::min(area->GetBandHeight(), std::max(AreaHeight(), 0));
}

// The base has no source; the 0 ends ReadAll at its first band.
int CBandReader::ReadBand(CBandDib*) { return 0; }

// With 250 rows and bands of 100, bandEnd_ runs 100, 200, 250. The next call sets bandFirst_ to
// 250 and answers false.
bool CBandReader::NextBand()
{
    bandFirst_ = bandEnd_;
    bandEnd_ = std::min(bandEnd_ + area_->GetBandHeight(), AreaHeight());
    return bandFirst_ < AreaHeight();
}

// Sized from the current band. ReadAll makes it once, before any NextBand, because no later band
// is taller than the first.
std::unique_ptr<CBandDib> CBandReader::MakeBandDib() const
{
    auto band = std::make_unique<CBandDib>(QSize(bandRight_ - bandLeft_, bandEnd_ - bandFirst_));
    band->setDPI(QSize(area_->GetResolution(), area_->GetResolution()));
    return band;
}

std::unique_ptr<CBandDib> CBandReader::MakeFullDib() const
{
    auto full = std::make_unique<CBandDib>(QSize(bandRight_ - bandLeft_, area_->GetHeightPixels()));
    full->setDPI(QSize(area_->GetResolution(), area_->GetResolution()));
    return full;
}

// Returns the last ReadBand answer, so 0 can follow bands that were already copied. The target
// must be 24-bit, as rows are copied byte for byte.
int CBandReader::ReadAll(CTarnDib& target)
{
    auto band = MakeBandDib();
    if (band->IsEmpty() || target.IsEmpty() || target.getBitsPerPixel() != 24) return 0;
    const std::size_t rowBytes = std::size_t(std::min(band->getStride(), target.getStride()));
    int answer = 0;
    for (;;) {
        answer = ReadBand(band.get());
        if (answer == 0) break;
        // The last band may hold fewer rows than the bitmap has, so the line count limits the
        // copy.
        const int lines = band->GetLineCount();
        for (int r = 0; r < lines; ++r) {
            // Band memory row r is image row first + lines - 1 - r.
            const int targetRow = target.getHeight() - (bandFirst_ + lines - r);
            if (targetRow >= 0 && targetRow < target.getHeight())
                std::memcpy(target.getLineStart(targetRow), band->getLineStart(r), rowBytes);
        }
        if (!NextBand()) break;
    }
    return answer;
}

std::optional<std::filesystem::path> CBmpFileBandReader::AskForBitmapFile()
{
    const QString name
        = QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("Windows Bitmap (*.bmp)"));
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
}

// Each early return leaves bitmap_ empty and the base's crop geometry in force; ReadBand then
// answers 1 without copying a row.
CBmpFileBandReader::CBmpFileBandReader(CScanArea* area, const DoubleRect* crop, const FileChooser& choose)
    : CBandReader(area, crop)
{
    auto path = choose ? choose() : std::nullopt;
    if (!path) return;
    auto block = ReadDibFile(*path);
    if (!block) return;
    auto bytes = std::make_unique<std::byte[]>(block->size());
    std::memcpy(bytes.get(), block->data(), block->size());
    auto bitmap = std::make_unique<CTarnDib>();
    // Bands are 24-bit: a bitmap of another depth is not taken.
    if (!bitmap->Attach(std::move(bytes), block->size()) || bitmap->getBitsPerPixel() != 24) return;
    bitmap_ = std::move(bitmap);
    const int width = bitmap_->getWidth(), height = bitmap_->getHeight();
    bandLeft_ = 0;
    bandFirst_ = 0;
    bandRight_ = width;
    bandEnd_ = std::min(area->GetBandHeight(), height);
    areaRect_ = IntRect(0, 0, width, height);
    // The crop is built from the area's width and height as they stand after the new pixel size is
    // set, so it covers the whole bitmap.
    area->SetAreaPixels(width, height);
    area->SetCropRect({ 0, 0, area->GetWidth(), area->GetHeight() });
}

int CBmpFileBandReader::ReadBand(CBandDib* band)
{
    band->ResetLineCount();
    if (!bitmap_) return 1;
    const int height = bitmap_->getHeight();
    // For the last 50 rows of a 250-row file, bandEnd_ is 250 and file memory rows 0 to 49 are
    // copied.
    const int rows = std::min(bandEnd_ - bandFirst_, band->getHeight());
    const std::size_t rowBytes = std::size_t(std::min(band->getStride(), bitmap_->getStride()));
    for (int i = 0; i < rows; ++i) {
        // Band memory row i is image row end - 1 - i, file memory row
        // height - end + i.
        const int fileRow = height - bandEnd_ + i;
        if (fileRow >= 0 && fileRow < height)
            std::memcpy(band->getLineStart(i), bitmap_->getLineStart(fileRow), rowBytes);
    }
    band->SetLineCount(rows);
    return 1;
}

CDriverBandReader::CDriverBandReader(CScanArea* area, const DoubleRect& crop, int zoomPercent, bool draft, bool grey,
                                     PMDriver::Loader loader)
    : CBandReader(area, &crop), grey_(grey)
{
    CurrentDirectorySaver keepDirectory;
    const int res = area->GetResolution();
    // When the driver lacks the wanted resolution but has half of it, the scan runs at half and
    // ReadBand doubles lines and pixels. With neither available, the wanted value is passed on
    // unchanged.
    half_ = !area->HasResolution(res) && area->HasResolution(res / 2);
    settings_.brightness = settings_.colourCorrection = settings_.feedOption = settings_.halftone = 0;
    settings_.sharpness = settings_.scanPass = settings_.tet = settings_.aas = 0;
    settings_.gamma = 100;
    settings_.magnification = zoomPercent;
    settings_.resolution = half_ ? res / 2 : res;
    settings_.scanSpeed = draft ? 1 : 0;
    settings_.pixelType = grey ? scannerdriver::kPixelGrey : scannerdriver::kPixelColour;
    settings_.scanMode = draft ? 0 : 1;

    driver_ = std::make_unique<PMDriver>(std::move(loader));
    auto hundredths = [](double inches) { return std::int32_t(TruncateKeepingWhole(inches * 100)); };
    const HundredthsRect rect { hundredths(crop.left), hundredths(crop.top), hundredths(crop.right),
                                hundredths(crop.bottom) };
    // Pixels come from the same whole hundredths the driver gets, at the wanted resolution even
    // when half_ is set: 150 percent at 300 dpi is 450 per inch, so 29 hundredths give 130 pixels.
    const std::int64_t perInch = std::int64_t(zoomPercent) * res / 100;
    bandRight_ = int((rect.right - rect.left) * perInch / 100);
    areaRect_ = IntRect(int(rect.left * perInch / 100), int(rect.top * perInch / 100), int(rect.right * perInch / 100),
                        int(rect.bottom * perInch / 100));
    bandEnd_ = std::min(area->GetBandHeight(), std::max(AreaHeight(), 0));
    reader_ = std::make_unique<ScanReader>(*driver_, rect, settings_);

    const int d = half_ ? 2 : 1;
    // A colour band 101 pixels wide, scanned at half, needs 50 * 3 = 150 bytes, padded to 152; 100
    // band rows then take 7600 bytes.
    const std::int64_t line = PaddedRow(std::int64_t(std::max(GetBandWidth(), 0)) / d * (grey ? 1 : 3));
    const std::int64_t size = line * std::max(area->GetBandHeight(), 1) / d;
    ready_ = reader_->Begin() == ImageSource::kReady;
    // Read returns its byte count as an int, so the buffer must stay below 2^31 bytes.
    if (ready_ && size > 0 && size < (std::int64_t(1) << 31))
        buffer_.resize(std::size_t(size));
    else
        ready_ = false;
}

// The reader refers to *driver_ without owning it, so the scan is ended here while both objects
// still exist.
CDriverBandReader::~CDriverBandReader()
{
    if (reader_) reader_->End();
}

int CDriverBandReader::ReadBand(CBandDib* band)
{
    if (!ready_) return 0;
    band->ResetLineCount();
    const int n = reader_->Read(buffer_);
    ImageInfo info;
    reader_->GetInfo(info);
    const std::int64_t sourceLine = info.BytesPerLine();
    if (n <= 0 || sourceLine <= 0) return 0;
    const int d = half_ ? 2 : 1;
    // The driver may deliver fewer lines than asked; the count comes from the bytes read. Three
    // lines at half resolution fill six rows.
    const int lines = int(n / sourceLine);
    // Doubled lines never run past the band.
    const int rows = std::min(lines * d, band->getHeight());
    const int pixels = std::min(band->getWidth(), info.width * d);
    const int step = grey_ ? 1 : 3;
    for (int k = 0; k < rows; ++k) {
        const std::uint8_t* in = buffer_.data() + std::size_t(k / d) * std::size_t(sourceLine);
        // The scanner's top line goes to the band's top data row.
        unsigned char* out = band->getLineStart(rows - 1 - k);
        for (int x = 0; x < pixels; ++x) {
            // With d = 2, output pixels 0 and 1 both read source pixel 0, just as rows 0 and 1
            // share a source line. The source is red first and the band blue first, hence the
            // crossed indexes.
            const std::uint8_t* p = in + std::size_t(x / d) * step;
            out[3 * x] = grey_ ? p[0] : p[2];
            out[3 * x + 1] = grey_ ? p[0] : p[1];
            out[3 * x + 2] = p[0];
        }
    }
    band->SetLineCount(rows);
    return 1;
}

// Only tells the driver to stop; draining and closing are left to the destructor through
// ScanReader::End.
void CDriverBandReader::End() { driver_->Abort(); }

}
