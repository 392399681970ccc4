/*
 * Fills the printer, paper, scanner and resolution lists and the media buttons of the device page,
 * and passes each choice on to the shared PrinterDevice and CScanArea. Create builds the controls
 * and then fills them; from then on the list handlers, a scanner list that may arrive later, and
 * Refresh drive the same fill and select helpers. A scanner change runs the printer change as
 * well, because the usable resolutions and the profile depend on both devices. Whether the pair is
 * profiled decides if the page shows the media buttons or the resolution list. Paper changes also
 * go through CopyLayout, which holds the page rectangle to the new paper.
 */
#include "CDeviceSetupPanel.h"

#include "CBitmapCombo.h"
#include "CRadioBitmap.h"
#include "CScalingPanel.h"
#include "CopyLayout.h"
#include "DeviceChoices.h"
#include "PaperComboFilling.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"
#include "platform/Spooler.h"
#include "scanner/ScannerListLoader.h"

#include <QCoreApplication>
#include <QEvent>

#include <QLabel>
#include <QPointer>

namespace {

// Asked for when the page is created and on Refresh; the list entry picked by
// NearestResolutionEntry is what gets applied.
constexpr int kWantedResolution = 360;
// Item data with all bits set stands for an entry that carries no value.
constexpr quintptr kNoItem = static_cast<quintptr>(-1);

// The entry the list shows, or -1: an index outside the list, or one the
// face does not show (nothing selected yet), is no selection.
int ShownEntry(const CBitmapCombo& list)
{
    const int index = list.GetCurSel();
    if (!IsListSelection(index, list.GetCount())) return -1;
    QString text;
    list.GetLBText(index, text);
    // Face() is called on a non-const list, hence the cast; the caption is just read.
    auto& face = const_cast<CBitmapCombo&>(list).Face();
    return face.GetCaption() == text ? index : -1;
}

// The caption is cleared along with the entries, because ShownEntry compares it with the selected
// text and an old caption would stay on the face of an empty list.
void EmptyList(CBitmapCombo& list)
{
    while (list.DeleteString(0) >= 0) { }
    list.Face().SetCaption(QString());
}

// Zero is ruled out too, which is why scanner entries store their index plus one.
bool IsItem(quintptr data) { return data != 0 && data != kNoItem; }

}

// The services of the running program: scanners are gathered through a loader that reports back
// later, printers are read from the active spooler at each call.
DeviceSetupServices DeviceSetupServices::Installed()
{
    DeviceSetupServices services;
    // The loader lives as long as the page's services: a list still being
    // gathered when the page goes is never handed back.
    services.startScannerList = [loader = std::make_shared<ScannerListLoader>()](ScannersListed listed) {
        return loader->Start(std::move(listed));
    };
    services.listPrinters = [] {
        std::vector<std::string> names;
        for (const platform::PrinterRecord& printer : platform::ActiveSpooler().EnumPrinters())
            names.push_back(printer.name);
        return names;
    };
    return services;
}

CDeviceSetupPanel::CDeviceSetupPanel(CScanArea* scanArea, PrinterDevice* printer, QWidget* parent,
                                     DeviceSetupServices services)
    : TabPageBase(254, parent), scanArea_(scanArea), printer_(printer), services_(std::move(services))
{
    // A copy that found the mode names changed shows them; it may read them
    // on a worker, and the buttons change on the GUI thread.
    if (printer_) {
        // The listener can be called after the page is gone, so it holds a QPointer, which turns
        // null when the widget is destroyed. The test sits inside the queued call, on the GUI
        // thread where widgets are destroyed, so the page cannot vanish between the test and
        // UpdateControls. The application is the context object so that a worker need not touch
        // the page to post the call.
        const QPointer<CDeviceSetupPanel> panel(this);
        printer_->SetMediaNamesListener([panel] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [panel] {
                    if (panel) panel->UpdateControls();
                },
                Qt::QueuedConnection);
        });
    }
}

