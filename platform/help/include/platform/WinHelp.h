#pragma once
// Help for the programs' windows and dialogs. A help file is named as the
// programs name it (a Windows path ending in ".hlp"); its pages are HTML in a
// folder of the same name without the ending, beside it: index.html, and
// context-<id>.html for each help context.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr unsigned HELP_CONTEXT = 0x0001;
inline constexpr unsigned HELP_QUIT = 0x0002;
inline constexpr unsigned HELP_INDEX = 0x0003;
inline constexpr unsigned HELP_CONTENTS = HELP_INDEX;

struct HelpRequest {
    std::filesystem::path page; // the HTML page to show; empty for HELP_QUIT
    unsigned command = 0;
    unsigned long data = 0;
};

// A bare file name ("Tintvo.hlp") is looked for in the program folder, then
// in the Windows folder. Names are matched without regard to letter case.
// The folder of a help file's pages, or empty when the file has none.
std::filesystem::path HelpFolder(std::string_view helpFile);
bool HelpFileExists(std::string_view helpFile);

// Opens the help file at its index (HELP_INDEX) or at the page of a context
// id (HELP_CONTEXT, falling back to the index), in the desktop's browser or
// the program's help window. Answers false when the file has no pages (and
// tells the user so) or nothing could show them.
bool WinHelp(QWidget* owner, std::string_view helpFile, unsigned command, unsigned long data);

// The application's own help file, which the dialogs' help opens: the one set
// for the running QApplication, else the program file's name with ".hlp" in
// the program folder.
std::string ApplicationHelpFile();
void SetApplicationHelpFile(std::string_view helpFile);
bool ApplicationWinHelp(QWidget* owner, unsigned command, unsigned long data);

// Tests see every request instead of a browser opening; an empty hook restores
// the desktop's browser.
using HelpHook = std::function<bool(const HelpRequest&)>;
void SetHelpHook(HelpHook hook);

}
