/*
 * Draws a print document into a temporary PDF through Qt and hands the finished file to the
 * DocumentOutput. The expected order is StartDoc, then StartPage, drawing and EndPage for each
 * page, then EndDoc or AbortDoc; state_ follows it through Idle, InDocument and InPage, and
 * drawing outside a page is refused. The font, colour, alignment and stretch setters only store
 * values that TextOut and StretchDIBits read when they draw.
 */
#include "PageDeviceContext.h"

#include "platform/DibImage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <system_error>

namespace platform {

PageDeviceContext::PageDeviceContext(PageSetup setup, std::unique_ptr<DocumentOutput> output)
    : setup_(std::move(setup)), output_(std::move(output))
{
}

PageDeviceContext::~PageDeviceContext()
{
    // A document still open when the context goes is abandoned, never sent.
    if (state_ != State::Idle) Discard();
}

int PageDeviceContext::GetDeviceCaps(int index) const
{
    const int dpi = setup_.dpi;
    const QRect paper = setup_.layout.fullRectPixels(dpi);
    const QRect printable = setup_.layout.paintRectPixels(dpi);
    // Rounds to the nearest millimetre: 4960 pixels at 600 dpi are 209.97 mm, answered as 210.
    const auto millimetres = [dpi](int pixels) { return static_cast<int>(std::lround(pixels * 25.4 / dpi)); };
    switch (index) {
    case HORZRES:
        return printable.width();
    case VERTRES:
        return printable.height();
    case HORZSIZE:
        return millimetres(printable.width());
    case VERTSIZE:
        return millimetres(printable.height());
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi;
    case PHYSICALWIDTH:
        return paper.width();
    case PHYSICALHEIGHT:
        return paper.height();
    case PHYSICALOFFSETX:
        return printable.left() - paper.left();
    case PHYSICALOFFSETY:
        return printable.top() - paper.top();
    case RASTERCAPS:
        return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    default:
        return 0;
    }
}

void PageDeviceContext::SetAbortProc(std::function<bool()> abortProc) { abortProc_ = std::move(abortProc); }

int PageDeviceContext::Answer(int answer, std::string reason)
{
    lastError_ = std::move(reason);
    return answer;
}

int PageDeviceContext::StartDoc(const DocInfo& info)
{
    if (state_ != State::Idle) return Answer(SP_ERROR, "ya hay un documento abierto");
    Fallible<std::filesystem::path> workFile = output_->CreateWorkFile();
    if (!workFile) return Answer(SP_ERROR, workFile.Reason());
    workFile_ = std::move(*workFile);
    docName_ = info.docName;

    // Resolution and layout have to be set before the painter begins, since Qt ignores a later
    // change of resolution. With full page off, (0, 0) is the corner of the printable area, which
    // agrees with the sizes and offsets GetDeviceCaps answers.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(workFile_.string()));
    printer_->setResolution(setup_.dpi);
    printer_->setPageLayout(setup_.layout);
    printer_->setFullPage(false);
    printer_->setColorMode(setup_.colour ? QPrinter::Color : QPrinter::GrayScale);
    printer_->setDocName(QString::fromStdString(docName_));
    printer_->setCreator(QStringLiteral("Copiva"));

    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        // The reason is worded before Discard, which clears workFile_. Discard also removes the
        // file here although state_ is still Idle.
        const std::string reason = "cannot draw into the work file " + workFile_.string();
        Discard();
        return Answer(SP_ERROR, reason);
    }
    // Images must reach the page as they are: no lossy compression.
    painter_->setRenderHint(QPainter::LosslessImageRendering, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_ = State::InDocument;
    pagesStarted_ = 0;
    drawnStrips_.clear();
    drawnBytes_ = 0;
    return Answer(++jobNumber_);
}

int PageDeviceContext::StartPage()
{
    if (state_ != State::InDocument)
        return Answer(SP_ERROR,
                      state_ == State::Idle ? "no hay ningún documento abierto" : "ya hay una página abierta");
    // Qt opens the first page with the painter; every further one is new.
    if (pagesStarted_ > 0 && !printer_->newPage())
        return Answer(SP_ERROR, "cannot add a page to the work file " + workFile_.string());
    // Counted only once the page exists: after a failed newPage the state stays InDocument, so
    // EndDoc and AbortDoc still work.
    ++pagesStarted_;
    state_ = State::InPage;
    return Answer(1);
}

int PageDeviceContext::EndPage()
{
    if (state_ != State::InPage) return Answer(SP_ERROR, "no hay ninguna página abierta");
    state_ = State::InDocument;
    if (abortProc_ && !abortProc_()) {
        AbortDoc();
        // Set after AbortDoc, whose own answer would otherwise replace the reason for the
        // cancellation.
        return Answer(SP_ERROR, "el documento se canceló");
    }
    return Answer(1);
}

int PageDeviceContext::EndDoc()
{
    if (state_ == State::Idle) return Answer(SP_ERROR, "no hay ningún documento abierto");
    // Ending the painter completes the PDF, so it comes before delivery, and the painter goes
    // before the printer it draws on. A page still open is accepted here and ends with the
    // document, without asking abortProc_.
    const bool drawn = painter_->end();
    painter_.reset();
    printer_.reset();
    drawnStrips_.clear();
    drawnBytes_ = 0;
    state_ = State::Idle;
    const Outcome delivered = drawn
        ? output_->Deliver(workFile_, docName_)
        : Outcome::Failed("no se puede terminar el archivo de trabajo " + workFile_.string());
    std::error_code error;
    // The work file goes whether or not delivery succeeded; an error in removing it does not
    // change the answer.
    std::filesystem::remove(workFile_, error);
    workFile_.clear();
    return delivered ? Answer(1) : Answer(SP_ERROR, delivered.Reason());
}

int PageDeviceContext::AbortDoc()
{
    if (state_ == State::Idle) return Answer(SP_ERROR, "no hay ningún documento abierto");
    Discard();
    return Answer(1);
}

// Shared by AbortDoc, the destructor and a failed StartDoc, so it copes with a painter already
// gone and an empty path.
void PageDeviceContext::Discard()
{
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    printer_.reset();
    drawnStrips_.clear();
    drawnBytes_ = 0;
    state_ = State::Idle;
    if (!workFile_.empty()) {
        std::error_code error;
        std::filesystem::remove(workFile_, error);
        workFile_.clear();
    }
}

int PageDeviceContext::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                     int srcWidth, int srcHeight, const void* bits, const BitmapInfoHeader& header)
{
    if (state_ != State::InPage) return Answer(GDI_ERROR, "no hay ninguna página abierta");
    // Negative sizes, which mirror the image in GDI, are refused too.
    if (destWidth <= 0 || destHeight <= 0) return Answer(GDI_ERROR, "la imagen no cabe en la página");
    const QImage image = DibRowsToImage(bits, header, xSrc, ySrc, srcWidth, srcHeight);
    if (image.isNull()) return Answer(GDI_ERROR, "the image's header does not describe its rows");
    const QImage drawn = StripImage(image, destWidth, destHeight);
    if (drawn.isNull()) return Answer(GDI_ERROR, "no memory for the image scaled to the page");
    painter_->drawImage(QRect(xDest, yDest, destWidth, destHeight), drawn);
    return Answer(srcHeight);
}

