/*
 * Carries the chart's abstract page and document calls out on a printer's device context. A small
 * state machine admits calls in the order StartDoc, then StartPage and EndPage for each page, then
 * EndDoc; a call out of turn throws. Drawing goes through one surface that shares the document's
 * context and puts back the settings it changes. A refusal by the device becomes a
 * PrinterDocumentError, and a document still open when its object is destroyed is aborted.
 */
#include "PrinterSurface.h"

#include "imaging/PrinterDevice.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

platform::DeviceContext& ContextOf(PrinterDevice& printer)
{
    platform::DeviceContext* dc = printer.GetDC();
    if (!dc) throw PrinterDocumentError("la impresora no está disponible");
    return *dc;
}

// The image as a bottom-up 24-bit DIB: rows of blue, green, red bytes, each
// padded to a multiple of 4 bytes. The image's own bytes are red, green,
// blue, whatever the build's pixel order.
std::vector<unsigned char> DibRows(const QImage& rgb)
{
    const int width = rgb.width();
    const int height = rgb.height();
    // Rounds the row up to whole groups of 4 bytes: 825 pixels need 2475 bytes, so the stride is
    // 2476 and one zero byte pads each row.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bits(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* in = rgb.constScanLine(y);
        // Image row 0 lands in the last row of the buffer, because a positive height in the header
        // means the rows run from the bottom up.
        unsigned char* out = bits.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return bits;
}

}

IntPair PrinterSurface::DotsPerInch() const
{
    return IntPair(dc_.GetDeviceCaps(platform::LOGPIXELSX), dc_.GetDeviceCaps(platform::LOGPIXELSY));
}

int PrinterSurface::PrintableWidth() const { return dc_.GetDeviceCaps(platform::HORZRES); }

void PrinterSurface::DrawImage(const IntRect& target, const QImage& image)
{
    if (image.isNull() || target.Width() <= 0 || target.Height() <= 0) return;
    // DibRows steps three bytes per pixel, so any other format has to be converted first.
    const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    const std::vector<unsigned char> bits = DibRows(rgb);
    platform::BitmapInfoHeader header;
    header.biWidth = rgb.width();
    header.biHeight = rgb.height();
    // Every device pixel takes one image pixel as it stands.
    const int previousMode = dc_.SetStretchBltMode(platform::COLORONCOLOR);
    const int drawn = dc_.StretchDIBits(target.Left(), target.Top(), target.Width(), target.Height(), 0, 0, rgb.width(),
                                        rgb.height(), bits.data(), header);
    // Restored ahead of the check, so the throw below cannot leave the stretch mode changed.
    dc_.SetStretchBltMode(previousMode);
    if (drawn == platform::GDI_ERROR)
        throw PrinterDocumentError(platform::Refusal("la impresora rechazó una imagen", dc_));
}

void PrinterSurface::DrawCenteredText(int centreX, int top, std::string_view text, const TextStyle& style)
{
    platform::LogFont font;
    font.height = style.height;
    font.width = style.averageWidth;
    font.pitchAndFamily = platform::FF_MODERN;
    const platform::LogFont previousFont = dc_.SelectFont(font);
    const platform::ColorRef previousColour = dc_.SetTextColor(platform::Rgb(style.red, style.green, style.blue));
    const int previousMode = dc_.SetBkMode(platform::TRANSPARENT);
    const int previousAlign = dc_.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    const bool written = dc_.TextOut(centreX, top, text);
    // The reason is put into words before the restoring calls touch the context again; the throw
    // waits until they are done.
    const std::string refusal = written ? std::string() : platform::Refusal("la impresora rechazó un texto", dc_);
    dc_.SetTextAlign(previousAlign);
    dc_.SetBkMode(previousMode);
    dc_.SetTextColor(previousColour);
    dc_.SelectFont(previousFont);
    if (!written) throw PrinterDocumentError(refusal);
}

PrinterDocument::PrinterDocument(platform::DeviceContext& dc) : dc_(dc), surface_(dc) { }

// Members are initialised in declaration order: the hold is taken before the context is fetched,
// and it is released last. If ContextOf throws, the hold already made is released as well.
PrinterDocument::PrinterDocument(PrinterDevice& printer)
    : hold_(std::make_unique<PrinterContextHold>(printer)), dc_(ContextOf(printer)), surface_(dc_)
{
}

PrinterDocument::~PrinterDocument()
{
    // Both InDocument and InPage count as open; after EndDoc the state is Idle and nothing is
    // aborted.
    if (state_ != State::Idle) dc_.AbortDoc();
}

void PrinterDocument::StartDoc(std::string_view name)
{
    if (state_ != State::Idle) throw PrinterDocumentError("ya hay un documento abierto");
    // No cancel dialog for the chart: a procedure of an earlier job must not
    // decide this document.
    dc_.SetAbortProc({});
    if (dc_.StartDoc({ std::string(name) }) <= 0)
        throw PrinterDocumentError(platform::Refusal("la impresora rechazó el documento", dc_));
    // Reached only on success, so a refused start leaves Idle and the destructor has nothing to
    // abort.
    state_ = State::InDocument;
}

PrintSurface& PrinterDocument::StartPage()
{
    if (state_ != State::InDocument)
        throw PrinterDocumentError(state_ == State::Idle ? "no hay ningún documento abierto"
                                                         : "ya hay una página abierta");
    if (dc_.StartPage() <= 0) throw PrinterDocumentError(platform::Refusal("la impresora rechazó una página", dc_));
    state_ = State::InPage;
    // Every page gets the same surface object, bound to the one context.
    return surface_;
}

void PrinterDocument::EndPage()
{
    if (state_ != State::InPage) throw PrinterDocumentError("no hay ninguna página abierta");
    // On refusal the state stays InPage, so EndDoc throws too and the destructor aborts the
    // document.
    if (dc_.EndPage() <= 0) throw PrinterDocumentError(platform::Refusal("la impresora rechazó una página", dc_));
    state_ = State::InDocument;
}

void PrinterDocument::EndDoc()
{
    if (state_ != State::InDocument)
        throw PrinterDocumentError(state_ == State::Idle ? "no hay ningún documento abierto"
                                                         : "todavía hay una página abierta");
    // Set before the call, so a refused end is not followed by an abort in the destructor, and
    // StartDoc may be called again.
    state_ = State::Idle;
    // The document is sent here: a stopped queue or a folder that cannot
    // take the file answers now, and says why.
    if (dc_.EndDoc() <= 0) throw PrinterDocumentError(platform::Refusal("la impresora rechazó el documento", dc_));
}
