/*
 * Collects text in a string stream and moves it into a read-only, unwrapped text view on Flush, so
 * nothing written shows before that call.
 */
#include "CLogWnd.h"

#include <QPlainTextEdit>
#include <QTextCursor>

CLogWnd::CLogWnd(QWidget* parent) : QMainWindow(parent), edit_(new QPlainTextEdit(this))
{
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setObjectName(QStringLiteral("100"));
    setCentralWidget(edit_);
}

bool CLogWnd::Create(const QString& title, const QRect& geometry)
{
    setWindowTitle(title);
    if (!geometry.isEmpty()) setGeometry(geometry);
    show();
    return true;
}

void CLogWnd::Flush()
{
    const std::string text = stream_.str();
    if (!text.empty()) {
        // Appended at the end without moving the reader's view.
        QTextCursor end(edit_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    // Replacing the text leaves the stream's error flags as they were; without clear() a stream
    // that once failed would ignore later writes.
    stream_.str({});
    stream_.clear();
}

QString CLogWnd::Text() const { return edit_->toPlainText(); }
