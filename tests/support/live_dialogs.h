#pragma once

#include "core/base/dialogs.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QTimer;

namespace testing_support
{

// For its lifetime the dialog seam shows boxes for real (the program's own handler) instead of
// failing the test, so a test can reach what happens while a box's event loop runs.
class RealDialogs final
{
public:
    RealDialogs() : m_previous(core::dialogs::set_handler(nullptr)) {}
    ~RealDialogs() { core::dialogs::set_handler(m_previous); }
    Q_DISABLE_COPY_MOVE(RealDialogs)

private:
    core::dialogs::Handler* m_previous;
};

// For its lifetime: once a modal message box is open, calls `action` with it from that box's event
// loop (once). A box still open `timeout_ms` after the start is closed and fails the test, so no
// test hangs; a watcher that saw no box by its end fails the test too.
class BoxWatcher final
{
public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> action, int timeout_ms = 5000);
    ~BoxWatcher();
    Q_DISABLE_COPY_MOVE(BoxWatcher)

    bool saw_box() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QTimer* m_timer;
};

} // namespace testing_support
