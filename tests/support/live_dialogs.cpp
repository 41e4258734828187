#include "tests/support/live_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace testing_support
{

struct BoxWatcher::State
{
    std::function<void(QMessageBox*)> action;
    bool acted = false;
    QElapsedTimer since;
    int timeout_ms = 0;
};

BoxWatcher::BoxWatcher(std::function<void(QMessageBox*)> action, int timeout_ms)
    : m_state(std::make_shared<State>()), m_timer(new QTimer)
{
    m_state->action = std::move(action);
    m_state->timeout_ms = timeout_ms;
    m_state->since.start();
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [state = m_state] {
        if (!state->acted) {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                state->acted = true;
                state->action(box);
                return;
            }
        }
        if (state->since.elapsed() < state->timeout_ms) {
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                ADD_FAILURE() << "a message box was left open: " << box->text().toStdString();
                box->done(QMessageBox::Cancel);
            }
        }
    });
    m_timer->start(10);
}

BoxWatcher::~BoxWatcher()
{
    delete m_timer;
    if (!m_state->acted) {
        ADD_FAILURE() << "no message box opened";
    }
}

bool BoxWatcher::saw_box() const
{
    return m_state->acted;
}

} // namespace testing_support
