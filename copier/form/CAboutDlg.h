#pragma once
// The information dialog: what the copier knows about the selected printer
// and scanner, one line per fact.
#include <QDialog>
#include <QString>

#include <array>
#include <optional>
#include <string>

class CScanArea;
class PrinterDevice;
class QLabel;
class QPushButton;

// What the lines are made of, taken from the printer and the scan area.
struct AboutFacts {
    bool hasPrinter = false;
    bool printerSupported = false;
    std::string deviceName, driverVersion, profileFolder;
    bool hasScanArea = false;
    std::string modelName;

    static AboutFacts Of(const PrinterDevice* printer, const CScanArea* scanArea);
};

// The texts of controls 1252 to 1256; a line with nothing to say is empty.
std::array<std::optional<QString>, 5> AboutLines(const AboutFacts& facts);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFirstLineId = 1252;

    CAboutDlg();
    void SetPrinter(PrinterDevice* printer) { printer_ = printer; }
    void SetScanArea(CScanArea* scanArea) { scanArea_ = scanArea; }

    // Fills the lines and shows or hides "Ajustes Impresora..." by the
    // private profile's [Debug] "PrinterSettings".
    void OnInitDialog();
    // The text of line `id` (1252 to 1256) as it stands, tabs included.
    QString LineText(int id) const;
    bool PrinterSettingsShown() const;

    int exec() override;

public slots:
    void OnPrinterSettings();

private:
    struct Line {
        QLabel* name = nullptr;
        QLabel* value = nullptr;
        QString text;
    };
    PrinterDevice* printer_ = nullptr;
    CScanArea* scanArea_ = nullptr;
    std::array<Line, 5> lines_;
    QPushButton* printerSettings_ = nullptr;
};
