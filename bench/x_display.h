#pragma once

// A private X server for the benchmarks that run the program as a user does (on a display, the
// xcb platform, no window manager), a private session bus beside it, and the benchmark's own
// connection to the server, which watches the program's windows as the screen shows them:
//
//     const bench_display::XServer server;                        // Xvfb on the first free display from :140
//     const bench_display::SessionBus bus;
//     bench_display::ScreenWatch screen(server.display());
//     process.setProcessEnvironment(bench_display::on_display({server.display(), bus.address()}));
//     ... std::optional<bench_display::Window> window = screen.mapped_window(); ...
//     screen.press_key(*window, '2', bench_display::CONTROL);     // Ctrl+2, as the keyboard gives it
//     ... screen.gone(*window) ...                                // unmapped or destroyed since
//
// No window manager runs, so a top-level window is a child of the root window, whose structure
// notifications the connection takes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace bench_display
{

inline constexpr int SCREEN_WIDTH = 1600;
inline constexpr int SCREEN_HEIGHT = 1000;
inline constexpr int FIRST_DISPLAY = 140;
inline constexpr uint16_t CONTROL = XCB_MOD_MASK_CONTROL;

// Ends a helper process: a termination signal, then a kill when it has not ended within
// `timeout_ms`.
inline void end_helper(QProcess& process, int timeout_ms = 10000)
{
    process.terminate();
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
    }
}

// Xvfb (1600 x 1000, 24 bits, black root window) on the first free display from :140 up, ended
// with the object.
class XServer
{
public:
    XServer()
    {
        for (int number = FIRST_DISPLAY; number < FIRST_DISPLAY + 60 && m_display.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            const QString display = QStringLiteral(":%1").arg(number);
            m_server.setProgram(QStringLiteral("Xvfb"));
            m_server.setArguments({display, QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("%1x%2x24").arg(SCREEN_WIDTH).arg(SCREEN_HEIGHT),
                                   QStringLiteral("-br"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            m_server.setStandardOutputFile(QProcess::nullDevice());
            m_server.setStandardErrorFile(QProcess::nullDevice());
            m_server.start();
            m_server.waitForStarted(20000);
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 20000 && m_server.state() == QProcess::Running &&
                   !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                QThread::msleep(20);
            }
            if (m_server.state() == QProcess::Running) {
                m_display = display;
            } else {
                m_server.waitForFinished(10000);
            }
        }
    }
    ~XServer() { end_helper(m_server); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<n>", or empty when no server could be started.
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// A private session bus, ended with the object; no address when dbus-daemon is missing. A desktop
// session has one: without it the program's menu bar waits for libdbus to try to start a bus.
class SessionBus
{
public:
    SessionBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                               QStringLiteral("--print-address")});
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start();
        if (!m_daemon.waitForStarted(20000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && !m_daemon.canReadLine() && m_daemon.state() == QProcess::Running) {
            m_daemon.waitForReadyRead(100);
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBus() { end_helper(m_daemon); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Where a program runs: the X display and the session bus address (empty: none).
struct Session
{
    QString display;
    QString bus;
};

// The environment of a program on the session's display with the xcb platform.
inline QProcessEnvironment on_display(const Session& session)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), session.display);
    if (!session.bus.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.bus);
    } else {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    return environment;
}

// A top-level window on the screen.
struct Window
{
    xcb_window_t id = 0;
    QRect rect;
};

// The benchmark's own connection to the X server: the top-level windows mapped and unmapped on it,
// the pixels it shows, and keys sent to a window.
class ScreenWatch
{
public:
    explicit ScreenWatch(const QString& display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~ScreenWatch() { xcb_disconnect(m_connection); }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool connected() const { return m_root != 0; }

    // Drops the notifications of windows mapped or unmapped so far.
    void forget_events()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            std::free(event);
        }
        m_gone.clear();
    }

    // A top-level window of at least 1000 x 700 mapped since the last call, if one was. Other
    // notifications read meanwhile are kept for gone().
    std::optional<Window> mapped_window()
    {
        std::optional<Window> found;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !found) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (const std::optional<QRect> rect = large_window(map->window)) {
                    found = Window{map->window, *rect};
                }
            } else {
                note_gone(event);
            }
            std::free(event);
        }
        return found;
    }

    // Whether `window` has been unmapped or destroyed since it was mapped.
    bool gone(const Window& window)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            note_gone(event);
            std::free(event);
        }
        return std::find(m_gone.begin(), m_gone.end(), window.id) != m_gone.end();
    }

    // Gives `window` the keyboard focus, as a click into it would, and sends it the key of the
    // Latin-1 character `key` with `modifiers` held, pressed and released.
    void press_key(const Window& window, char key, uint16_t modifiers)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window.id, XCB_CURRENT_TIME);
        const xcb_keycode_t code = keycode_of(uint32_t(static_cast<unsigned char>(key)));
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t event{};
            event.response_type = type;
            event.detail = code;
            event.time = XCB_CURRENT_TIME;
            event.root = m_root;
            event.event = window.id;
            event.child = XCB_NONE;
            event.event_x = 10;
            event.event_y = 10;
            event.state = modifiers;
            event.same_screen = 1;
            const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
            xcb_send_event(m_connection, 0, window.id, mask, reinterpret_cast<const char*>(&event));
        }
        xcb_flush(m_connection);
    }

    // Whether at least half of the pixels of each of three rows of `window` (top, middle, bottom)
    // are not black on the screen.
    bool painted(const QRect& window)
    {
        const QRect shown = window.intersected(QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT));
        if (shown.width() < 2 || shown.height() < 30) {
            return false;
        }
        for (int y : {shown.top() + 10, shown.center().y(), shown.bottom() - 10}) {
            if (lit_share(shown.left(), y, shown.width()) < 0.5) {
                return false;
            }
        }
        return true;
    }

    // The screen's pixels in `rect` (the part within the screen); a null image when they cannot be read.
    QImage grab(const QRect& rect)
    {
        const QRect shown = rect.intersected(QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT));
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(shown.x()), int16_t(shown.y()),
                          uint16_t(shown.width()), uint16_t(shown.height()), ~0u),
            nullptr);
        if (!image) {
            return {};
        }
        // A 24-bit screen's pixels come as 32 bits each, in the byte order of QImage's RGB32.
        QImage picture;
        const int row_bytes = shown.width() * 4;
        if (xcb_get_image_data_length(image) >= row_bytes * shown.height()) {
            picture = QImage(shown.size(), QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); ++y) {
                std::memcpy(picture.scanLine(y), xcb_get_image_data(image) + y * row_bytes, size_t(row_bytes));
            }
        }
        std::free(image);
        return picture;
    }

