#pragma once

#include <QObject>

class QSocketNotifier;

namespace app
{

// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread (a self-pipe read by a socket
// notifier), so that a logout or Ctrl+C ends the program through its normal close handling and the
// project lock is released. One instance at a time (main keeps it for the whole process); the
// previous handlers are restored when it is destroyed.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

    // False when the handlers could not be installed.
    bool installed() const { return m_installed; }

signals:
    void termination_requested(int signal_number);

private slots:
    void read_signal();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

// What a termination signal does: notes the request, begins the end of the process
// (core::begin_process_end(): background work cancels, child programs are killed) and closes every
// visible top-level window
// (the main window through its close handling, an open start-up dialog or message box as if the
// user had closed it). Start-up ends with exit status 1 at its next step when the request came
// before the event loop.
void request_termination(int signal_number);
bool termination_requested();
// For tests.
void reset_termination_request();

} // namespace app
