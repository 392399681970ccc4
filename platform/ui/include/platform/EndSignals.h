#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, a kill, the terminal
// going) as a request to end on the GUI thread, instead of ending the
// process wherever it is: a job is then cancelled, the settings saved and
// the temporary files removed before the program ends.
#include <QObject>

#include <memory>

class QSocketNotifier;

class EndSignals : public QObject {
    Q_OBJECT
public:
    // One at a time in the process; the signals' default actions come back
    // when it goes.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Puts the handlers back where something set a signal to another
    // action (a SANE backend's reader thread sets SIGTERM to its default at
    // each scan); from any thread, while an EndSignals exists.
    static void Rearm();

signals:
    // On the GUI thread, once per signal received.
    void endRequested();

private:
    void OnReadable();

    int pipe_[2] = { -1, -1 };
    std::unique_ptr<QSocketNotifier> notifier_;
};
