#pragma once

#include "PrintSurface.h"

#include "platform/DeviceContext.h"

#include <memory>
#include <stdexcept>
#include <string>

class PrinterContextHold;
class PrinterDevice;

// The printer refused a document, a page or a drawing: what it printed is
// not the chart the user is about to measure.
class PrinterDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One page on a printer's device context: device units, origin at the
// printable area (the context's own origin).
class PrinterSurface : public PrintSurface {
public:
    explicit PrinterSurface(platform::DeviceContext& dc) : dc_(dc) { }

    IntPair DotsPerInch() const override;
    int PrintableWidth() const override;
    void DrawImage(const IntRect& target, const QImage& image) override;
    void DrawCenteredText(int centreX, int top, std::string_view text, const TextStyle& style) override;

private:
    platform::DeviceContext& dc_;
};

// A print document on a printer's device context. A document that is still
// open when the object goes (a page failed, or the caller threw) is aborted,
// so no partial document reaches the printer.
class PrinterDocument : public PrintDocument {
public:
    explicit PrinterDocument(platform::DeviceContext& dc);
    // The printer device's current context, which the printer keeps while
    // this object lives; throws when it has none.
    explicit PrinterDocument(PrinterDevice& printer);
    ~PrinterDocument() override;
    PrinterDocument(const PrinterDocument&) = delete;
    PrinterDocument& operator=(const PrinterDocument&) = delete;

    void StartDoc(std::string_view name) override;
    PrintSurface& StartPage() override;
    void EndPage() override;
    void EndDoc() override;

private:
    enum class State { Idle, InDocument, InPage };

    std::unique_ptr<PrinterContextHold> hold_;
    platform::DeviceContext& dc_;
    PrinterSurface surface_;
    State state_ = State::Idle;
};