// Returns the strip as it is to be drawn, reusing the earlier result when the same pixels come
// again at the same size and mode. The copy handed back shares its pixel data with the stored one.
QImage PageDeviceContext::StripImage(const QImage& source, int destWidth, int destHeight)
{
    // Enough for the strips of a whole page at photo resolution.
    constexpr std::size_t kMaxDrawnBytes = std::size_t(256) << 20;
    // The pixels of each row, not the padding after them.
    std::size_t key = 0;
    // Padding bytes are never written by DibRowsToImage, so hashing them could give equal strips
    // different keys. A row of 5 RGB pixels hashes 15 of its 16 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(source.width()) * source.depth() / 8;
    for (int y = 0; y < source.height(); ++y) key = qHashBits(source.constScanLine(y), rowBytes, key);
    const auto [first, last] = drawnStrips_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // Equal keys do not prove equal pixels, so the source itself is compared, last because it
        // costs the most.
        const DrawnStrip& strip = it->second;
        if (strip.destWidth == destWidth && strip.destHeight == destHeight && strip.stretchMode == stretchMode_
            && strip.source == source)
            return strip.drawn;
    }
    QImage drawn = StretchSource(source, destWidth, destHeight, stretchMode_);
    const std::size_t bytes = static_cast<std::size_t>(source.sizeInBytes() + drawn.sizeInBytes());
    // A strip beyond the limit is still drawn, just not remembered, and nothing is evicted before
    // the document ends. An unscaled strip counts twice, as source and as drawn: 4960 x 100 pixels
    // take 2,976,000 bytes, so 90 such strips fit.
    if (drawnBytes_ + bytes <= kMaxDrawnBytes) {
        drawnStrips_.emplace(key, DrawnStrip { source, destWidth, destHeight, stretchMode_, drawn });
        drawnBytes_ += bytes;
    }
    return drawn;
}

}

