#pragma once
// The program's own help window, for when the desktop has no browser to show
// a help page: one window per program, reused for every page it is asked to
// show; links inside the help open in it.
#include <QTextBrowser>
#include <QWidget>

#include <filesystem>

namespace platform {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // False, with the window unchanged, when the page cannot be read.
    bool ShowPage(const std::filesystem::path& page);
    QUrl CurrentPage() const { return browser_->source(); }
    QTextBrowser& Browser() { return *browser_; }

private:
    QTextBrowser* browser_;
};

// Shows the page in the program's help window, creating it at the first call.
// Answers the window, or null when the page cannot be read.
HelpWindow* ShowHelpWindow(const std::filesystem::path& page);

}
