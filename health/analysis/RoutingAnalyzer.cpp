/*
 * Runs the six checks of the analysis one after the other, gathers their values in one record and
 * derives the summary from it. For the length of a run, members hold its cancel check, its folder
 * listings and the stored paths already read, so that work done for one check can serve the next.
 * named_files fills the stored paths on first use and reads into the caller's set when no run is
 * active. The remaining functions judge file names and paths by their text alone.
 */
#include "health/analysis/RoutingAnalyzer.h"

#include "health/analysis/analysis_paths.h"
#include "health/analysis/check_category.h"
#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/health_store.h"

#include "core/base/app_paths.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"

#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace health
{
namespace
{

// Sets a run's member for the run and clears it however the run ends.
template <typename T> class RunScope final
{
public:
    // Holds the member by reference, so the object that owns it must outlive the scope. The
    // destructor resets the member to a default value, not to the one it had before, so two scopes
    // on the same member must not nest.
    RunScope(T& slot, T value) : m_slot(slot) { m_slot = std::move(value); }
    ~RunScope() { m_slot = T(); }
    Q_DISABLE_COPY_MOVE(RunScope)

private:
    T& m_slot;
};

} // namespace

// The order of the members matters: the header declares m_project_path first, so it is already
// normalised when the other two are built from it. A project at /p gives /p/data/shots.db and
// /p/media.
RoutingAnalyzer::RoutingAnalyzer(const QString& project_path, QObject* parent)
    : QObject(parent), m_project_path(core::normal_path_text(project_path)),
      m_db_path(paths::child(m_project_path, QStringLiteral("data/shots.db"))),
      m_media_path(paths::child(m_project_path, QStringLiteral("media")))
{
}

void RoutingAnalyzer::report_progress(const ProgressCallback& progress_callback, int current)
{
    if (progress_callback) {
        progress_callback(current, PROGRESS_STEPS);
    } else {
        emit analysis_progress(current, PROGRESS_STEPS);
    }
}

Value RoutingAnalyzer::analyze_routing(const ProgressCallback& progress_callback, const core::CancelCheck& cancelled)
{
    const RunScope<core::CancelCheck> cancel_scope(m_cancelled, cancelled);
    paths::FolderListings listings;
    // Declared after `listings` and therefore destroyed before it, so the member never points at a
    // dead object. The same order is kept for `named` below.
    const RunScope<paths::FolderListings*> listings_scope(m_listings, &listings);
    checks::NamedFiles named;
    const RunScope<checks::NamedFiles*> named_scope(m_named, &named);
    try {
        report_progress(progress_callback, 0);
        Record results;
        // Each step is wrapped in a function, so building the table runs nothing and a stop can be
        // noticed between two steps.
        const std::pair<const char*, std::function<Value()>> steps[] = {
            {"shots", [this] { return Value(analyze_shots_routing()); }},
            {"takes", [this] { return Value(analyze_takes_routing()); }},
            {"assets", [this] { return Value(analyze_assets_routing()); }},
            {"orphaned_files", [this] { return Value(find_orphaned_files()); }},
            {"orphaned_asset_folders", [this] { return Value(find_orphaned_asset_folders()); }},
            {"empty_folders", [this] { return Value(find_empty_folders()); }},
        };
        for (const auto& [key, step] : steps) {
            // Nobody waits for a result the walks cut short: a stop skips the steps still to come
            // (running below the GUI thread, each would take long on a busy machine).
            if (this->cancelled()) {
                return Value();
            }
            results.set(QLatin1String(key), step());
        }
        results.set(QStringLiteral("summary"), Record{});
        // The loop asks only before a step, so a stop during the last one is noticed here. Without
        // this, a list cut short would be summed up as if it were complete.
        if (this->cancelled()) {
            return Value();
        }
        // Sent once all six checks are done, not after the first of them.
        report_progress(progress_callback, 1);
        results.set(QStringLiteral("summary"), generate_summary(results));
        report_progress(progress_callback, 7);
        const Value record(std::move(results));
        emit analysis_complete(record);
        // Exceptions of other types pass through to the caller. The scopes stand outside the try
        // block, so the run's members are cleared on either way out.
        return record;
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Analysis failed: ") + core::error_text(e);
        logger().error(message);
        emit analysis_error(message);
        return Value();
    }
}

// With 2 missing shots, no missing takes, 1 missing and 3 orphaned assets, shot_issues is 2,
// asset_issues is 1 + 3 = 4 and has_any_issues is true. Orphaned asset folders and empty folders
// raise the flag too, but get no count of their own in the summary.
Record RoutingAnalyzer::generate_summary(const Record& results)
{
    const Record& shots = results.at(QStringLiteral("shots")).as_record();
    const Record& takes = results.at(QStringLiteral("takes")).as_record();
    const Record& assets = results.at(QStringLiteral("assets")).as_record();
    const qint64 shot_missing = shots.at(QStringLiteral("missing_count")).to_int();
    const qint64 take_missing = takes.at(QStringLiteral("missing_count")).to_int();
    const qint64 asset_issues =
        assets.at(QStringLiteral("missing_count")).to_int() + assets.at(QStringLiteral("orphaned_count")).to_int();
    const auto length = [&](const char* key) { return qint64(results.at(QLatin1String(key)).as_list().size()); };
    const qint64 orphaned_files = length("orphaned_files");
    const bool has_any_issues = shot_missing > 0 || take_missing > 0 || asset_issues > 0 || orphaned_files > 0 ||
                                length("orphaned_asset_folders") > 0 || length("empty_folders") > 0;
    return Record{
        {QStringLiteral("total_shots"), shots.at(QStringLiteral("total_count")).to_int()},
        {QStringLiteral("valid_shots"), shots.at(QStringLiteral("valid_count")).to_int()},
        {QStringLiteral("shot_issues"), shot_missing},
        {QStringLiteral("take_issues"), take_missing},
        {QStringLiteral("asset_issues"), asset_issues},
        {QStringLiteral("orphaned_files_count"), orphaned_files},
        {QStringLiteral("has_any_issues"), has_any_issues},
    };
}

core::Connection RoutingAnalyzer::open_db() const
{
    return core::open_reader(m_db_path);
}

// The returned reference leads into the run's NamedFiles during a run and to `local` outside one,
// so `local` must live as long as the result is used. The run's set is created only after the
// database has been read: a failed read leaves it without a value, and the next call tries again.
const QSet<QString>& RoutingAnalyzer::named_files(bool of_assets, QSet<QString>& local) const
{
    std::optional<QSet<QString>>* const kept = m_named ? &(of_assets ? m_named->assets : m_named->takes) : nullptr;
    if (kept && *kept) {
        return **kept;
    }
    // The files are compared by their canonical paths, so the project folder is canonical too: a
    // project reached through a symbolic link is analysed like the folder it leads to.
    const QString project = paths::canonical(m_project_path);
    std::vector<QString> stored;
    {
        // The connection lives only for this block. The rows are copied out here, and joining the
        // paths below needs no database.
        const auto db = open_db();
        if (of_assets) {
            stored = store::asset_paths(*db);
        } else if (m_named) {
            // A run reads the rows of the take file check with them. Should that read fail (a column
            // of its own missing), the files alone are read, and that check meets the failure itself.
            try {
                store::TakeFiles files = store::take_files(*db);
                stored = std::move(files.paths);
                m_named->takes_with_shots = std::move(files.with_shots);
            } catch (const std::exception&) {
                // If this read fails as well, the exception goes to the caller. takes_with_shots
                // is not assigned on this path.
                stored = store::take_paths(*db);
            }
        } else {
            stored = store::take_paths(*db);
        }
    }
    QSet<QString>& named = kept ? kept->emplace() : local;
    named.reserve(qsizetype(stored.size()));
    for (const QString& path : stored) {
        // Rows that name the same file collapse into one entry, so the set can be smaller than
        // `stored`.
        named.insert(core::media_file_path(project, path));
    }
    return named;
}

QString RoutingAnalyzer::get_file_type(const QString& file_path)
{
    return checks::file_type_of_name(paths::last_component_of(file_path));
}

bool RoutingAnalyzer::_is_video_png_file(const QString& filename)
{
    return _get_corresponding_video_name(filename).has_value();
}

// The pattern covers the whole name and the digits are carried over as text, so leading zeros
// stay. Video_03.png, video_.png and video_3a.png give no value.
std::optional<QString> RoutingAnalyzer::_get_corresponding_video_name(const QString& png_name)
{
    static const QRegularExpression companion(QStringLiteral("^(video_[0-9]+)\\.png$"));
    const QRegularExpressionMatch match = companion.match(png_name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1) + QStringLiteral(".mp4");
}

// For a file inside the project only the part below the project folder counts. With the project at
// /a/thumbnails/p, the file /a/thumbnails/p/media/x.png is tested as media/x.png and gives false,
// while media/Thumbnails/x.png below the project gives true.
bool RoutingAnalyzer::_is_in_thumbnails_directory(const QString& file_path) const
{
    const QString name = QStringLiteral("thumbnails");
    const QChar separators[] = {QLatin1Char('/'), QLatin1Char('\\')};
    const std::optional<QString> relative = paths::relative_to(m_project_path, file_path);
    if (relative) {
        const QString text = relative->toLower();
        for (const QChar sep : separators) {
            if (text.contains(sep + name + sep) || text.startsWith(name + sep) || text.endsWith(sep + name)) {
                return true;
            }
        }
        return false;
    }
    // A path outside the project has no relative part, so its whole text is searched from here on.
    const QString text = file_path.toLower();
    if (!text.contains(name)) {
        return false;
    }
    if (text.endsWith(QLatin1String("_thumbnail.png"))) {
        return true;
    }
    for (const QChar sep : separators) {
        if (text.contains(sep + name + sep) || text.startsWith(name + sep)) {
            return true;
        }
    }
    return false;
}

} // namespace health
