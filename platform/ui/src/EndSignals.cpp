/*
 * Carries an end signal from handler to event loop through a pipe: OnEndSignal writes a byte, the
 * notifier wakes, and OnReadable drains the pipe and emits endRequested. A negative writeEnd makes
 * the handler and Rearm do nothing.
 */
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEndSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The write end of the running EndSignals' pipe; a signal handler may only
// write to it.
std::atomic<int> writeEnd { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

extern "C" void OnEndSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    if (const int fd = writeEnd.load(); fd >= 0) (void)!write(fd, &byte, 1);
    errno = saved;
}

void Install(int signal)
{
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    // Without a pipe no handler is installed, so the signals keep their present actions.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignals::OnReadable);
    // Set before the handlers go in; a signal arriving earlier would be swallowed.
    writeEnd = pipe_[1];
    for (int signal : kEndSignals) Install(signal);
}

void EndSignals::Rearm()
{
    if (writeEnd.load() < 0) return;
    for (int signal : kEndSignals) {
        struct sigaction now = {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != OnEndSignal) Install(signal);
    }
}

EndSignals::~EndSignals()
{
    for (int signal : kEndSignals) std::signal(signal, SIG_DFL);
    writeEnd = -1;
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0) close(fd);
}

void EndSignals::OnReadable()
{
    char bytes[16];
    // Bytes left unread would fire the notifier again; three waiting bytes give one endRequested.
    while (read(pipe_[0], bytes, sizeof bytes) > 0) { }
    emit endRequested();
}
