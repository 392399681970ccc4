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
CopyErrorBoxHook& Hook()
{
    static CopyErrorBoxHook hook;
    return hook;
}

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}

void ShowCopyErrorBox(QWidget* owner, std::string_view reason)
{
    const QString details = FromUtf8(reason);
    qCWarning(copyLog).noquote() << "copy failed:" << details;
    CopyErrorBoxHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = Hook();
    }
    if (hook) {
        hook(owner, std::string(reason));
        return;
    }
    platform::runOnUi([owner, &details] {
        QMessageBox box(QMessageBox::Warning, FromUtf8(kCopyErrorCaption), FromUtf8(kCopyErrorText), QMessageBox::Ok,
                        owner);
        box.setDetailedText(details);
        box.exec();
    });
}

CopyErrorBoxHook SetCopyErrorBoxHookForTesting(CopyErrorBoxHook hook)
{
    const std::lock_guard lock(hookMutex);
    return std::exchange(Hook(), std::move(hook));
}
