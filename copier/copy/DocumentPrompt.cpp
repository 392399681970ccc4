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
DocumentPromptHook& Hook()
{
    static DocumentPromptHook hook;
    return hook;
}

}

bool AskForDocument(QWidget* owner)
{
    DocumentPromptHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    bool ok = false;
    platform::runOnUi([&] {
        if (hook) {
            ok = hook(owner);
            return;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Copiva"),
                        QString::fromUtf8(kDocumentPromptText.data(), qsizetype(kDocumentPromptText.size())),
                        QMessageBox::Ok | QMessageBox::Cancel, owner);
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

DocumentPromptHook SetDocumentPromptHookForTesting(DocumentPromptHook hook)
{
    const std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}

}
