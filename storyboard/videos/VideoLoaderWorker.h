#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The final-video takes of one shot as the video takes window works with them, and the thread
// that reads them off the GUI thread.
namespace storyboard
{

// One final-video take. Shared, not copied: a tile and its buttons hold the record, and the
// replace dialog notes the take's shot folder name in it.
struct VideoTakeItem
{
    QString take_id;
    QString file_path; // takes.file_path as stored
    QString full_path; // the media path key of the file (core::media_file_path)
    bool starred = false;
    bool exists = false; // something was at full_path when the list was read
    QString filename;    // the last component of full_path
    std::optional<qint64> shot_id;
    // Written by the replace dialog: the name of the take's folder under media/.
    std::optional<QString> shot_name;

    // Every field the lookup fills (the replace dialog's note left out).
    bool same_take(const VideoTakeItem& other) const;
};
using VideoTakeList = std::vector<std::shared_ptr<VideoTakeItem>>;

// The shot's final-video takes in ascending take_id order, only those whose shot row exists; a
// take whose file is missing is listed with `exists` false. Never fails: no shot id, a database
// that cannot be read or a row without a file_path give an empty list after their console line
// ("ERROR: get_final_videos_for_shot called without shot_id: <name>", "Error getting final
// videos for shot: <error>"). Opens (never creates) its own connection. Any thread.
VideoTakeList get_final_videos_for_shot(const QString& project_path, const QString& shot_name,
                                        std::optional<qint64> shot_id);

// One load of a shot's take list on its own thread: it reads the list once and emits
// videos_loaded (or error_occurred when the run fails otherwise), then QThread's finished. It
// holds copies of its parameters and never touches the window that started it. It runs at the
// priority of the thread that made it: the window's, from the takes window (the user waits for
// the list). It deletes itself after finished; an owner that
// goes first cancels it (its result is then not emitted) and does not wait for it.
class VideoLoaderWorker final : public QThread
{
    Q_OBJECT

public:
    struct Parameters
    {
        QString shot_name;
        std::optional<qint64> shot_id;
        QString project_path;
    };

    explicit VideoLoaderWorker(Parameters parameters);
    ~VideoLoaderWorker() override;
    Q_DISABLE_COPY_MOVE(VideoLoaderWorker)

    const Parameters& parameters() const { return m_parameters; }
    QString db_path() const;

    // Nobody waits for the result any more: it is not emitted.
    void cancel() { m_cancelled.store(true); }
    bool is_cancelled() const { return m_cancelled.load(); }

signals:
    void videos_loaded(const storyboard::VideoTakeList& videos);
    void error_occurred(const QString& error_message);

protected:
    void run() override;

private:
    void load();

    const Parameters m_parameters;
    std::atomic_bool m_cancelled{false};
    std::function<void()> m_body; // load() at the priority of the thread that made the worker
};

} // namespace storyboard

Q_DECLARE_METATYPE(storyboard::VideoTakeList)