// Needs a printer and a scan area, although the constructor takes a null printer: the fill steps
// use both without a test. When the skin does not load it returns false before any control exists,
// and the other methods must not be called then.
bool CDeviceSetupPanel::Create()
{
    if (!LoadSkin()) return false;

    const QFont font = PageFont(10);
    // Ties a label to the member that receives the new list and to the handler of its selection
    // change.
    struct Row {
        const char* label;
        CBitmapCombo** list;
        void (CDeviceSetupPanel::*changed)();
    };
    const std::array<Row, 4> rows = { {
        { "Impresora", &printerList_, &CDeviceSetupPanel::OnPrinterChange },
        { "Tamaño de Papel", &paperList_, &CDeviceSetupPanel::OnPaperChange },
        { "Escáner Seleccionado", &scannerList_, &CDeviceSetupPanel::OnScannerChange },
        { "Resolución ", &resolutionList_, &CDeviceSetupPanel::OnResolutionChange },
    } };
    // Rows are 30 pixels apart: labels at 8, 38, 68 and 98, with the lists 13 below them at 21,
    // 51, 81 and 111.
    int y = 8;
    for (const Row& row : rows) {
        QLabel* label = MakeLabel(QString::fromUtf8(row.label), { 34, y });
        auto* list = new CBitmapCombo(this);
        list->move(34, y + 13);
        list->SetBitmaps(236, 0, 237, 0);
        list->SizeToBitmap();
        list->SetFont(font);
        connect(list, &CBitmapCombo::selChange, this, row.changed);
        *row.list = list;
        // This label is kept because UpdateControls hides it with its list and places the media
        // label by it.
        if (row.list == &resolutionList_) resolutionLabel_ = label;
        y += 30;
    }

    mediaLabel_ = MakeLabel(QStringLiteral("Media Type"), { 60, 106 });
    for (int i = 0; i < kMediaButtonCount; ++i) {
        auto* button = new CRadioBitmap(this);
        button->setGeometry(60, 119 + 18 * i, 200, 21);
        button->SetGroupStart(i == 0);
        button->LoadBitmaps(238, 260, 239, 260);
        button->SetCheckedTextColor(0x00FF00);
        button->setFont(font);
        connect(button, &CRadioBitmap::clicked, this, [this, i] { OnMediaType(i); });
        mediaButtons_[i] = button;
    }

    // The scanner comes first, since the resolution list leaves out what the scan area cannot use
    // and the profile name is the scanner's model. The nearest resolution comes last, replacing
    // the first entry that FillResolutionList applied.
    FillScannerList();
    FillResolutionList();
    FillPrinterList();
    printer_->SetProfileName(scanArea_->GetModelName());
    UpdateControls();
    FillPaperList();
    SelectNearestResolution(kWantedResolution);
    return true;
}

// True for a supported printer together with a scan area that has a model name; one without the
// other is not enough.
bool CDeviceSetupPanel::IsProfiled() const { return printer_->IsSupported() && !scanArea_->GetModelName().empty(); }

// A negative id means the scanner is loaded by its TWAIN product name as well; with an id of 0 or
// more that name is passed empty.
void CDeviceSetupPanel::LoadScanner(const ScannerListItem& item)
{
    scanArea_->Load(item.scannerFile, item.id < 0 ? std::string_view(item.twainProduct) : std::string_view());
    scanArea_->SetScannerId(item.id);
}

// A buildScannerList service takes precedence and its result is shown at once. Otherwise
// startScannerList returns a list to show now and hands a later one to the callback, which does
// nothing if the page has gone. With neither service the list shows the "none found" entry.
void CDeviceSetupPanel::FillScannerList()
{
    if (!services_.buildScannerList && services_.startScannerList) {
        const QPointer<CDeviceSetupPanel> page(this);
        ShowScanners(services_.startScannerList([page](const std::vector<DetectedScanner>& detected) {
            if (page) page->TakeListedScanners(detected);
        }));
        return;
    }
    ShowScanners(services_.buildScannerList ? services_.buildScannerList() : std::vector<DetectedScanner> {});
}

