/*
 * Replaces Qt's process-wide message handler for the object's lifetime. Qt takes a plain function,
 * so the static handler finds the object through a shared pointer, and one mutex guards that
 * pointer and the collected lines against messages from other threads. Lines of other categories
 * go on to the handler that was installed before.
 */
#pragma once
// Collects the lines written to one logging category while it lives, and
// keeps them from the test's output.
#include <QLoggingCategory>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
    explicit LogCapture(const char* category) : category_(category)
    {
        // Held across both steps, so that a message from another thread cannot find this capture
        // before previous_ is set.
        std::lock_guard lock(Mutex());
        Current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        std::lock_guard lock(Mutex());
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(Mutex());
        return lines_;
    }
    // The level of each line, in the same order.
    std::vector<QtMsgType> Levels() const
    {
        std::lock_guard lock(Mutex());
        return levels_;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Called only after the lock is released: the mutex is not recursive, so an earlier
        // handler that logs would otherwise deadlock.
        QtMessageHandler passOn = nullptr;
        {
            std::lock_guard lock(Mutex());
            LogCapture* capture = Current();
            if (capture && context.category && capture->category_ == context.category) {
                capture->lines_.push_back(text.toStdString());
                capture->levels_.push_back(type);
                return;
            }
            if (capture) passOn = capture->previous_;
        }
        if (passOn) passOn(type, context, text);
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }

    std::string category_;
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
    std::vector<QtMsgType> levels_;
};
