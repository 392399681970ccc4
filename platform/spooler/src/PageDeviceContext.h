#pragma once

#include "platform/DeviceContext.h"
#include "platform/Outcome.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {

// Where a finished document goes: a PDF file in a folder, or a print queue.
class DocumentOutput {
public:
    virtual ~DocumentOutput() = default;
    // A new empty file for the document being drawn, or why there can be none.
    virtual Fallible<std::filesystem::path> CreateWorkFile() = 0;
    // Hands the finished work file on; the context removes what is left.
    virtual Outcome Deliver(const std::filesystem::path& workFile, const std::string& docName) = 0;
};

struct PageSetup {
    QPageLayout layout; // paper and printable area
    int dpi = 300;
    bool colour = true;
    int copies = 1;
};

// A device context that draws every document into a PDF work file with the
// printer's page geometry; the origin is the printable area's corner.
class PageDeviceContext final : public DeviceContext {
public:
    PageDeviceContext(PageSetup setup, std::unique_ptr<DocumentOutput> output);
    ~PageDeviceContext() override;

    int GetDeviceCaps(int index) const override;
    void SetAbortProc(std::function<bool()> abortProc) override;
    int StartDoc(const DocInfo& info) override;
    int StartPage() override;
    int EndPage() override;
    int EndDoc() override;
    int AbortDoc() override;
    std::string LastErrorText() const override { return lastError_; }
    int SetStretchBltMode(int mode) override;
    LogFont SelectFont(const LogFont& font) override;
    ColorRef SetTextColor(ColorRef colour) override;
    int SetBkMode(int mode) override;
    int SetTextAlign(int align) override;
    bool TextOut(int x, int y, std::string_view text) override;
    int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, const void* bits, const BitmapInfoHeader& header) override;

private:
    enum class State { Idle, InDocument, InPage };

    void Discard();
    // Keeps the reason of a refusal (empty for a success) and answers `answer`.
    int Answer(int answer, std::string reason = {});
    // The image drawn for a strip: the same QImage again for a strip drawn
    // before in this document (a further copy), which the PDF then holds once.
    QImage StripImage(const QImage& source, int destWidth, int destHeight);

    struct DrawnStrip {
        QImage source;
        int destWidth = 0;
        int destHeight = 0;
        int stretchMode = 0;
        QImage drawn;
    };

    PageSetup setup_;
    std::unique_ptr<DocumentOutput> output_;
    std::function<bool()> abortProc_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::filesystem::path workFile_;
    std::string docName_;
    std::string lastError_;
    State state_ = State::Idle;
    int stretchMode_ = BLACKONWHITE;
    LogFont font_;
    ColorRef textColour_ = Rgb(0, 0, 0);
    int backgroundMode_ = OPAQUE;
    int textAlign_ = TA_LEFT | TA_TOP;
    int pagesStarted_ = 0;
    int jobNumber_ = 0;
    // The strips of this document by a hash of their pixels, up to a bound.
    std::unordered_multimap<std::size_t, DrawnStrip> drawnStrips_;
    std::size_t drawnBytes_ = 0;
};

}
