#include "CopyErrorBox.h"

#include "platform/RunOnUi.h"

#include <QMessageBox>
#include <QString>

#include <mutex>
#include <utility>

namespace {

std::mutex hookMutex;
CopyErrorBoxHook& Hook()
{
    static CopyErrorBoxHook hook;
    return hook;
}

}

void ShowCopyErrorBox(QWidget* owner)
{
    CopyErrorBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (hook) {
        hook(owner);
        return;
    }
    platform::runOnUi([owner] {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kCopyErrorCaption.data(), kCopyErrorCaption.size()),
                        QString::fromUtf8(kCopyErrorText.data(), kCopyErrorText.size()), QMessageBox::Ok, owner);
        box.exec();
    });
}

CopyErrorBoxHook SetCopyErrorBoxHookForTesting(CopyErrorBoxHook hook)
{
    const std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}
