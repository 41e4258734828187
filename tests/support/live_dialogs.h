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

// For its lifetime: once a modal dialog is open (any QDialog, or only message boxes), calls
// `action` with it from that dialog's event loop (once). A dialog still open `timeout_ms` after the
// start is closed and fails the test, so no test hangs; a watcher that saw no dialog by its end
// fails the test too.
class ModalWatcher final
{
public:
    enum class Kind {
        AnyDialog,
        MessageBox,
    };
    explicit ModalWatcher(std::function<void(QDialog*)> action, Kind kind = Kind::AnyDialog, int timeout_ms = 5000);
    ~ModalWatcher();
    Q_DISABLE_COPY_MOVE(ModalWatcher)

    bool saw_dialog() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QTimer* m_timer;
};

// A ModalWatcher for message boxes.
class BoxWatcher final
{
public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> action, int timeout_ms = 5000)
        : m_watcher([action = std::move(action)](QDialog* box) { action(static_cast<QMessageBox*>(box)); },
                    ModalWatcher::Kind::MessageBox, timeout_ms)
    {
    }
    Q_DISABLE_COPY_MOVE(BoxWatcher)

    bool saw_box() const { return m_watcher.saw_dialog(); }

private:
    ModalWatcher m_watcher;
};

} // namespace testing_support