private:
    void note_gone(const xcb_generic_event_t* event)
    {
        const int type = event->response_type & 0x7f;
        if (type == XCB_UNMAP_NOTIFY) {
            m_gone.push_back(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        } else if (type == XCB_DESTROY_NOTIFY) {
            m_gone.push_back(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        }
    }

    std::optional<QRect> large_window(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry) {
            return std::nullopt;
        }
        const QRect rect(geometry->x, geometry->y, geometry->width, geometry->height);
        std::free(geometry);
        if (rect.width() < 1000 || rect.height() < 700) {
            return std::nullopt;
        }
        return rect;
    }

    // The keycode whose first symbol is `keysym` (a Latin-1 character's keysym is its code).
    xcb_keycode_t keycode_of(uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t found = 0;
        if (mapping) {
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
            for (int i = 0; i < count && found == 0; ++i) {
                for (int j = 0; j < mapping->keysyms_per_keycode; ++j) {
                    if (symbols[i * mapping->keysyms_per_keycode + j] == keysym) {
                        found = xcb_keycode_t(setup->min_keycode + i);
                        break;
                    }
                }
            }
            std::free(mapping);
        }
        return found;
    }

    // The share of pixels that are not black in one row of the screen.
    double lit_share(int x, int y, int width)
    {
        const QImage row = grab(QRect(x, y, width, 1));
        if (row.isNull() || row.width() == 0) {
            return 0;
        }
        const auto* pixels = reinterpret_cast<const QRgb*>(row.constScanLine(0));
        int lit = 0;
        for (int i = 0; i < row.width(); ++i) {
            lit += (pixels[i] & 0xffffffu) != 0 ? 1 : 0;
        }
        return double(lit) / row.width();
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::vector<xcb_window_t> m_gone; // the top-level windows unmapped or destroyed since forget_events()
};

} // namespace bench_display
