#include "PageDeviceContext.h"

#include "platform/DibImage.h"

#include <QString>

#include <cmath>
#include <system_error>

namespace platform {

PageDeviceContext::PageDeviceContext(PageSetup setup, std::unique_ptr<DocumentOutput> output)
    : setup_(std::move(setup)), output_(std::move(output))
{
}

PageDeviceContext::~PageDeviceContext()
{
    // A document still open when the context goes is abandoned, never sent.
    if (state_ != State::Idle)
        Discard();
}

int PageDeviceContext::GetDeviceCaps(int index) const
{
    const int dpi = setup_.dpi;
    const QRect paper = setup_.layout.fullRectPixels(dpi);
    const QRect printable = setup_.layout.paintRectPixels(dpi);
    const auto millimetres = [dpi](int pixels) { return static_cast<int>(std::lround(pixels * 25.4 / dpi)); };
    switch (index) {
    case HORZRES: return printable.width();
    case VERTRES: return printable.height();
    case HORZSIZE: return millimetres(printable.width());
    case VERTSIZE: return millimetres(printable.height());
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case PHYSICALWIDTH: return paper.width();
    case PHYSICALHEIGHT: return paper.height();
    case PHYSICALOFFSETX: return printable.left() - paper.left();
    case PHYSICALOFFSETY: return printable.top() - paper.top();
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    default: return 0;
    }
}

void PageDeviceContext::SetAbortProc(std::function<bool()> abortProc) { abortProc_ = std::move(abortProc); }

int PageDeviceContext::StartDoc(const DocInfo& info)
{
    if (state_ != State::Idle)
        return SP_ERROR;
    auto workFile = output_->CreateWorkFile();
    if (!workFile)
        return SP_ERROR;
    workFile_ = *workFile;
    docName_ = info.docName;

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
        Discard();
        return SP_ERROR;
    }
    // Images must reach the page as they are: no lossy compression.
    painter_->setRenderHint(QPainter::LosslessImageRendering, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_ = State::InDocument;
    pagesStarted_ = 0;
    return ++jobNumber_;
}

int PageDeviceContext::StartPage()
{
    if (state_ != State::InDocument)
        return SP_ERROR;
    // Qt opens the first page with the painter; every further one is new.
    if (pagesStarted_ > 0 && !printer_->newPage())
        return SP_ERROR;
    ++pagesStarted_;
    state_ = State::InPage;
    return 1;
}

int PageDeviceContext::EndPage()
{
    if (state_ != State::InPage)
        return SP_ERROR;
    state_ = State::InDocument;
    if (abortProc_ && !abortProc_()) {
        AbortDoc();
        return SP_ERROR;
    }
    return 1;
}

int PageDeviceContext::EndDoc()
{
    if (state_ == State::Idle)
        return SP_ERROR;
    const bool drawn = painter_->end();
    painter_.reset();
    printer_.reset();
    state_ = State::Idle;
    const bool delivered = drawn && output_->Deliver(workFile_, docName_);
    std::error_code error;
    std::filesystem::remove(workFile_, error);
    workFile_.clear();
    return delivered ? 1 : SP_ERROR;
}

int PageDeviceContext::AbortDoc()
{
    if (state_ == State::Idle)
        return SP_ERROR;
    Discard();
    return 1;
}

void PageDeviceContext::Discard()
{
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    printer_.reset();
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
    if (state_ != State::InPage || destWidth <= 0 || destHeight <= 0)
        return GDI_ERROR;
    const QImage image = DibRowsToImage(bits, header, xSrc, ySrc, srcWidth, srcHeight);
    if (image.isNull())
        return GDI_ERROR;
    painter_->drawImage(QRect(xDest, yDest, destWidth, destHeight), image);
    return srcHeight;
}

}
