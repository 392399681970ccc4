/*
 * Logs failures of the copy and tells the user about them. Both public boxes take the same path:
 * the message is logged first, then handed to the hook if one is set, and otherwise shown as a
 * modal box on the GUI thread. The hook is shared by all threads and guarded by one mutex.
 */
#include "CopyErrorBox.h"

#include "platform/RunOnUi.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QString>

#include <mutex>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(copyLog, "copiva.copy")

std::mutex hookMutex;
// Created on first use. Callers hold hookMutex for as long as they use the reference.
CopyErrorBoxHook& Hook()
{
    static CopyErrorBoxHook hook;
    return hook;
}

// The length is passed along because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}

void LogCopyFailure(std::string_view failed, std::string_view reason)
{
    qCWarning(copyLog).noquote() << FromUtf8(failed) + QStringLiteral(": ") + FromUtf8(reason);
}

void ExecFailureBox(QWidget* owner, std::string_view text, std::string_view reason)
{
    QMessageBox box(QMessageBox::Warning, FromUtf8(kCopyErrorCaption), FromUtf8(text), QMessageBox::Ok, owner);
    box.setDetailedText(FromUtf8(reason));
    box.exec();
}

void ShowCopyErrorBox(QWidget* owner, std::string_view reason)
{
    LogCopyFailure("copy failed", reason);
    CopyErrorBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        // Copied under the lock but called after it is released, so a hook may set another hook
        // without deadlocking on the mutex.
        hook = Hook();
    }
    if (hook) {
        hook(owner, std::string(reason));
        return;
    }
    platform::runOnUi([owner, reason] { ExecFailureBox(owner, kCopyErrorText, reason); });
}

std::string ModeGoneText(std::string_view modeName)
{
    return "El modo \"" + std::string(modeName)
        + "\" ya no existe para esta impresora y este escáner: otro programa lo ha borrado. No se ha copiado "
          "nada. La lista de modos se ha leído de nuevo; elija un modo y copie otra vez.";
}

void ShowModeGoneBox(QWidget* owner, std::string_view modeName)
{
    const std::string text = ModeGoneText(modeName);
    LogCopyFailure("copy refused", text);
    CopyErrorBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (hook) {
        hook(owner, text);
        return;
    }
    // The text is captured by reference, which relies on runOnUi returning only after the box is
    // closed.
    platform::runOnUi([owner, &text] {
        QMessageBox box(QMessageBox::Warning, FromUtf8(kCopyErrorCaption), FromUtf8(text), QMessageBox::Ok, owner);
        box.exec();
    });
}

CopyErrorBoxHook SetCopyErrorBoxHookForTesting(CopyErrorBoxHook hook)
{
    const std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}
