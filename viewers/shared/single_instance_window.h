#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

// The one window of a floating viewer (the image viewer, the video player, the 3D viewer): a
// top-level window that every caller reaches through its class, never through a reference of its
// own, and that outlives the page that opened it.
//
//     class FloatingImageViewer : public QWidget {
//         static inline viewers::SingleInstanceWindow<FloatingImageViewer> s_instance;
//     };
//     FloatingImageViewer* viewer = s_instance.get();   // nullptr while none is open
//     s_instance.set(new FloatingImageViewer(project));  // once construction has finished
//     s_instance.clear(this);                           // in the window's closeEvent
//
// The window closes through its own closeEvent (and so stores its settings) on every way out of the
// program: the main window closes every other window before it releases the project, and a close on
// QCoreApplication::aboutToQuit serves as a backstop for exits that bypass the main window. Should the
// window be destroyed without a close, the slot forgets it by itself. GUI thread only.
namespace viewers
{

template <typename Window> class SingleInstanceWindow final
{
public:
    Window* get() const { return m_window.data(); }

    void set(Window* window)
    {
        m_window = window;
        if (window && QCoreApplication::instance()) {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window,
                             [window] { window->close(); });
        }
    }

    // Forgets `window` if it is the registered one.
    void clear(const Window* window)
    {
        if (m_window == window) {
            m_window = nullptr;
        }
    }

    // A window is registered and not hidden.
    bool is_open() const { return m_window && !m_window->isHidden(); }

    // Closes the registered window through its own close handling; nothing when there is none.
    void close() const
    {
        if (m_window) {
            m_window->close();
        }
    }

private:
    QPointer<Window> m_window;
};

} // namespace viewers
