/*
 * Stands in for the platform's spooler so that printing code can run without a device. A test adds
 * printers and sets the answers, and the code under test then asks by printer name, which Find
 * looks up, or prints through a Context made by CreateDC. Each Context keeps a reference to the
 * spooler, reads its answers at the moment of the call and writes into its log, so the spooler
 * must outlive the contexts it made. Since the log is shared, it gives the order of calls across
 * contexts.
 */
#pragma once

#include "platform/Spooler.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A spooler with printers made up by the test: what each call answers is
// set beforehand, and what the device contexts were asked is logged.
class FakeSpooler : public platform::Spooler {
public:
    // The defaults agree with each other as a Letter page: 2550 / 300 is 8.5 inches and 3300 / 300
    // is 11. Taking 75 pixels off each side leaves 2400 by 3150, which is 8 by 10.5 inches or
    // about 203 by 267 mm. A test that changes the resolution alone breaks this agreement and has
    // to set the other fields too.
    struct Geometry {
        int dpiX = 300, dpiY = 300;
        int offsetX = 75, offsetY = 75;
        int physicalWidth = 2550, physicalHeight = 3300;
        int horzSize = 203, vertSize = 267; // millimetres
        int rasterCaps = platform::RC_STRETCHDIB;
    };

    struct Printer {
        platform::PrinterRecord record;
        // An empty list means a known printer that names no papers, while nullopt makes Papers
        // answer as it does for an unknown printer. The same holds for the resolutions below.
        std::optional<std::vector<platform::PaperInfo>> papers = std::vector<platform::PaperInfo> {};
        std::optional<std::vector<platform::ResolutionInfo>> resolutions = std::vector<platform::ResolutionInfo> {};
        std::uint16_t driverVersion = 5;
        std::uint16_t driverExtra = 16;
        bool mergeAccepts = true;
        // The page geometry for a record; by default the same for every record.
        std::function<Geometry(const platform::DevMode*)> geometry
            = [](const platform::DevMode*) { return Geometry {}; };
    };

    class Context : public platform::DeviceContext {
    public:
        // The geometry is copied, so changing the printer afterwards affects only contexts created
        // later.
        Context(FakeSpooler& owner, Geometry geometry) : owner_(owner), geometry_(geometry) { }
        int GetDeviceCaps(int index) const override
        {
            switch (index) {
            case platform::LOGPIXELSX:
                return geometry_.dpiX;
            case platform::LOGPIXELSY:
                return geometry_.dpiY;
            case platform::PHYSICALOFFSETX:
                return geometry_.offsetX;
            case platform::PHYSICALOFFSETY:
                return geometry_.offsetY;
            case platform::PHYSICALWIDTH:
                return geometry_.physicalWidth;
            case platform::PHYSICALHEIGHT:
                return geometry_.physicalHeight;
            case platform::HORZSIZE:
                return geometry_.horzSize;
            case platform::VERTSIZE:
                return geometry_.vertSize;
            case platform::RASTERCAPS:
                return geometry_.rasterCaps;
            default:
                // An index without a field here answers 0.
                return 0;
            }
        }
        // Kept on the spooler so that a test can call it; with several contexts the last one set
        // wins.
        void SetAbortProc(std::function<bool()> proc) override { owner_.abortProc = std::move(proc); }
        int StartDoc(const platform::DocInfo& info) override
        {
            owner_.log.push_back("StartDoc " + info.docName);
            return Refused(owner_.startDocAnswer, owner_.startDocReason);
        }
        // Log runs first, recording the call and passing the answer through, and Refused then sets
        // or clears the last error by that answer.
        int StartPage() override { return Refused(Log("StartPage", owner_.startPageAnswer), owner_.startPageReason); }
        // Answers 1 whatever the test has set, which also clears the error left by an earlier
        // refusal.
        int EndPage() override { return Refused(Log("EndPage", 1), {}); }
        int EndDoc() override { return Refused(Log("EndDoc", owner_.endDocAnswer), owner_.endDocReason); }
        int AbortDoc() override { return Refused(Log("AbortDoc", 1), {}); }
        std::string LastErrorText() const override { return lastError_; }
        // Like the setters below, hands back the former value, so a caller can restore it; the
        // first call gives BLACKONWHITE.
        int SetStretchBltMode(int mode) override { return std::exchange(stretchMode_, mode); }
        platform::LogFont SelectFont(const platform::LogFont& font) override { return std::exchange(font_, font); }
        platform::ColorRef SetTextColor(platform::ColorRef colour) override { return std::exchange(colour_, colour); }
        int SetBkMode(int mode) override { return std::exchange(bkMode_, mode); }
        int SetTextAlign(int align) override { return std::exchange(align_, align); }
        // Only the text reaches the log; the position is dropped.
        bool TextOut(int, int, std::string_view text) override
        {
            owner_.log.push_back("TextOut " + std::string(text));
            return true;
        }
        int StretchDIBits(int, int, int, int, int, int, int, int srcHeight, const void*,
                          const platform::BitmapInfoHeader&) override
        {
            // The answer is the source height, as if all scan lines had been copied. The last
            // error stays as it was.
            return Log("StretchDIBits", srcHeight);
        }

