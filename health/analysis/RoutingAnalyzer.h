#pragma once

#include "health/analysis/routing_record.h"

#include "core/base/cancel_check.h"
#include "core/base/database.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The media-link health analysis of one project: compares the rows of data/shots.db with the
// files and folders under media/ and returns one result record; it stores nothing and changes
// nothing. It holds only its three paths, so every run recomputes everything.
//
// The result record has, in this order: "shots", "takes" and "assets" (the category records of the
// shot folder, take file and asset file checks), "orphaned_files", "orphaned_asset_folders" and
// "empty_folders" (lists) and "summary". Each check catches its own failures, writes them to the
// diagnostic logger and returns what it gathered; each opens its own read-only connection, and a
// missing database gives empty results, never a created file.
//
// Made on the GUI thread, then used by one run on one thread (the Routing page's lane); its own
// signals are emitted from that thread and have no receivers in the program. Its warnings reach
// the project log through its project log gate when it has one (the Routing page's), else straight
// through the project logger.
namespace health
{

class ProjectLogGate;

namespace paths
{
class FolderListings;
}
namespace checks
{
struct NamedFiles;
}

class RoutingAnalyzer final : public QObject
{
    Q_OBJECT
public:
    static constexpr int PROGRESS_STEPS = 7;

    // Stores the paths; reads nothing.
    explicit RoutingAnalyzer(const QString& project_path, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RoutingAnalyzer)

    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    const QString& media_path() const { return m_media_path; }

    // The gate its project log lines pass from now on; set before a run.
    void set_project_log_gate(std::shared_ptr<ProjectLogGate> gate) { m_log_gate = std::move(gate); }

    // Receives the progress (current, total) of a run in place of analysis_progress.
    using ProgressCallback = std::function<void(int current, int total)>;

    // Runs the six checks and the summary and returns the result record, reporting progress 0, 1
    // and 7 of 7. A failure outside the checks writes "Analysis failed: <text>" to the diagnostic
    // logger, emits analysis_error with that text and returns no value. `cancelled` is asked at
    // every folder, file and row of the checks and ends them early; a cancelled run returns no
    // value and reports nothing more.
    Value analyze_routing(const ProgressCallback& progress_callback = {}, const core::CancelCheck& cancelled = {});

    // The summary of a result record holding the six check values; throws std::out_of_range when a
    // key it reads is missing.
    static Record generate_summary(const Record& results);

    // The six checks, in the order of a run.
    Record analyze_shots_routing() const;
    Record analyze_takes_routing() const;
    Record analyze_assets_routing() const;
    List find_orphaned_files() const;
    List find_orphaned_asset_folders() const;
    List find_empty_folders() const;

    // The kind of a path by its extension: "image", "video", "audio", "document" or "other".
    static QString get_file_type(const QString& file_path);
    // True for a companion image name such as video_03.png (case-sensitive).
    static bool _is_video_png_file(const QString& filename);
    // video_03.png gives video_03.mp4; no value for a name that is no companion image.
    static std::optional<QString> _get_corresponding_video_name(const QString& png_name);
    // A folder named thumbnails (any case) lies on the way from the project folder to the file, or
    // the file itself is so named.
    bool _is_in_thumbnails_directory(const QString& file_path) const;

signals:
    void analysis_complete(const health::Value& results);
    void analysis_progress(int current, int total);
    void analysis_error(const QString& message);

private:
    void report_progress(const ProgressCallback& progress_callback, int current);
    bool cancelled() const { return core::is_cancelled(m_cancelled); }
    // One warning of the module "RoutingMatrix" to the project log, through the gate when there is one.
    void log_project_warning(const QString& message) const;
    // A read-only connection to the project database; throws when it cannot be opened.
    core::Connection open_db() const;
    // The files that the takes (or the assets) name, for the shot folder and orphaned file checks:
    // the canonical project folder joined with every stored path. Read on a connection of its own
    // once a run (into `local` outside a run); throws when the database cannot be read.
    const QSet<QString>& named_files(bool of_assets, QSet<QString>& local) const;

    QString m_project_path;
    QString m_db_path;
    QString m_media_path;
    core::CancelCheck m_cancelled;               // the current run's
    paths::FolderListings* m_listings = nullptr; // the current run's: each folder is listed once a run
    checks::NamedFiles* m_named = nullptr;       // the current run's: the stored paths are read once a run
    std::shared_ptr<ProjectLogGate> m_log_gate;
};

} // namespace health
