/*
 * Turns Windows-style dialog arguments into settings of Qt dialogs: flag bits become options and
 * modes, "|" separated filters become name filters, and a template becomes the object name. The
 * work happens in the constructors, so a derived dialog starts out configured. The file and font
 * dialogs force Qt's own widgets instead of the platform's dialogs.
 */
#include "relievo/Relievo.h"

#include <QStringList>

namespace {

// "Texto (*.txt)|*.txt|Todos (*.*)|*.*||" as name filters: each described
// pattern becomes "description (patterns)".
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are read in pairs and a lone last part is ignored, so both "a|b|" and "a|b||" give one
    // filter; in the second the empty pair ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Qt wants patterns separated by spaces, so "*.*;*" becomes "*.* *". A description that
        // already has a parenthesis is used as it stands and its separate pattern part is dropped.
        filters << (parts[i].contains(u'(') ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

}

C3dDialog::C3dDialog() = default;

C3dDialog::C3dDialog(const QString& templateName, QWidget* parent) : FrameworkDialog<QDialog>(parent)
{
    setObjectName(templateName);
}

C3dDialog::C3dDialog(unsigned templateId, QWidget* parent) : FrameworkDialog<QDialog>(parent)
{
    setObjectName(QStringLiteral("dialog-%1").arg(templateId));
    // Holds until a help dialog's OnInitDialog puts its own id in place; the constructor that
    // takes a name sets none.
    SetHelpContextId(templateId);
}

C3dDialog::~C3dDialog() = default;

C3dFileDialog::C3dFileDialog(bool open, const QString& defaultExtension, const QString& fileName, unsigned flags,
                             const QString& filter, QWidget* parent)
    : FrameworkDialog<QFileDialog>(parent)
{
    // The dialog's own controls, so that a derived dialog can add its help
    // button to them.
    setOption(QFileDialog::DontUseNativeDialog);
    // When opening, OFN_ALLOWMULTISELECT wins over OFN_FILEMUSTEXIST, and with neither a name that
    // does not exist is accepted. When saving, overwriting is confirmed only if
    // OFN_OVERWRITEPROMPT is given.
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (open)
        setFileMode((flags & relievo::OFN_ALLOWMULTISELECT)    ? QFileDialog::ExistingFiles
                        : (flags & relievo::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
    else
        setOption(QFileDialog::DontConfirmOverwrite, !(flags & relievo::OFN_OVERWRITEPROMPT));
    setDefaultSuffix(defaultExtension);
    if (!filter.isEmpty()) setNameFilters(NameFilters(filter));
    if (!fileName.isEmpty()) selectFile(fileName);
}

C3dFileDialog::~C3dFileDialog() = default;

C3dFontDialog::C3dFontDialog(const QFont* font, unsigned flags, QPrinter*, QWidget* parent)
    : FrameworkDialog<QFontDialog>(parent)
{
    // setOptions replaces the whole set, so the non-native option has to be part of the starting
    // value.
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (flags & relievo::CF_FIXEDPITCHONLY) options |= QFontDialog::MonospacedFonts;
    if (flags & relievo::CF_SCALABLEONLY) options |= QFontDialog::ScalableFonts;
    setOptions(options);
    if (font) setCurrentFont(*font);
}

C3dFontDialog::~C3dFontDialog() = default;

int C3dFontDialog::DidSubclassFail() { return C3dAssist::DidSubclassFail(); }

C3dPrintDialog::C3dPrintDialog(bool printSetupOnly, unsigned flags, QWidget* parent)
    : FrameworkDialog<QPrintDialog>(parent)
{
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize;
    if (!printSetupOnly) {
        options |= QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies;
        // These flags switch something off: a missing bit enables the option. In setup-only mode
        // they are not looked at.
        if (!(flags & relievo::PD_NOPAGENUMS)) options |= QAbstractPrintDialog::PrintPageRange;
        if (!(flags & relievo::PD_NOSELECTION)) options |= QAbstractPrintDialog::PrintSelection;
    }
    setOptions(options);
}

C3dPrintDialog::~C3dPrintDialog() = default;

int C3dPrintDialog::DidSubclassFail() { return C3dAssist::DidSubclassFail(); }
