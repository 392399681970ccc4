/*
 * Builds the about box and fills it with what is known of the printer and the scanner data.
 * AboutFacts::Of copies the facts out of the two devices, and AboutLines turns them into texts
 * without touching a widget. The constructor only lays out empty labels; exec() fills them through
 * OnInitDialog before the modal loop starts, so each opening shows the current state.
 */
#include "CAboutDlg.h"

#include "CResourceDib.h"
#include "CTovrinDoc.h"
#include "SkinBitmapIds.h"
#include "imaging/PrinterDevice.h"
#include "imaging/ScanArea.h"
#include "platform/Profile.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNotSupported = QStringLiteral("No soportado");

QString Fill(const char* pattern, const QString& value) { return QString::fromUtf8(pattern).arg(value); }
QString FromStd(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Either pointer may be null; its group of facts then keeps its defaults.
AboutFacts AboutFacts::Of(const PrinterDevice* printer, const CScanArea* scanArea)
{
    AboutFacts facts;
    if (printer) {
        facts.hasPrinter = true;
        facts.printerSupported = printer->IsSupported();
        facts.deviceName = printer->GetDeviceName();
        facts.driverVersion = printer->GetDriverVersionText();
        facts.profileFolder = printer->GetProfileFolder();
    }
    if (scanArea) {
        facts.hasScanArea = true;
        facts.modelName = scanArea->GetModelName();
    }
    return facts;
}

// An empty optional means the line has nothing to show: the first two need a printer, the third a
// scan area. The last two are set in any case and fall back to "No soportado" and "desactivado".
std::array<std::optional<QString>, 5> AboutLines(const AboutFacts& f)
{
    std::array<std::optional<QString>, 5> lines;
    if (f.hasPrinter) {
        lines[0] = Fill("Nombre Impresora:\t\t%1", f.printerSupported ? FromStd(f.deviceName) : kNotSupported);
        // The driver version is given even for an unsupported printer, unlike the name above.
        lines[1] = Fill("Versión Interna de la Impresora:\t%1", FromStd(f.driverVersion));
    }
    if (f.hasScanArea)
        lines[2]
            = Fill("Archivo de datos del escáner:\t%1", f.modelName.empty() ? kNotSupported : FromStd(f.modelName));
    const bool supported = f.hasPrinter && f.printerSupported;
    lines[3] = Fill("Nombre de Archivo del Perfil:\t%1", supported ? FromStd(f.profileFolder) : kNotSupported);
    // Colour matching counts as active only with a supported printer, a scan area and a model name
    // together.
    lines[4] = QString::fromUtf8(supported && f.hasScanArea && !f.modelName.empty()
                                     ? "Coincidencia de Color:\t\tactivado"
                                     : "Coincidencia de Color:\t\tdesactivado");
    return lines;
}

CAboutDlg::CAboutDlg()
{
    setWindowTitle(QStringLiteral("Acerca del Copiva"));
    setWindowIcon(QPixmap::fromImage(LoadResourceIcon(kProgramIcon)));
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(LoadResourceIcon(kProgramIcon)));
    auto* version = new QLabel(QString::fromUtf8("Copiva Versión 2.4"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);

    // Each line is "name:<tabs>value"; the tabs become a second column.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    for (size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].name = new QLabel;
        lines_[i].value = new QLabel;
        // The name label carries the same id that LineText() takes.
        lines_[i].name->setObjectName(QString::number(kFirstLineId + static_cast<int>(i)));
        lines_[i].value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(lines_[i].name, static_cast<int>(i), 0);
        grid->addWidget(lines_[i].value, static_cast<int>(i), 1);
    }

    printerSettings_ = new QPushButton(QStringLiteral("Ajustes Impresora..."));
    printerSettings_->setObjectName(QStringLiteral("1257"));
    connect(printerSettings_, &QPushButton::clicked, this, &CAboutDlg::OnPrinterSettings);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printerSettings_);
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* head = new QHBoxLayout;
    head->addWidget(icon);
    head->addWidget(version, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Keeps the dialog at its size hint, so it grows to fit the texts that arrive after
    // construction and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CAboutDlg::OnInitDialog()
{
    const auto texts = AboutLines(AboutFacts::Of(printer_, scanArea_));
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!texts[i]) continue;
        Line& line = lines_[i];
        line.text = *texts[i];
        // "Nombre Impresora:\t\tX" has its first tab at 17: the 17 characters before it become the
        // name, and the rest without tabs, "X", the value. Without a tab the index is -1, left(-1)
        // returns the whole text and the value stays empty.
        const qsizetype tab = line.text.indexOf(QLatin1Char('\t'));
        line.name->setText(line.text.left(tab));
        line.value->setText(tab < 0 ? QString() : line.text.mid(tab).remove(QLatin1Char('\t')));
    }
    // Hidden unless the copier profile sets PrinterSettings under Debug to something other than 0.
    printerSettings_->setVisible(platform::GetPrivateProfileInt("Debug", "PrinterSettings", 0, kCopierProfile) != 0);
}

// Returns the line as composed, tabs included; an id outside the lines gives an empty string, as
// does a line not filled yet.
QString CAboutDlg::LineText(int id) const
{
    const int index = id - kFirstLineId;
    if (index < 0 || index >= static_cast<int>(lines_.size())) return {};
    return lines_[static_cast<size_t>(index)].text;
}

// isVisible() would be false as long as the dialog itself is not on screen; isHidden() reports the
// button's own setting.
bool CAboutDlg::PrinterSettingsShown() const { return !printerSettings_->isHidden(); }

int CAboutDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CAboutDlg::OnPrinterSettings()
{
    if (printer_) printer_->ShowDriverSettings();
}