// Returns true when it loaded a scanner other than the one shown before, which tells the caller to
// bring the rest of the page in line. If "A" was shown and "A" is chosen again from a longer list,
// the scan area is left as it is and the result is false.
bool CDeviceSetupPanel::ShowScanners(const std::vector<DetectedScanner>& detected)
{
    QString kept;
    if (const int shown = ShownEntry(*scannerList_); shown >= 0 && IsItem(scannerList_->GetItemData(shown)))
        scannerList_->GetLBText(shown, kept);
    EmptyList(*scannerList_);
    scannerItems_.clear();
    if (detected.empty()) {
        scannerList_->SetCurSel(scannerList_->AddString(QStringLiteral("[No se ha encontrado ninguno]")));
        return false;
    }
    // The remembered scanner: the user's last choice, of this run or before.
    const std::string remembered = platform::GetPrivateProfileString("Scanner", "Selected Scanner", "", kProfileFile);
    std::vector<std::string> names;
    for (const DetectedScanner& scanner : detected) {
        const int entry = scannerList_->AddString(QString::fromStdString(scanner.displayName));
        // The item is added before the size is read, so the first scanner gets data 1, the second
        // 2; OnScannerChange subtracts the one again.
        scannerItems_.push_back({ scanner.scannerFile, scanner.twainProductName, scanner.id });
        scannerList_->SetItemData(entry, scannerItems_.size());
        names.push_back(scanner.displayName);
    }
    // The result indexes both names and scannerItems_, which run in parallel and are not empty
    // here.
    const int chosen = RememberedScannerEntry(names, remembered);
    scannerList_->SetCurSel(chosen);
    if (QString::fromStdString(names[chosen]) == kept) return false;
    LoadScanner(scannerItems_[chosen]);
    return true;
}

void CDeviceSetupPanel::TakeListedScanners(const std::vector<DetectedScanner>& detected)
{
    // While the page is disabled the devices stay as they are. The list waits for changeEvent, and
    // a newer one replaces a waiting one.
    if (!isEnabled()) {
        pendingScanners_ = detected;
        return;
    }
    if (ShowScanners(detected)) ApplyScannerChoice();
}

void CDeviceSetupPanel::changeEvent(QEvent* event)
{
    TabPageBase::changeEvent(event);
    if (event->type() != QEvent::EnabledChange || !isEnabled() || !pendingScanners_) return;
    const std::vector<DetectedScanner> detected = std::move(*pendingScanners_);
    // Emptied before the call, so that a list put aside again during it is not wiped afterwards.
    pendingScanners_.reset();
    TakeListedScanners(detected);
}

// The profile name is set here as well as in OnPrinterChange, which returns early when no printer
// is shown.
void CDeviceSetupPanel::ApplyScannerChoice()
{
    printer_->SetProfileName(scanArea_->GetModelName());
    OnPrinterChange();
    if (scalingPanel_) scalingPanel_->UpdateControls();
    emit previewInvalidated();
}

void CDeviceSetupPanel::OnScannerChange()
{
    const int entry = ShownEntry(*scannerList_);
    if (entry < 0) return;
    const quintptr data = scannerList_->GetItemData(entry);
    if (!IsItem(data) || data > scannerItems_.size()) return;
    LoadScanner(scannerItems_[data - 1]);
    QString text;
    scannerList_->GetLBText(entry, text);
    // Written for a choice made in the list, not by ShowScanners, so a remembered scanner that is
    // missing for a while is still remembered when it comes back.
    platform::WritePrivateProfileString("Scanner", "Selected Scanner", text.toStdString(), kProfileFile);
    ApplyScannerChoice();
}

