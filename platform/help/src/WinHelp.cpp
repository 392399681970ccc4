/*
 * Turns a help file's name, command and context id into one HTML page and has it shown. The folder
 * of the pages is found first, then the page in it, and the request goes to the hook when one is
 * set, else to the desktop's browser, else to the program's help window. The hook is the state
 * shared by all calls, guarded by a mutex; the application's own help file is kept as a property
 * of the running application object.
 */
#include "platform/WinHelp.h"

#include "platform/Folders.h"
#include "platform/HelpWindow.h"
#include "platform/WindowsPath.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QVariant>

#include <mutex>

namespace platform {

namespace {

constexpr const char* kHelpFileProperty = "copivaHelpFile";

std::mutex hookMutex;
HelpHook& Hook()
{
    static HelpHook hook;
    return hook;
}

bool IsBareName(std::string_view name) { return name.find_first_of("/\\:") == std::string_view::npos; }

// Takes the ending off and accepts the folder only when it holds an index page: "duplix.hlp" gives
// "duplix" under the base. A name with another ending, or nothing but the ending, gives an empty
// path.
std::filesystem::path PagesOf(const std::filesystem::path& base, std::string_view helpFile)
{
    constexpr std::string_view ending = ".hlp";
    if (helpFile.size() <= ending.size()
        || !EqualsIgnoringCase(helpFile.substr(helpFile.size() - ending.size()), ending))
        return {};
    const std::filesystem::path folder = ResolvePath(base, helpFile.substr(0, helpFile.size() - ending.size()));
    std::error_code error;
    if (!std::filesystem::is_regular_file(ResolvePath(folder, "index.html"), error)) return {};
    return folder;
}

void ShowHelpMissing(QWidget* owner, std::string_view helpFile)
{
    const QString name = QString::fromStdString(std::filesystem::path(helpFile).filename().string());
    QMessageBox::warning(
        owner, QStringLiteral("Ayuda"),
        QStringLiteral("No se encuentra el archivo de ayuda %1.\nVuelva a instalar el programa.").arg(name));
}

}

std::filesystem::path HelpFolder(std::string_view helpFile)
{
    if (!IsBareName(helpFile)) return PagesOf({}, helpFile);
    // The first folder that has pages wins, so the program's own help hides one of the same name
    // in the Windows folder.
    for (const auto& base : { ProgramDirectory(), WindowsDirectory() }) {
        auto folder = PagesOf(base, helpFile);
        if (!folder.empty()) return folder;
    }
    return {};
}

bool HelpFileExists(std::string_view helpFile) { return !HelpFolder(helpFile).empty(); }

bool WinHelp(QWidget* owner, std::string_view helpFile, unsigned command, unsigned long data)
{
    HelpRequest request { {}, command, data };
    // The hook is copied under the lock and called after it is released, so a hook may itself call
    // SetHelpHook without blocking on the mutex.
    HelpHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (command != HELP_QUIT) {
        const std::filesystem::path folder = HelpFolder(helpFile);
        if (folder.empty()) {
            if (!hook) ShowHelpMissing(owner, helpFile);
            return false;
        }
        request.page = ResolvePath(folder, "index.html");
        // Id 1240 asks for context-1240.html; when there is no such file the index set above
        // stays.
        if (command == HELP_CONTEXT) {
            std::error_code error;
            const auto page = ResolvePath(folder, "context-" + std::to_string(data) + ".html");
            if (std::filesystem::is_regular_file(page, error)) request.page = page;
        }
    }
    if (hook) return hook(request);
    // Just HELP_QUIT gets here without a page, and it succeeds with nothing to open.
    if (request.page.empty()) return true;
    // Without a browser on the desktop the program shows the page itself.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(request.page.string())))
        || ShowHelpWindow(request.page) != nullptr;
}

std::string ApplicationHelpFile()
{
    if (auto* app = QCoreApplication::instance()) {
        const QVariant set = app->property(kHelpFileProperty);
        if (set.isValid()) return set.toString().toStdString();
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        if (!program.empty()) return (ProgramDirectory() / std::filesystem::path(program).stem()).string() + ".hlp";
    }
    return {};
}

void SetApplicationHelpFile(std::string_view helpFile)
{
    if (auto* app = QCoreApplication::instance())
        app->setProperty(kHelpFileProperty,
                         QString::fromUtf8(helpFile.data(), static_cast<qsizetype>(helpFile.size())));
}

bool ApplicationWinHelp(QWidget* owner, unsigned command, unsigned long data)
{
    return WinHelp(owner, ApplicationHelpFile(), command, data);
}

void SetHelpHook(HelpHook hook)
{
    std::lock_guard lock(hookMutex);
    Hook() = std::move(hook);
}

}
