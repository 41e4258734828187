/*
 * Watches for modal dialogs from a timer that ticks every 10 ms. A dialog's own event loop runs
 * the timer too, so a tick can hand the open dialog to the action while the code that opened it
 * still waits. Timer callback and watcher share one state, whose flag lets the action run once.
 * Ticks past the timeout close leftover dialogs.
 */
#include "tests/support/live_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace testing_support
{

struct ModalWatcher::State
{
    std::function<void(QDialog*)> action;
    Kind kind = Kind::AnyDialog;
    bool acted = false;
    QElapsedTimer since;
    int timeout_ms = 0;
};

ModalWatcher::ModalWatcher(std::function<void(QDialog*)> action, Kind kind, int timeout_ms)
    : m_state(std::make_shared<State>()), m_timer(new QTimer)
{
    m_state->action = std::move(action);
    m_state->kind = kind;
    m_state->timeout_ms = timeout_ms;
    m_state->since.start();
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [state = m_state] {
        if (!state->acted) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && (state->kind == Kind::AnyDialog || qobject_cast<QMessageBox*>(dialog))) {
                // Set before the call, so that no tick during or after the action can call it
                // again.
                state->acted = true;
                state->action(dialog);
                return;
            }
        }
        if (state->since.elapsed() < state->timeout_ms) {
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            // Message boxes are closed for either kind, other dialogs only by a watcher of any
            // dialog and only when modal.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                ADD_FAILURE() << "a message box was left open: " << box->text().toStdString();
                box->done(QMessageBox::Cancel);
            } else if (state->kind == Kind::AnyDialog && dialog->isModal()) {
                ADD_FAILURE() << "a dialog was left open: " << dialog->windowTitle().toStdString();
                dialog->done(QDialog::Rejected);
            }
        }
    });
    m_timer->start(10);
}

ModalWatcher::~ModalWatcher()
{
    // Ends the ticks first, so the flag is final when it is read.
    delete m_timer;
    if (!m_state->acted) {
        ADD_FAILURE() << (m_state->kind == Kind::MessageBox ? "no message box opened" : "no dialog opened");
    }
}

bool ModalWatcher::saw_dialog() const
{
    return m_state->acted;
}

} // namespace testing_support
