#pragma once

#include "imaging/DataLog.h"
#include "imaging/Geometry.h"
#include "imaging/PaperList.h"
#include "imaging/PrinterCaps.h"
#include "imaging/PrinterDataReaders.h"

#include "platform/DevMode.h"
#include "platform/DeviceContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Spooler;
}

class PrinterDevice;

// Held while a document is open on a printer's device context (the print
// job, the chart's document): the printer keeps that context, and refuses to
// change paper, media type, resolution or profile, until the hold goes.
class PrinterContextHold {
public:
    explicit PrinterContextHold(PrinterDevice& printer);
    ~PrinterContextHold();
    PrinterContextHold(const PrinterContextHold&) = delete;
    PrinterContextHold& operator=(const PrinterContextHold&) = delete;

private:
    PrinterDevice& printer_;
};

// The copier's selected printer: its names, its settings record for the
// current media type, its device context, its papers, its printable area
// and margins in inches, its resolutions and its media types.
class PrinterDevice {
public:
    // The default printer of WIN.INI, through the active spooler.
    PrinterDevice();
    explicit PrinterDevice(PrinterDataReaders readers, platform::Spooler* spooler = nullptr);
    ~PrinterDevice();
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    void ReadDefaultPrinter();
    void SelectPrinter(const std::string& deviceName);
    void Refresh();
    // A new context from the settings record; while a document is open the
    // current one stays and is answered.
    platform::DeviceContext* CreatePrinterDC();
    bool HasOpenDocument() const { return openDocuments_ > 0; }
    platform::DeviceContext* GetDC() const { return dc_.get(); }
    void SetProfileName(const std::string& modelName);

    bool LoadSettingsRecord();
    const platform::DevModeRecord* GetSettingsRecord() const { return record_ ? &*record_ : nullptr; }

    // The papers of the printer from entry 1 on, ended by index 0; nullopt
    // when the printer gives no paper list (nothing is rebuilt then).
    std::optional<std::vector<PaperIndex>> BuildPaperList();
    void GetDefaultPaper(PaperIndex& paper) const { paper = PaperIndex(CurrentPaperList().defaultPaper); }
    void GetPaper(PaperIndex& paper) const { paper = paper_; }
    bool SetPaper(PaperIndex paper);

    void SetImageRect(const DoubleRect& rect);
    void GetImageRect(DoubleRect& rect) const { rect = imageRect_; }
    DoubleRect FitImageRect(const DoubleRect& rect) const;

    double GetMaxPaperWidth() const { return maxPaperWidth_; }
    double GetMaxPaperHeight() const { return maxPaperHeight_; }
    double GetPrintableWidth() const { return printableWidth_; }
    double GetPrintableHeight() const { return printableHeight_; }
    double GetMaxImageWidth() const { return maxImageWidth_; }
    double GetMaxImageHeight() const { return maxImageHeight_; }
    double GetDevicePageWidth() const { return devicePageWidth_; }
    double GetDevicePageHeight() const { return devicePageHeight_; }
    void GetPaperRect(DoubleRect& rect) const { rect = paperRect_; }
    int GetLogPixelsX() const;
    int GetLogPixelsY() const;
    bool IsSupported() const { return supported_; }

    // At copy time, under the tree's shared lock that the caller holds for
    // the records too: the mode chosen by its name in the list shown, found
    // again in the mode names read now. The media type becomes the index the
    // name has now, with that index's settings record, so that the name and
    // the records are of one moment. When the name is no longer there, the
    // list read now is taken (the first mode chosen, the listener told) and
    // the name that went away is answered; nothing to print with it.
    std::optional<std::string> ReadChosenModeAgain();
    // Called when the mode names were read again and differ from the ones
    // shown; from the thread that read them.
    void SetMediaNamesListener(std::function<void()> listener) { mediaNamesListener_ = std::move(listener); }

    bool SetMediaType(MediaType media);
    void GetMediaType(MediaType& media) const { media = media_; }
    void GetDefaultMediaType(MediaType& media) const;

    bool SetResolution(int dpi);
    // (x, y) pairs ended by (0, 0).
    std::vector<IntPair> GetResolutions() const;
    std::string GetDriverVersionText() const;

    void ShowDriverSettings();
    void PrintSetupDialog();

    const std::string& GetDeviceName() const { return deviceName_; }
    const std::string& GetDriverName() const { return driverName_; }
    const std::string& GetPortName() const { return portName_; }
    const std::string& GetProfileFolder() const { return printerFolder_; }
    const std::string& GetProfileName() const { return profileName_; }
    const PrinterCaps& GetCaps() const { return caps_; }
    bool UseLutTransform() const { return true; }
    bool IsBanding() const;

private:
    void BecomeNoPrinter();
    void ReadMargins();
    void ReadPageSize();
    void ComputeMaxPaperSize();
    void TellCapsFallback(const platform::Outcome& read);
    platform::Outcome ReadCaps();
    void LoadMediaTable(const std::string* profileName);
    bool PrinterExists() const;
    bool MergeIntoRecord(const platform::DevMode& fields);
    platform::Fallible<std::vector<std::byte>> ReadSettingsFile(const std::string& fileName) const;

    friend class PrinterContextHold;

    platform::Spooler& spooler_;
    PrinterDataReaders readers_;
    int openDocuments_ = 0;

    double maxPaperWidth_ = 0.0;
    double maxPaperHeight_ = 0.0;
    DoubleRect paperRect_ { 0.0, 0.0, 8.5, 11.0 };
    double printableHeight_ = 0.0;
    double printableWidth_ = 0.0;
    double maxImageHeight_ = 0.0;
    double maxImageWidth_ = 0.0;
    bool supported_ = false;
    std::unique_ptr<platform::DeviceContext> dc_;
    DoubleRect imageRect_;
    double devicePageWidth_ = 0.0;
    double devicePageHeight_ = 0.0;
    MediaType media_ { 0 };
    PaperIndex paper_;
    PrinterCaps caps_;
    std::string deviceName_;
    std::string driverName_;
    std::string printerFolder_;
    std::string portName_;
    std::optional<platform::DevModeRecord> record_;
    std::string profileName_;
    // What the data tree could not give, told to the log once per change.
    FallbackNote capsNote_;
    FallbackNote mediaNamesNote_;
    FallbackNote settingsNote_;
    // The printer without a profile of its own, told once as information.
    std::string unprofiledNote_;
    std::function<void()> mediaNamesListener_;
};