void CDeviceSetupPanel::FillPrinterList()
{
    EmptyList(*printerList_);
    if (services_.listPrinters)
        for (const std::string& name : services_.listPrinters()) printerList_->AddString(QString::fromStdString(name));
    printerList_->SelectString(0, QString::fromStdString(printer_->GetDeviceName()));
}

void CDeviceSetupPanel::OnPrinterChange()
{
    const int entry = ShownEntry(*printerList_);
    if (entry < 0) return;
    // Read before the printer is switched, because FillResolutionList applies its first entry and
    // the resolution in use would be lost. SelectNearestResolution then looks for the closest
    // match on the new printer.
    const int dpi = printer_->GetLogPixelsX();
    QString name;
    printerList_->GetLBText(entry, name);
    printer_->SelectPrinter(name.toStdString());
    printer_->SetProfileName(scanArea_->GetModelName());
    FillResolutionList();
    FillPaperList();
    UpdateControls();
    SelectNearestResolution(dpi);
    const int paper = ShownEntry(*paperList_);
    if (paper >= 0 && IsItem(paperList_->GetItemData(paper))) {
        printer_->SetPaper(PaperIndex(static_cast<int>(paperList_->GetItemData(paper))));
        if (scalingPanel_) scalingPanel_->RefreshSizeList();
        emit previewInvalidated();
    }
}

// A profiled pair leaves the printer's own resolution alone, and just the scan area follows.
void CDeviceSetupPanel::ApplyResolution(int dpi)
{
    if (!IsProfiled()) printer_->SetResolution(dpi);
    scanArea_->SetResolution(dpi);
}

void CDeviceSetupPanel::FillResolutionList()
{
    const std::vector<IntPair> resolutions = printer_->GetResolutions();
    // A printer that reports no resolutions leaves the previous entries in place.
    if (resolutions.empty()) return;
    EmptyList(*resolutionList_);
    for (const IntPair& pair : resolutions) {
        // A pair starting with 0 ends the list, even if more pairs follow.
        if (pair.First() == 0) break;
        if (!scanArea_->IsResolutionUsable(pair.First())) continue;
        const int entry = resolutionList_->AddString(QString::asprintf("%dx%d", pair.First(), pair.Second()));
        resolutionList_->SetItemData(entry, static_cast<quintptr>(pair.First()));
    }
    if (resolutionList_->GetCount() == 0) return;
    resolutionList_->SetCurSel(0);
    ApplyResolution(static_cast<int>(resolutionList_->GetItemData(0)));
}

// Returns the resolution applied. With entries 300 and 600 and entry 0 picked, that is 300; when
// no entry is picked, the wanted value itself is applied.
int CDeviceSetupPanel::SelectNearestResolution(int wanted)
{
    std::vector<int> dpis;
    for (int i = 0; i < resolutionList_->GetCount(); ++i)
        dpis.push_back(static_cast<int>(resolutionList_->GetItemData(i)));
    const int entry = NearestResolutionEntry(dpis, wanted);
    int dpi = wanted;
    if (entry >= 0) {
        resolutionList_->SetCurSel(entry);
        dpi = dpis[entry];
    }
    ApplyResolution(dpi);
    return dpi;
}

void CDeviceSetupPanel::OnResolutionChange()
{
    const int entry = ShownEntry(*resolutionList_);
    if (entry < 0 || resolutionList_->GetItemData(entry) == kNoItem) return;
    ApplyResolution(static_cast<int>(resolutionList_->GetItemData(entry)));
    UpdateControls();
}

// The printer takes the paper the list shows, and the printed rectangle is
// fitted to it.
void CDeviceSetupPanel::FillPaperList()
{
    EmptyList(*paperList_);
    const int shown = FillPaperCombo(paperList_, printer_, printer_->GetMaxPaperWidth(), printer_->GetMaxPaperHeight());
    // Zero means no paper was selected, and the printer keeps the one it has; the page rectangle
    // is set again either way.
    if (shown != 0) printer_->SetPaper(PaperIndex(shown));
    DoubleRect image;
    printer_->GetImageRect(image);
    CopyLayout(scanArea_, printer_).SetPageRect(image);
}

