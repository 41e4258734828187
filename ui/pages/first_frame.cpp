#include "ui/pages/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace ui
{
namespace
{

// Watches a window until it is first exposed. The expose paints the window and puts the frame on
// the screen before the event loop goes on, so work posted as it comes runs after that frame.
// A child of the context: it goes with it.
class FirstExposeWait final : public QObject
{
public:
    FirstExposeWait(QWindow* window, QWidget* context, std::function<void()> work)
        : QObject(context), m_window(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }
    Q_DISABLE_COPY_MOVE(FirstExposeWait)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window counts as exposed already while its expose event is delivered.
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed() && m_work) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, parent(), std::exchange(m_work, {}));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_work;
};

} // namespace

void after_first_frame(QWidget* context, std::function<void()> work)
{
    // Decided once events run: a window built hidden (the main window at start-up) is shown by then.
    QTimer::singleShot(0, context, [context, work = std::move(work)]() mutable {
        QWindow* window = context->window()->windowHandle();
        if (!context->window()->isVisible() || !window || window->isExposed()) {
            work();
            return;
        }
        new FirstExposeWait(window, context, std::move(work));
    });
}

} // namespace ui
