#pragma once

// A printer made up by the test: the spooler of the imaging tests with a
// device context that keeps every strip it is given, decoded as the real
// page decodes it, and refuses the strips a test names.

#include "FakeSpooler.h"

#include "CopyErrorBox.h"
#include "imaging/CopySettings.h"
#include "imaging/PrinterDevice.h"
#include "platform/DibImage.h"
#include "platform/Profile.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempFolder.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordingSpooler : public FakeSpooler {
public:
    struct Draw {
        int page = 0; // from 1
        int x = 0, y = 0, width = 0, height = 0;
        int xSrc = 0, ySrc = 0, srcWidth = 0, srcHeight = 0;
        platform::BitmapInfoHeader header;
        QImage rows; // the source rows, top row first; null when undecodable
    };

    class RecordingContext : public FakeSpooler::Context {
    public:
        RecordingContext(RecordingSpooler& owner, Geometry geometry) : Context(owner, geometry), owner_(owner) { }
        int StartPage() override
        {
            ++owner_.pages;
            return Context::StartPage();
        }
        int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                          const void* bits, const platform::BitmapInfoHeader& header) override
        {
            Context::StretchDIBits(x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, bits, header);
            Draw draw { owner_.pages, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, header, {} };
            draw.rows = platform::DibRowsToImage(bits, header, xSrc, ySrc, srcWidth, srcHeight);
            const int index = static_cast<int>(owner_.draws.size());
            owner_.draws.push_back(draw);
            if (draw.rows.isNull()) return Refused(platform::GDI_ERROR, "the recorder cannot decode the rows");
            if (owner_.refuse && owner_.refuse(index))
                return Refused(platform::GDI_ERROR, "the recorder refused strip " + std::to_string(index));
            return Refused(srcHeight, {});
        }

    private:
        RecordingSpooler& owner_;
    };

    std::unique_ptr<platform::DeviceContext> CreateDC(std::string_view name,
                                                      const platform::DevModeRecord* record) override
    {
        if (!GetPrinter(name)) return nullptr;
        (void)record;
        return std::make_unique<RecordingContext>(*this, geometry);
    }

    std::vector<Draw> DrawsOnPage(int page) const
    {
        std::vector<Draw> found;
        std::copy_if(draws.begin(), draws.end(), std::back_inserter(found),
                     [page](const Draw& d) { return d.page == page; });
        return found;
    }
    long Count(const std::string& call) const { return std::count(log.begin(), log.end(), call); }

    Geometry geometry;
    std::vector<Draw> draws;
    int pages = 0;
    // Strips (counted from 0 over the whole document) that the device refuses.
    std::function<bool(int)> refuse;
};

// A Windows folder of the test's own naming the recording printer as the
// default, an empty program folder, the copy settings, and a counted error box
// that keeps the reasons it was given.
class RecordingPrinterFixture {
public:
    static constexpr const char* kPrinter = "Recorder";

    RecordingPrinterFixture()
        : windows_("COPIVA_WINDOWS_DIR", windowsFolder_.Path().c_str()),
          program_("COPIVA_PROGRAM_DIR", programFolder_.Path().c_str()), scoped_(spooler_)
    {
        platform::ResolutionInfo dpi { 300, 300 };
        FakeSpooler::Printer& printer = spooler_.Add(kPrinter, "Recording Driver", "LPT1:");
        printer.resolutions = std::vector<platform::ResolutionInfo> { dpi };
        printer.papers = std::vector<platform::PaperInfo> { { "Letter", 2159, 2794 }, { "A4", 2100, 2970 } };
        platform::WriteProfileString("windows", "device", std::string(kPrinter) + ",winspool,LPT1:");
        SetCopySettings(&settings_);
        previousBox_ = SetCopyErrorBoxHookForTesting([this](QWidget*, const std::string& reason) {
            const std::lock_guard lock(reasonsMutex_);
            reasons_.push_back(reason);
            ++errorBoxes;
        });
    }
    ~RecordingPrinterFixture()
    {
        SetCopyErrorBoxHookForTesting(previousBox_);
        SetCopySettings(nullptr);
    }

    RecordingSpooler& Spooler() { return spooler_; }
    CopySettings& Settings() { return settings_; }

    std::atomic<int> errorBoxes { 0 };
    // The reasons the error boxes were shown with, in order.
    std::vector<std::string> ErrorReasons()
    {
        const std::lock_guard lock(reasonsMutex_);
        return reasons_;
    }
    void ClearErrorReasons()
    {
        const std::lock_guard lock(reasonsMutex_);
        reasons_.clear();
    }

private:
    std::mutex reasonsMutex_;
    std::vector<std::string> reasons_;
    TempFolder windowsFolder_;
    TempFolder programFolder_;
    ScopedEnvironment windows_;
    ScopedEnvironment program_;
    RecordingSpooler spooler_;
    platform::ScopedSpoolerForTesting scoped_;
    CopySettings settings_;
    CopyErrorBoxHook previousBox_;
};