void CDeviceSetupPanel::OnPaperChange()
{
    const int entry = ShownEntry(*paperList_);
    if (entry < 0) return;
    const quintptr data = paperList_->GetItemData(entry);
    if (!IsItem(data)) return;
    const PaperIndex paper(static_cast<int>(data));
    printer_->SetPaper(paper);
    // The rectangle starts at the sheet's corner and spans the full paper size, where
    // FillPaperList and Refresh take the printer's image rectangle.
    CopyLayout(scanArea_, printer_).SetPageRect({ 0.0, 0.0, paper.GetWidth(), paper.GetHeight() });
    if (scalingPanel_) scalingPanel_->UpdateControls();
    emit previewInvalidated();
}

// A button number outside the group clears all the buttons.
void CDeviceSetupPanel::CheckMediaButton(int mediaType)
{
    const int button = MediaButtonFor(mediaType);
    for (int i = 0; i < kMediaButtonCount; ++i) mediaButtons_[i]->SetCheck(i == button ? 1 : 0);
}

void CDeviceSetupPanel::UpdateControls()
{
    MediaType inUse(0);
    printer_->GetMediaType(inUse);
    CheckMediaButton(inUse.Get());

    const bool profiled = IsProfiled();
    resolutionList_->setVisible(!profiled);
    resolutionLabel_->setVisible(!profiled);
    // On a profiled pair the media label takes the place of the hidden resolution label: with that
    // label at 98 it goes to 100, and the buttons follow at 112, 130 and so on.
    int y = profiled ? resolutionLabel_->y() + 2 : resolutionList_->y() + resolutionList_->height() + 4;
    // Limited to the buttons that exist; a count of 0 hides them all.
    const int count = profiled ? std::min(MediaType::GetCount(), kMediaButtonCount) : 0;
    mediaLabel_->move(60, y);
    mediaLabel_->setVisible(profiled);
    y += 12;
    for (int i = 0; i < kMediaButtonCount; ++i) {
        CRadioBitmap* button = mediaButtons_[i];
        if (i < count) {
            button->setText(QString::fromStdString(MediaType(i).Record()));
            button->move(60, y + 18 * i);
        }
        button->setVisible(i < count);
    }
    update();
}

void CDeviceSetupPanel::OnMediaType(int index) { printer_->SetMediaType(MediaType(index)); }

void CDeviceSetupPanel::Refresh()
{
    // The mode names read again, as the profile builder may have changed
    // them; the buttons below show what was read.
    printer_->SetProfileName(scanArea_->GetModelName());
    PaperIndex defaultPaper;
    printer_->GetDefaultPaper(defaultPaper);
    // Starts from the first entry, used when the default paper is not listed; -1 for an empty list
    // leaves the printer's paper unchanged.
    int entry = paperList_->GetCount() > 0 ? 0 : -1;
    for (int i = 0; i < paperList_->GetCount(); ++i)
        if (paperList_->GetItemData(i) == static_cast<quintptr>(defaultPaper.Get())) entry = i;
    if (entry >= 0) {
        paperList_->SetCurSel(entry);
        paperList_->update();
        // The paper the list shows, which is the default when the list has it.
        printer_->SetPaper(PaperIndex(static_cast<int>(paperList_->GetItemData(entry))));
    }
    DoubleRect image;
    printer_->GetImageRect(image);
    CopyLayout(scanArea_, printer_).SetPageRect(image);

    MediaType defaultMedia(0);
    printer_->GetDefaultMediaType(defaultMedia);
    MediaType inUse(0);
    printer_->GetMediaType(inUse);
    if (inUse.Get() != defaultMedia.Get()) printer_->SetMediaType(defaultMedia);
    CheckMediaButton(defaultMedia.Get());

    SelectNearestResolution(kWantedResolution);
    UpdateControls();
}
