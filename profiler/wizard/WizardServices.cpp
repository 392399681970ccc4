/*
 * Fills the table of functions through which the pages show boxes, list printers and scanners and
 * open a scanner, with the real Qt, printer and scanner code behind them. The boxes are modal, so
 * a call that shows one returns only once it has closed.
 */
#include "WizardData.h"

#include "PreselectedPrinter.h"
#include "PrinterOptionsDialog.h"
#include "TintoraApp.h"

#include "scanner/DriverScanner.h"
#include "scanner/ScannerListLoader.h"
#include "scanner/TwainScanner.h"

#include <QMessageBox>

namespace {

QString Title() { return ProgramName(); }

}

WizardServices WizardServices::Installed()
{
    WizardServices services;
    services.message = [](QWidget* parent, const std::string& text) {
        QMessageBox::information(parent, Title(), QString::fromStdString(text));
    };
    // The static information call takes no detailed text, so this box is built by hand.
    services.messageWithDetails = [](QWidget* parent, const std::string& text, const std::string& details) {
        QMessageBox box(QMessageBox::Information, Title(), QString::fromStdString(text), QMessageBox::Ok, parent);
        box.setDetailedText(QString::fromStdString(details));
        box.exec();
    };
    // Closing the box without choosing Yes counts as no.
    services.askYesNo = [](QWidget* parent, const std::string& question) {
        return QMessageBox::question(parent, Title(), QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    services.listPrinters = [] {
        std::vector<PrinterInfo> printers;
        EnumeratePrinters(printers);
        return printers;
    };
    services.defaultPrinterName = [] { return GetPreselectedPrinterName(); };
    // One loader for the run: it answers at once with the built-in source and
    // brings the SANE devices later.
    auto loader = std::make_shared<ScannerListLoader>();
    // The lambda holds the shared loader, which therefore lives as long as any copy of these
    // services.
    services.listScanners = [loader](std::function<void(const std::vector<DetectedScanner>&)> later) {
        return loader->Start(std::move(later));
    };
    services.openScanner = [](const DetectedScanner& entry, QObject* parent) -> std::unique_ptr<ScannerHandle> {
        // A driver entry is opened without its name or the parent; any other kind is opened by its
        // TWAIN product name.
        if (entry.kind == DetectedScanner::DriverKind) return CreateDriverScannerHandle();
        return std::make_unique<ScannerHandle>(std::make_unique<TwainScanner>(entry.twainProductName, parent));
    };
    services.runOptionsDialog = [](PrinterOptionsDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    return services;
}
