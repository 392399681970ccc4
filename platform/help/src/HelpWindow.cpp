/*
 * Shows local HTML pages in a text browser that fills a top-level window. ShowHelpWindow checks
 * the page first, then takes the live window or makes one, loads the page and brings it to the
 * front. The title follows the browser's source, so links change it too.
 */
#include "platform/HelpWindow.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace platform {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Ayuda"));
    setAttribute(Qt::WA_DeleteOnClose);
    // An open help window does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(720, 600);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Ayuda") : title);
    });
}

bool HelpWindow::ShowPage(const std::filesystem::path& page)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) return false;
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    return true;
}

HelpWindow* ShowHelpWindow(const std::filesystem::path& page)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) return nullptr;
    // The window deletes itself when closed; the QPointer then turns null, so the next call makes
    // a new one instead of using a dead pointer.
    static QPointer<HelpWindow> window;
    if (!window) window = new HelpWindow;
    window->ShowPage(page);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}
