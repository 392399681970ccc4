#pragma once

#include "PrinterList.h"
#include "ProfileDatabase.h"
#include "ProfileNodes.h"

#include "scanner/ScannerDetector.h"
#include "scanner/ScannerHandle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PrinterOptionsDialog;
class QObject;
class QWidget;

// What the pages reach outside themselves: the message boxes, the printer and
// scanner lists, opening a scanner. The program uses the installed ones;
// tests give their own.
struct WizardServices {
    std::function<void(QWidget* parent, const std::string& text)> message;
    // A message of a failure with why it failed (the printer's own words) as
    // the box's detailed text.
    std::function<void(QWidget* parent, const std::string& text, const std::string& details)> messageWithDetails;
    std::function<bool(QWidget* parent, const std::string& question)> askYesNo;
    std::function<std::vector<PrinterInfo>()> listPrinters;
    std::function<std::string()> defaultPrinterName;
    // The entries known at once; `later` is called with the full list when it
    // is ready (through the event loop).
    std::function<std::vector<DetectedScanner>(std::function<void(const std::vector<DetectedScanner>&)> later)>
        listScanners;
    std::function<std::unique_ptr<ScannerHandle>(const DetectedScanner& entry, QObject* parent)> openScanner;
    // Shows the printer options dialog; true when the person accepted it.
    std::function<bool(PrinterOptionsDialog& dialog)> runOptionsDialog;

    static WizardServices Installed();
};

// The choices that the pages share, kept between passes through the sheet.
struct WizardData {
    explicit WizardData(ProfileStore& store) : database(store) { }

    CProfileDatabase database;
    // The installed printer chosen on the printer page: the queue that prints
    // the chart and gives the settings, whichever stored folder `printer`
    // stands for (a folder is known by its driver text, not by a queue).
    PrinterInfo printerQueue;
    std::shared_ptr<CPrinterNode> printer;
    std::shared_ptr<CScannerNode> scanner;
    std::shared_ptr<CModeNode> mode;
    std::unique_ptr<ScannerHandle> scannerHandle;
    // The list entry that scannerHandle was opened for.
    DetectedScanner openedEntry;
    // The program is ending (an end signal): no change of the tree begins.
    bool ending = false;
};
