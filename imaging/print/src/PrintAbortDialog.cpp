/*
 * Shows the cancel dialog of a print document and turns its dismissal into the abort flag of
 * PrintJob. The flag is cleared when the dialog is made and again when it is destroyed, so one
 * document's cancel does not reach the next.
 */
#include "imaging/PrintAbortDialog.h"

#include "imaging/PrintJob.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

// Dialog units: a quarter of the average character width across, an
// eighth of the character height down.
struct DialogUnits {
    int baseX;
    int baseY;
    // Multiplies before dividing, so that integer division loses less than one pixel.
    QRect Rect(int x, int y, int w, int h) const
    {
        return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8);
    }
};

DialogUnits UnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The mean width of 52 letters, rounded: 338 pixels give 338 / 26 = 13, then (13 + 1) / 2 = 7
    // for a mean of 6.5.
    const int average = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    return { std::max(average, 1), std::max(metrics.height(), 1) };
}

}

CPrintAbortDlg::CPrintAbortDlg(QWidget* parent) : QDialog(parent)
{
    PrintJob::ClearAbortFlag();
    setWindowTitle(QStringLiteral("KALDO Copiva"));
    setModal(false);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(10);
    setFont(font);
    const DialogUnits units = UnitsOf(this->font());
    setFixedSize(units.Rect(0, 0, 145, 61).size());

    text_ = new QLabel(QStringLiteral("Cancelar ímpresión"), this);
    text_->setGeometry(units.Rect(42, 15, 72, 8));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel_->setGeometry(units.Rect(47, 32, 50, 14));
    cancel_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &CPrintAbortDlg::reject);
}

CPrintAbortDlg::~CPrintAbortDlg() { PrintJob::ClearAbortFlag(); }

// The button and Escape both arrive here. The flag is what stops the printing; the base call only
// closes the dialog.
void CPrintAbortDlg::reject()
{
    PrintJob::RaiseAbortFlag();
    QDialog::reject();
}

void CPrintAbortDlg::CentreOn(const QWidget* parent)
{
    if (!parent) return;
    const QRect outer = parent->window()->frameGeometry();
    const int x = outer.left() + outer.width() / 2 - width() / 2;
    const int y = outer.top() + outer.height() / 2 - height() / 2;
    move(x, y);
}
