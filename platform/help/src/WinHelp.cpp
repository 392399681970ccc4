#include "platform/WinHelp.h"

#include "platform/WindowsPath.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace platform {

namespace {

std::mutex hookMutex;
HelpHook& Hook()
{
    static HelpHook hook;
    return hook;
}

}

std::filesystem::path HelpFolder(std::string_view helpFile)
{
    std::filesystem::path file = ResolvePath(helpFile);
    if (file.extension() != ".hlp" && file.extension() != ".HLP") return {};
    std::filesystem::path folder = file;
    folder.replace_extension();
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / "index.html", error)) return {};
    return folder;
}

bool HelpFileExists(std::string_view helpFile) { return !HelpFolder(helpFile).empty(); }

bool WinHelp(QWidget*, std::string_view helpFile, unsigned command, unsigned long data)
{
    HelpRequest request { {}, command, data };
    if (command != HELP_QUIT) {
        const std::filesystem::path folder = HelpFolder(helpFile);
        if (folder.empty()) return false;
        request.page = folder / "index.html";
        if (command == HELP_CONTEXT) {
            std::error_code error;
            const auto page = folder / ("context-" + std::to_string(data) + ".html");
            if (std::filesystem::is_regular_file(page, error)) request.page = page;
        }
    }
    HelpHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (hook) return hook(request);
    if (request.page.empty()) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(request.page.string())));
}

void SetHelpHook(HelpHook hook)
{
    std::lock_guard lock(hookMutex);
    Hook() = std::move(hook);
}

}
