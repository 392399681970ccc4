/*
 * Builds a modeless window with the text line above the percent bar; the setters write straight to
 * child widgets, which Qt deletes together with the dialog.
 */
#include "ProfileProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ProfileProgressDialog::ProfileProgressDialog(QWidget* parent)
    : QDialog(parent), bar_(new QProgressBar(this)), text_(new QLabel(this))
{
    setWindowTitle("Dialog");
    setModal(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    text_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
}

void ProfileProgressDialog::SetText(const QString& text) { text_->setText(text); }

// QProgressBar ignores a value outside its range, so the bar then keeps its last position.
void ProfileProgressDialog::SetPercent(int percent) { bar_->setValue(percent); }
