/*
 * Asks the user for a document on the GUI thread and repeats the question until the scanner has
 * one or the user cancels. An installed hook, shared by all threads behind a mutex, answers in
 * place of the message box.
 */
#include "DocumentPrompt.h"

#include "platform/RunOnUi.h"
#include "scanner/ScannerHandle.h"

#include <QMessageBox>
#include <QString>

#include <mutex>
#include <utility>

inline namespace COPIVA_PIXEL_NS {

namespace {

std::mutex hookMutex;
DocumentPromptTextHook& Hook()
{
    static DocumentPromptTextHook hook;
    return hook;
}

}

bool AskForDocument(QWidget* owner, std::string_view text)
{
    // The hook is copied under the lock and called after its release, so a slow hook blocks nobody
    // and one that installs another hook does not deadlock.
    DocumentPromptTextHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    bool ok = false;
    platform::runOnUi([&] {
        if (hook) {
            ok = hook(owner, text);
            return;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Copiva"),
                        QString::fromUtf8(text.data(), qsizetype(text.size())), QMessageBox::Ok | QMessageBox::Cancel,
                        owner);
        ok = box.exec() == QMessageBox::Ok;
    });
    return ok;
}

bool WaitForDocument(ScannerHandle& handle, QWidget* owner)
{
    while (!handle.IsDocumentLoaded())
        if (!AskForDocument(owner)) return false;
    return true;
}

DocumentPromptTextHook SetDocumentPromptTextHookForTesting(DocumentPromptTextHook hook)
{
    const std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}

DocumentPromptHook SetDocumentPromptHookForTesting(DocumentPromptHook hook)
{
    DocumentPromptTextHook previous = SetDocumentPromptTextHookForTesting(
        hook ? DocumentPromptTextHook([hook](QWidget* owner, std::string_view) { return hook(owner); })
             : DocumentPromptTextHook());
    // An empty hook must come back empty: wrapped, it would look installed, and restoring it would
    // keep the real box from showing.
    if (!previous) return {};
    return [previous](QWidget* owner) { return previous(owner, kDocumentPromptText); };
}

}