namespace platform {

int PageDeviceContext::SetStretchBltMode(int mode) { return std::exchange(stretchMode_, mode); }

LogFont PageDeviceContext::SelectFont(const LogFont& font) { return std::exchange(font_, font); }

ColorRef PageDeviceContext::SetTextColor(ColorRef colour) { return std::exchange(textColour_, colour); }

int PageDeviceContext::SetBkMode(int mode) { return std::exchange(backgroundMode_, mode); }

int PageDeviceContext::SetTextAlign(int align) { return std::exchange(textAlign_, align); }

namespace {

QFont MakeFont(const LogFont& wanted)
{
    QFont font;
    if (!wanted.faceName.empty()) font.setFamily(QString::fromStdString(wanted.faceName));
    // The mask drops the low pitch bits: 0x31 becomes 0x30, FF_MODERN. A face name given by the
    // caller wins; the family then only guides Qt's substitute.
    switch (wanted.pitchAndFamily & 0xf0) {
    case FF_MODERN:
        font.setStyleHint(QFont::Monospace);
        if (wanted.faceName.empty()) font.setFamily(QStringLiteral("Liberation Mono"));
        break;
    case FF_ROMAN:
        font.setStyleHint(QFont::Serif);
        if (wanted.faceName.empty()) font.setFamily(QStringLiteral("Liberation Serif"));
        break;
    case FF_SWISS:
        font.setStyleHint(QFont::SansSerif);
        if (wanted.faceName.empty()) font.setFamily(QStringLiteral("Liberation Sans"));
        break;
    default:
        break;
    }
    font.setWeight(wanted.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(wanted.italic);
    font.setUnderline(wanted.underline);
    font.setStrikeOut(wanted.strikeOut);
    const int height = wanted.height == 0 ? 12 : std::abs(wanted.height);
    font.setPixelSize(std::max(height, 1));
    if (wanted.height > 0) {
        // A cell height: fit ascent and descent into it.
        const QFontMetricsF metrics(font);
        const double cell = metrics.ascent() + metrics.descent();
        // The first size measures the face, the second corrects it: for a height of 100 with
        // ascent plus descent of 115, 100 * 100 / 115 gives 87.
        if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
    }
    if (wanted.width > 0) {
        // Measured again because the pixel size may have just changed. A wanted width of 12
        // against an average of 8 gives a stretch of 150 percent.
        const QFontMetricsF metrics(font);
        const double average = metrics.averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * wanted.width / average)), 1, 4000));
    }
    return font;
}

}

bool PageDeviceContext::TextOut(int x, int y, std::string_view text)
{
    if (state_ != State::InPage) {
        Answer(0, "no hay ninguna página abierta");
        return false;
    }
    Answer(1);
    const QString string = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const QFont font = MakeFont(font_);
    const QFontMetricsF metrics(font, printer_.get());
    const double width = metrics.horizontalAdvance(string);
    double left = x;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so it is tested first and as a whole;
    // TA_BASELINE (24) and TA_BOTTOM (8) below need the same order.
    if ((textAlign_ & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (textAlign_ & TA_RIGHT)
        left -= width;
    // Qt draws from the baseline. With y 100, ascent 40 and descent 10, the baseline is 140 for
    // top, 90 for bottom and 100 for baseline alignment.
    double baseline = y + metrics.ascent();
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (textAlign_ & TA_BOTTOM)
        baseline = y - metrics.descent();
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    const QColor colour(textColour_ & 0xff, (textColour_ >> 8) & 0xff, (textColour_ >> 16) & 0xff);
    painter_->save();
    painter_->setFont(font);
    if (backgroundMode_ == OPAQUE)
        painter_->fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.height()), Qt::white);
    painter_->setPen(colour);
    painter_->drawText(QPointF(left, baseline), string);
    painter_->restore();
    return true;
}

}
