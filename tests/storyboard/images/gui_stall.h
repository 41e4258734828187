#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

// How long the GUI thread stays busy while something opens: a 10 ms timer beats on the event loop,
// and the longest gap between its beats is the longest time the window could not answer.
namespace gui_stall
{

struct Measure
{
    qint64 longest_gap_ms = 0; // between two beats, or a beat and the start or end
    qint64 done_ms = -1;       // from the start to `done`, -1 when it never held
};

// Runs the event loop, calls `start` from it, and goes on until `done` holds and `settle_ms` more
// have passed (so that the window paints what it was given), or until `timeout_ms`.
inline Measure run(const std::function<void()>& start, const std::function<bool()>& done, int timeout_ms = 20000,
                   int settle_ms = 300)
{
    Measure measure;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 last_beat = 0;
    const auto beat_now = [&] {
        const qint64 now = clock.elapsed();
        measure.longest_gap_ms = std::max(measure.longest_gap_ms, now - last_beat);
        last_beat = now;
    };
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        beat_now();
        if (measure.done_ms < 0 && done()) {
            measure.done_ms = clock.elapsed();
        }
        if ((measure.done_ms >= 0 && clock.elapsed() - measure.done_ms >= settle_ms) || clock.elapsed() > timeout_ms) {
            loop.quit();
        }
    });
    QTimer::singleShot(0, &loop, [&] {
        beat_now();
        start();
    });
    clock.start();
    beat.start();
    loop.exec();
    beat_now();
    return measure;
}

} // namespace gui_stall
