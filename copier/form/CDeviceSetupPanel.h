#pragma once
// The device set-up tab page: printer, paper, scanner, resolution and media
// type. Each choice goes at once into the printer device and the scan area.
// A printer with a stored profile for the selected scanner is driven by its
// media types; any other printer by its resolution.
#include "TabPageBase.h"

#include "scanner/ScannerDetector.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CBitmapCombo;
class CRadioBitmap;
class CScalingPanel;
class CScanArea;
class PrinterDevice;
class QLabel;

// Where the page's lists come from.
struct DeviceSetupServices {
    using ScannersListed = std::function<void(const std::vector<DetectedScanner>&)>;
    // Answers at once with what is known (the built-in source) and hands the
    // whole list to `listed` later, through the event loop: listing SANE
    // devices can take seconds.
    std::function<std::vector<DetectedScanner>(ScannersListed listed)> startScannerList;
    // The whole list at once; when set, it is asked instead.
    std::function<std::vector<DetectedScanner>()> buildScannerList;
    std::function<std::vector<std::string>()> listPrinters;
    // The installed scanners and the spooler's printers.
    static DeviceSetupServices Installed();
};

// One entry of the scanner list.
struct ScannerListItem {
    std::string scannerFile;
    std::string twainProduct;
    int id = 0; // negative: the TWAIN product is passed on
};

class CDeviceSetupPanel : public TabPageBase {
    Q_OBJECT
public:
    static constexpr const char* kProfileFile = "tovrin40.ini";

    CDeviceSetupPanel(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent = nullptr,
                      DeviceSetupServices services = DeviceSetupServices::Installed());

    bool Create();
    void SetScalingPanel(CScalingPanel* panel) { scalingPanel_ = panel; }
    // RESET: the default paper and media type, the resolution nearest 360 dpi.
    void Refresh();
    // Shows the resolution list or the media buttons, as the printer needs.
    void UpdateControls();

    CBitmapCombo* PrinterList() const { return printerList_; }
    CBitmapCombo* PaperList() const { return paperList_; }
    CBitmapCombo* ScannerList() const { return scannerList_; }
    CBitmapCombo* ResolutionList() const { return resolutionList_; }
    QLabel* ResolutionLabel() const { return resolutionLabel_; }
    QLabel* MediaLabel() const { return mediaLabel_; }
    CRadioBitmap* MediaButton(int i) const { return mediaButtons_[i]; }

signals:
    void previewInvalidated();

private:
    bool IsProfiled() const;
    void FillScannerList();
    // Fills the list and selects the remembered scanner; answers whether the
    // selection changed.
    bool ShowScanners(const std::vector<DetectedScanner>& detected);
    // A full list that arrived: shown at once, or when the form is enabled
    // again (a copy or a preview must not see its scanner change).
    void TakeListedScanners(const std::vector<DetectedScanner>& detected);
    void ApplyScannerChoice();
    void FillPrinterList();
    void FillResolutionList();
    void FillPaperList();
    int SelectNearestResolution(int wanted);
    void ApplyResolution(int dpi);
    void CheckMediaButton(int mediaType);
    void LoadScanner(const ScannerListItem& item);
    void OnScannerChange();
    void OnPrinterChange();
    void OnPaperChange();
    void OnResolutionChange();
    void OnMediaType(int index);
    void changeEvent(QEvent* event) override;

    CScanArea* scanArea_;
    PrinterDevice* printer_;
    DeviceSetupServices services_;
    CScalingPanel* scalingPanel_ = nullptr;
    CBitmapCombo* printerList_ = nullptr;
    CBitmapCombo* paperList_ = nullptr;
    CBitmapCombo* scannerList_ = nullptr;
    CBitmapCombo* resolutionList_ = nullptr;
    QLabel* resolutionLabel_ = nullptr;
    QLabel* mediaLabel_ = nullptr;
    std::array<CRadioBitmap*, 6> mediaButtons_ {};
    // Item data of a scanner entry: its index here + 1 (0 is no scanner).
    std::vector<ScannerListItem> scannerItems_;
    std::optional<std::vector<DetectedScanner>> pendingScanners_;
};
