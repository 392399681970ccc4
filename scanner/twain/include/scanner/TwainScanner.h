#pragma once

#include "scanner/Scanner.h"
#include "scanner/TwainSession.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline namespace COPIVA_PIXEL_NS {

// A Scanner over any TWAIN source: fixed capability negotiation, no source
// interface, buffered memory transfer into strips of 100 rows. Used only on
// the thread that made it.
class TwainScanner : public Scanner, public TwainSession {
public:
    // Opens the source named `productName` (empty = the default source);
    // throws ScannerException and stays closed when that fails.
    TwainScanner(std::string_view productName, QObject* parent);
    ~TwainScanner() override;

    std::string GetName() override;
    std::string GetRomVersion() override;
    void GetResolutions(std::vector<IntPair>& resolutions) override;
    void SetResolution(const IntPair& resolution) override;
    void SetMagnification(double percent) override;
    void Reset() override;
    ScanRect GetMaxScanArea() override;
    void SetScanArea(const ScanRect& area) override;
    void SetDraftMode(bool draft) override;
    void GetZoomRange(double* minimum, double* maximum, double* step) override;
    ScanStrip* StartScan() override;
    bool ReadStrip() override;
    void AbortScan() override;
    void SetGray(bool gray) override;
    bool IsGray() override;
    bool IsDocumentLoaded() override;
    void SetShowUI(bool show);

    void Close() override;

    // Rows per strip.
    static constexpr int kStripLines = 100;

protected:
    // After a failed capability request: tolerated for the condition codes
    // success, bad capability and bad value; otherwise closes and throws.
    void CheckStatus(const char* failureText);

private:
    void Open();
    void SetOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 item, const char* failureText);
    void Negotiate();
    void TakeImage();
    bool ReadBlocks();
    bool BlockUsedUp() const;
    void FetchBlock();
    void ConvertRow(RgbPixel* row) const;
    [[noreturn]] void Fail(const char* text);
    // Fail, with the source's own words for the failure it just answered.
    [[noreturn]] void FailWithSourceWords(const char* text);
    // The most lines an image of a length not known before the scan may have.
    int LongestImage(int resolution);
    [[noreturn]] void Cancelled();

    std::vector<std::uint8_t> buffer_;
    TW_SETUPMEMXFER setup_ {};
    TW_IMAGEMEMXFER block_ {};
    int currentLine_ = 0;
    std::uint64_t consumed_ = 0;
    int totalLines_ = 0;
    int imageWidth_ = 0;
    int bytesPerPixel_ = 3;
    bool showUI_ = false;
    bool lastBlock_ = false;
    bool gray_ = false;
    bool sourceSendsRgb_ = false;
};

}