    protected:
        // Keeps `reason` as the last error when `answer` refuses, none else.
        int Refused(int answer, const std::string& reason)
        {
            // Zero counts as a refusal just as a negative answer does.
            lastError_ = answer > 0 ? std::string() : reason;
            return answer;
        }

    private:
        int Log(const char* call, int answer)
        {
            owner_.log.emplace_back(call);
            return answer;
        }
        std::string lastError_;
        FakeSpooler& owner_;
        Geometry geometry_;
        int stretchMode_ = platform::BLACKONWHITE;
        platform::LogFont font_;
        platform::ColorRef colour_ = 0;
        int bkMode_ = platform::OPAQUE;
        int align_ = 0;
    };

    Printer& Add(const std::string& name, const std::string& driver, const std::string& port)
    {
        // Adding a name again replaces only the record; papers, geometry and the other settings
        // remain. The returned reference stays valid while more printers are added, because map
        // entries do not move.
        printers_[name].record = { name, driver, port };
        // The first printer becomes the default unless the test has named one already. A test that
        // wants no default has to clear the name after adding.
        if (defaultName.empty()) defaultName = name;
        return printers_[name];
    }

    std::vector<platform::PrinterRecord> EnumPrinters() override
    {
        std::vector<platform::PrinterRecord> records;
        // The records come sorted by name, not in the order they were added.
        for (const auto& [name, printer] : printers_) records.push_back(printer.record);
        return records;
    }
    std::optional<platform::PrinterRecord> GetPrinter(std::string_view name) override
    {
        const Printer* printer = Find(name);
        if (!printer) return std::nullopt;
        return printer->record;
    }
    std::string DefaultPrinterName() override { return defaultName; }
    std::optional<platform::DevModeRecord> DefaultDevMode(std::string_view name) override
    {
        const Printer* printer = Find(name);
        if (!printer) return std::nullopt;
        platform::DevModeRecord record(name, printer->driverVersion, printer->driverExtra);
        // This is a local copy, so the changes reach the record only through SetPublic.
        platform::DevMode fields = record.Public();
        fields.dmPrintQuality = fields.dmYResolution = 300;
        // Paper sizes are in tenths of a millimetre: 2159 is 215.9 mm or 8.5 inches, and 2794 is
        // 11 inches, matching the default geometry.
        fields.dmPaperWidth = 2159;
        fields.dmPaperLength = 2794;
        record.SetPublic(fields);
        return record;
    }
    bool MergeDevMode(std::string_view name, platform::DevModeRecord& record) override
    {
        const Printer* printer = Find(name);
        // Noted before the answer is known, so refused merges and those for unknown printers are
        // listed too. The caller's record is left unchanged.
        merged.push_back(record.Public());
        return printer && printer->mergeAccepts;
    }
    // Shows nothing, leaves the record alone and answers false.
    bool ShowDevModeDialog(std::string_view, platform::DevModeRecord&, bool) override { return false; }
    std::optional<std::vector<platform::PaperInfo>> Papers(std::string_view name,
                                                           const platform::DevModeRecord*) override
    {
        const Printer* printer = Find(name);
        return printer ? printer->papers : std::nullopt;
    }
    std::optional<std::vector<platform::ResolutionInfo>> Resolutions(std::string_view name,
                                                                     const platform::DevModeRecord*) override
    {
        const Printer* printer = Find(name);
        return printer ? printer->resolutions : std::nullopt;
    }
    std::unique_ptr<platform::DeviceContext> CreateDC(std::string_view name,
                                                      const platform::DevModeRecord* record) override
    {
        const Printer* printer = Find(name);
        if (!printer) return nullptr;
        // The copy lives only until this function returns, so a geometry callback must not keep
        // the pointer it is given. It gets null when the caller passed no record.
        std::optional<platform::DevMode> fields;
        if (record) fields = record->Public();
        return std::make_unique<Context>(*this, printer->geometry(fields ? &*fields : nullptr));
    }

    std::string defaultName;
    // Holds document, page, text and bitmap calls; capability queries and the drawing state
    // setters are not logged.
    std::vector<std::string> log;
    std::vector<platform::DevMode> merged;
    std::function<bool()> abortProc;
    int startDocAnswer = 1;
    int startPageAnswer = 1;
    // What EndDoc answers: a stopped queue or an unusable folder refuses
    // the finished document there.
    int endDocAnswer = 1;
    // What the contexts' LastErrorText tells after each refusal.
    std::string startDocReason = "the test refused the document";
    std::string startPageReason = "the test refused the page";
    std::string endDocReason = "the test's queue is stopped";

private:
    // Gives null for an unknown name, which the callers turn into their own empty answer.
    const Printer* Find(std::string_view name) const
    {
        const auto found = printers_.find(std::string(name));
        return found == printers_.end() ? nullptr : &found->second;
    }
    std::map<std::string, Printer> printers_;
};
