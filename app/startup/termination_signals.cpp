/*
 * Carries SIGTERM and SIGINT out of the signal handler into the event loop and closes the
 * program's windows on request. The handler writes the signal number as one byte to a socket pair;
 * a notifier on the other end wakes read_signal, which emits it as a Qt signal.
 * request_termination then sets a flag that start-up polls between its steps, and closes modal
 * dialogs before the other windows.
 */
#include "app/startup/termination_signals.h"

#include "core/base/process_end.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app
{

namespace
{

// Read end first, write end second. File-wide because a signal handler gets no object pointer; -1
// means that no instance owns the pair.
int g_pipe[2] = {-1, -1};
bool g_termination_requested = false;
struct sigaction g_previous_term;
struct sigaction g_previous_int;

extern "C" void on_termination_signal(int signal_number)
{
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // Only async-signal-safe calls here; a full pipe just drops the repeat.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // A second instance stops here without a notifier, which is how its destructor knows to leave
    // the pair and the handlers alone.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::read_signal);

    // Installed last, so that a signal arriving at once already finds an open write end.
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed =
        ::sigaction(SIGTERM, &action, &g_previous_term) == 0 && ::sigaction(SIGINT, &action, &g_previous_int) == 0;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return; // another instance owns the pipe, or it could not be made
    // The previous handlers come back before the descriptors close, so that on_termination_signal
    // does not write to a closed one.
    if (m_installed) {
        ::sigaction(SIGTERM, &g_previous_term, nullptr);
        ::sigaction(SIGINT, &g_previous_int, nullptr);
    }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::read_signal()
{
    unsigned char byte = 0;
    // Drains all waiting bytes; the loop ends because the read end is non-blocking and read() then
    // returns -1.
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit termination_requested(int(byte));
}

void request_termination(int signal_number)
{
    Q_UNUSED(signal_number);
    g_termination_requested = true;
    // The program ends: no window's close below waits for background work that could stop.
    core::begin_process_end();
    // Modal windows first, the innermost first, so that each nested run ends in order.
    QWidget* previous = nullptr;
    // Stops when a dialog refuses to close or is still the active modal after closing; without the
    // second test the loop would spin on it.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == previous || !modal->close())
            break;
        previous = modal;
    }
    // Closing one window may delete others, so the list holds guarded pointers that turn null, and
    // visibility is tested again before each close.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            windows.append(widget);
    for (const QPointer<QWidget>& widget : windows)
        if (widget && widget->isVisible())
            widget->close();
}

bool termination_requested()
{
    return g_termination_requested;
}

void reset_termination_request()
{
    g_termination_requested = false;
}

} // namespace app
