#pragma once

#include <QString>
#include <QtGlobal>

class QThreadPool;

// What a takes window (the per-shot window of image or video takes) asks of the gallery that
// opened it. The image and the video galleries implement it beside their QObject base; a window
// finds its host among its parents when it is built and holds it guarded, so that nothing is
// called on a gallery that is gone. Without a host a window stars and previews by itself and
// opens no viewer. GUI thread.
namespace storyboard
{

class LazyMetadataManager;

class TakesWindowHost
{
public:
    virtual ~TakesWindowHost() = default;

    // Makes the take the shot's only starred take of the gallery's kind; false, nothing changed,
    // when it is not one of the shot's takes or the write fails.
    virtual bool star_take(qint64 shot_id, const QString& take_id, const QString& shot_name) = 0;
    // Shows a take's file in the floating viewer of the gallery's kind (a double-clicked tile).
    virtual void open_take(const QString& path) = 0;
    // A window changed what the gallery shows: a take was starred (`starred`) or a take's files
    // changed, or the window was accepted.
    virtual void refresh_takes(bool starred) = 0;
    // The gallery's metadata loader; null once the gallery has stopped its workers.
    virtual LazyMetadataManager* takes_metadata() const = 0;
    // The workers that make the window's take previews; null: the global pool.
    virtual QThreadPool* preview_workers() { return nullptr; }

protected:
    TakesWindowHost() = default;
    TakesWindowHost(const TakesWindowHost&) = default;
    TakesWindowHost& operator=(const TakesWindowHost&) = default;
};

} // namespace storyboard
