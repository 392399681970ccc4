#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kEndSignals[] = { SIGTERM, SIGINT, SIGHUP };

// The write end of the running EndSignals' pipe; a signal handler may only
// write to it.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void OnEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (writeEnd >= 0) (void)!write(writeEnd, &byte, 1);
    errno = saved;
}

}

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignals::OnReadable);
    writeEnd = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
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
    while (read(pipe_[0], bytes, sizeof bytes) > 0) { }
    emit endRequested();
}
