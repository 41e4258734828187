// Zeroed-out takes: the analysis that decides which empty takes can go, and their removal.

#include "cleanup/engine/ZeroedOutTakesManager.h"

#include "cleanup/engine/analysis_cancel.h"
#include "cleanup/engine/cleanup_paths.h"
#include "cleanup/engine/cleanup_store.h"
#include "cleanup/engine/media_tree.h"
#include "core/store/asset_store.h"
#include "core/store/shot_records.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <optional>

namespace cleanup
{
namespace
{

const QString ORPHANED_THUMBNAIL_REASON = QStringLiteral("Video file missing or zeroed-out");

// The takes of one shot by kind, in row order, with the shot's name as cached.
struct ShotEntry
{
    qint64 shot_id = 0;
    std::optional<QString> shot_name;
    TakesByType takes;
};

// The first "video_<digits>" in the text, as its number without leading zeros.
std::optional<QString> extract_video_number(const QString& text)
{
    // Unanchored, so the number may stand anywhere in the text: "media/12/video_007.mp4" gives the
    // digits "007". A text with several such parts is decided by the first.
    static const QRegularExpression pattern(QStringLiteral("video_(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString digits = match.captured(1);
    // Stopping at one digit turns "000" into "0" and not into an empty text. "video_07" and
    // "video_7" both end as "7", so they count as the same number. Because the number stays text,
    // a long run of digits cannot overflow.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) {
        digits.remove(0, 1);
    }
    return digits;
}

// Takes by video number in the order the numbers first appear; a later take of the same number
// replaces the earlier one in its place.
class TakesByNumber
{
public:
    void set(const QString& number, const TakeRecord& take)
    {
        // The search is linear because the order of entries matters: apply_video_pairing keeps the
        // first pair it meets. Setting 2, 5 and 2 again leaves 2 (with the third take) before 5.
        for (auto& entry : m_entries) {
            if (entry.first == number) {
                entry.second = take;
                return;
            }
        }
        m_entries.emplace_back(number, take);
    }
    // The result points into the vector, so a later set() may invalidate it or change the take
    // behind it. Fill the object completely before looking anything up, as by_video_number does.
    const TakeRecord* find(const QString& number) const
    {
        for (const auto& entry : m_entries) {
            if (entry.first == number) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    const std::vector<std::pair<QString, TakeRecord>>& entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, TakeRecord>> m_entries;
};

// A take whose file is missing is neither valid nor zeroed-out, so the rules below must not treat
// "not zeroed-out" as "has content".
bool is_valid_take(const TakeRecord& take)
{
    return take.exists && !take.is_zeroed_out;
}

// The shot's name as the analysis caches it: absent for a NULL name.
std::optional<QString> name_of_shot(const QHash<qint64, QString>& names, qint64 shot_id)
{
    const auto found = names.constFind(shot_id);
    if (found == names.constEnd()) {
        return QStringLiteral("Unknown Shot (ID: %1)").arg(shot_id);
    }
    // A null text in the map means that the shot's row exists without a name, which differs from
    // an id that the map lacks. An empty but non-null name is returned as it is.
    if (found->isNull()) {
        return std::nullopt;
    }
    return *found;
}

// Zeroed-out base images go when a valid one stays; with none valid, all but the first.
void apply_base_image_rule(const std::vector<TakeRecord>& base, const QString& shot_text, const CleanupLog& log,
                           std::vector<TakeRecord>& removable)
{
    // A take with a missing file enters neither list. It therefore cannot serve as the valid image
    // that lets the empty ones go, and this rule does not offer it for removal.
    std::vector<TakeRecord> valid;
    std::vector<TakeRecord> zeroed;
    for (const TakeRecord& take : base) {
        if (is_valid_take(take)) {
            valid.push_back(take);
        } else if (take.is_zeroed_out) {
            zeroed.push_back(take);
        }
    }
    const QString line = shot_text + QStringLiteral(" base_image: ");
    if (!zeroed.empty() && !valid.empty()) {
        removable.insert(removable.end(), zeroed.begin(), zeroed.end());
        // The second argument fills both places marked %2: 3 valid and 2 zeroed-out takes give "3
        // valid, 2 zeroed-out - removing 2".
        log.info(line +
                 QStringLiteral("%1 valid, %2 zeroed-out - removing %2 zeroed-out base images (keeping all valid)")
                     .arg(valid.size())
                     .arg(zeroed.size()));
    } else if (zeroed.size() >= 2) {
        // The rows come sorted by take id within a kind, so the image kept is the zeroed-out one
        // with the first id: of A, B and C, only B and C are added. The size test above makes
        // begin() + 1 a real element.
        removable.insert(removable.end(), zeroed.begin() + 1, zeroed.end());
        log.info(line +
                 QStringLiteral("0 valid, %1 zeroed-out - removing %2 extra zeroed-out base images (keeping only 1)")
                     .arg(zeroed.size())
                     .arg(zeroed.size() - 1));
    } else if (zeroed.size() == 1) {
        log.info(line + QStringLiteral("0 valid, %1 total - keeping all (only 1 base image)").arg(base.size()));
    }
}

// The shot's final videos and workflow images by the number in their names (the part of the path
// inside the project, so the project folder's own name never decides).
TakesByNumber by_video_number(const std::vector<TakeRecord>& takes, const QString& project_path)
{
    TakesByNumber numbered;
    for (const TakeRecord& take : takes) {
        // A take without a number is left out of the result, so it can neither form a pair nor be
        // reported as an orphan.
        if (const auto number = extract_video_number(paths::inside_project_text(project_path, take.file_path))) {
            numbered.set(*number, take);
        }
    }
    return numbered;
}

// A final video and the workflow image of its number, both zeroed-out, form a pair; every pair
// after the first may go. Videos without a partner are only reported.
void apply_video_pairing(const ShotEntry& shot, const QString& shot_text, const QString& project_path,
                         const CleanupLog& log, std::vector<TakeRecord>& removable)
{
    const TakesByNumber finals = by_video_number(shot.takes.final_video, project_path);
    const TakesByNumber workflows = by_video_number(shot.takes.video_workflow, project_path);
    std::vector<std::pair<TakeRecord, TakeRecord>> complete_pairs;
    QStringList orphans;
    for (const auto& [number, final_video] : finals.entries()) {
        // The pointer stays good through the loop because workflows is not changed after it was
        // built.
        const TakeRecord* workflow = workflows.find(number);
        if (!workflow) {
            // A missing partner is reported whatever the state of the video's own file. Where both
            // takes exist but only one is zeroed-out, neither branch applies: the two are not
            // reported and not offered for removal.
            orphans << QStringLiteral("  - Orphaned final_video: ") + final_video.file_path;
        } else if (final_video.is_zeroed_out && workflow->is_zeroed_out) {
            // The pair holds copies in the order of the final videos' numbers, and that order
            // decides which pair is kept below.
            complete_pairs.emplace_back(final_video, *workflow);
        }
    }
    // The loop above starts from the final videos and so cannot see a workflow image whose number
    // has no video; this one finds those.
    for (const auto& [number, workflow] : workflows.entries()) {
        if (!finals.find(number)) {
            orphans << QStringLiteral("  - Orphaned video_workflow: ") + workflow.file_path;
        }
    }
    if (!orphans.isEmpty()) {
        log.warning(shot_text + QStringLiteral(" has orphaned video files:"));
        for (const QString& orphan : orphans) {
            log.warning(orphan);
        }
    }
    if (complete_pairs.size() > 1) {
        // Starting at 1 spares the first pair. Three pairs add four takes to the list, each video
        // directly followed by its workflow image.
        for (size_t i = 1; i < complete_pairs.size(); ++i) {
            removable.push_back(complete_pairs[i].first);
            removable.push_back(complete_pairs[i].second);
        }
        log.info(shot_text + QStringLiteral(": Found %1 zeroed-out video pairs, removing %2 pairs (keeping only 1)")
                                 .arg(complete_pairs.size())
                                 .arg(complete_pairs.size() - 1));
    } else if (complete_pairs.size() == 1) {
        log.info(shot_text + QStringLiteral(": Found 1 zeroed-out video pair, keeping it"));
    } else {
        log.info(shot_text + QStringLiteral(": No complete zeroed-out video pairs found"));
    }
}

} // namespace

// The pointer leads into this object, so it is good only while the object lives and stays in
// place. A null result is also how is_analysable recognises an unknown take kind.
std::vector<TakeRecord>* TakesByType::list_for(const QString& take_type)
{
    if (take_type == QLatin1String(core::TAKE_BASE_IMAGE)) {
        return &base_image;
    }
    if (take_type == QLatin1String(core::TAKE_FINAL_VIDEO)) {
        return &final_video;
    }
    if (take_type == QLatin1String(core::TAKE_VIDEO_WORKFLOW)) {
        return &video_workflow;
    }
    return nullptr;
}

// Works in two passes: the first turns rows into records, groups them by shot and checks files;
// the second applies the removal rules to each complete shot. Nothing is deleted here, the result
// only lists candidates. A failure or a cancel discards the partial result and returns a record
// that carries just the message.
ZeroedOutAnalysis ZeroedOutTakesManager::analyze_zeroed_out_takes(const core::CancelCheck& cancelled) const
{
    m_logger.info(QStringLiteral("Starting zeroed-out takes analysis..."));
    try {
        std::vector<core::Take> rows;
        QHash<qint64, QString> names;
        {
            // The connection and the transaction live only in this block, so the database is
            // released before the slower file checks begin.
            auto db = open_for_reading();
            // One read: the count, the takes and the names of their shots see the same database.
            core::ReadTransaction read(*db);
            // This count includes takes whose shot no longer exists. total_takes below is taken
            // from the joined rows and can therefore be smaller.
            const qint64 count = store::count_takes(*db);
            m_logger.info(QStringLiteral("Database connection validated. Total takes in database: %1").arg(count));
            rows = store::takes_of_existing_shots(*db);
            for (const core::Shot& shot : store::shots_by_id(*db)) {
                names.insert(shot.shot_id, shot.shot_name);
            }
        }

        ZeroedOutAnalysis result;
        // Counted before the filter, so rows that is_analysable skips are included.
        result.total_takes = static_cast<qint64>(rows.size());
        std::vector<ShotEntry> shots;
        // Holds positions in shots and not pointers, because push_back may move the entries when
        // the vector grows.
        QHash<qint64, size_t> shot_index;
        for (const core::Take& row : rows) {
            stop_if_cancelled(cancelled);
            if (!is_analysable(row)) {
                continue;
            }
            if (!shot_index.contains(row.shot_id)) {
                // The size before the push is the position the new entry is about to get, so the
                // insert must come before the push_back.
                shot_index.insert(row.shot_id, shots.size());
                shots.push_back(ShotEntry{row.shot_id, name_of_shot(names, row.shot_id), {}});
            }
            ShotEntry& shot = shots[shot_index.value(row.shot_id)];
            // Looks at the file on disk. If that check throws, the whole analysis ends in the
            // handler below, so one unreadable path yields a failure record and not a partial
            // list.
            const TakeRecord take = take_record(row, shot.shot_name);
            // Dereferencing without a test relies on is_analysable having refused every kind for
            // which list_for gives null.
            shot.takes.list_for(take.take_type)->push_back(take);
            if (take.is_zeroed_out) {
                m_logger.info(QStringLiteral("Detected zeroed-out take: %1 in shot %2 (ID: %3) - %4")
                                  .arg(take.take_id, shown_shot_name(shot.shot_name))
                                  .arg(take.shot_id)
                                  .arg(take.take_type));
                result.zeroed_out_takes.push_back(take);
                result.zeroed_out_by_type.list_for(take.take_type)->push_back(take);
            }
            if (take.take_type == QLatin1String(core::TAKE_FINAL_VIDEO)) {
                if (std::optional<OrphanedVideoPng> png = orphaned_companion_png(take)) {
                    m_logger.info(QStringLiteral("Found orphaned video thumbnail: %1 (reason: %2)")
                                      .arg(png->file_path, png->reason));
                    result.orphaned_video_pngs.push_back(std::move(*png));
                }
            }
        }
        // The rules compare the takes of a shot with one another, so they can run only once all
        // rows are grouped. They append to one shared list, which gives the order shot by shot,
        // base images before video pairs.
        for (const ShotEntry& shot : shots) {
            stop_if_cancelled(cancelled);
            const QString shot_text =
                QStringLiteral("Shot %1 (%2)").arg(shown_shot_name(shot.shot_name)).arg(shot.shot_id);
            apply_base_image_rule(shot.takes.base_image, shot_text, m_logger, result.removable_zeroed_takes);
            apply_video_pairing(shot, shot_text, m_project_path, m_logger, result.removable_zeroed_takes);
        }
        m_logger.info(QStringLiteral("Zeroed-out takes analysis complete:"));
        m_logger.info(QStringLiteral("  - Total takes analyzed: %1").arg(result.total_takes));
        m_logger.info(QStringLiteral("  - Zeroed-out takes found: %1").arg(result.zeroed_out_takes.size()));
        m_logger.info(QStringLiteral("  - Removable zeroed-out takes: %1").arg(result.removable_zeroed_takes.size()));
        m_logger.info(QStringLiteral("  - Orphaned video PNGs found: %1").arg(result.orphaned_video_pngs.size()));
        m_logger.info(QStringLiteral("  - Unique shots processed: %1").arg(shots.size()));
        return result;
    } catch (const AnalysisCancelled&) {
        // AnalysisCancelled does not derive from std::exception, so the handler below would not
        // catch it and it needs this one.
        return cancelled_record<ZeroedOutAnalysis>(m_logger, QStringLiteral("Zeroed-out takes analysis cancelled"));
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Error analyzing zeroed-out takes: ") + error_text(e);
        m_logger.error(message);
        // A fresh record is used so that lists filled before the failure do not reach the caller
        // beside the error.
        ZeroedOutAnalysis failure;
        failure.error = message;
        failure.errors = QStringList{message};
        return failure;
    }
}

// Decides whether a row can become a record; a refused row is logged and skipped, and the analysis
// goes on. Rows accepted here have a path and a kind that list_for knows, on which the caller
// relies.
bool ZeroedOutTakesManager::is_analysable(const core::Take& row) const
{
    if (row.file_path.isNull()) {
        m_logger.warning(
            QStringLiteral("Skipping take %1 of shot %2: it has no file path").arg(row.take_id).arg(row.shot_id));
        return false;
    }
    // The temporary serves only to ask whether the kind is known; its pointer is tested and not
    // kept.
    if (!TakesByType().list_for(row.take_type)) {
        m_logger.warning(QStringLiteral("Skipping take %1 of shot %2: unknown take type '%3'")
                             .arg(row.take_id)
                             .arg(row.shot_id)
                             .arg(row.take_type));
        return false;
    }
    return true;
}

TakeRecord ZeroedOutTakesManager::take_record(const core::Take& row, const std::optional<QString>& shot_name) const
{
    const QString full_path = paths::take_full_path(m_project_path, row.file_path);
    tree::FileState state = tree::FileState::Missing;
    try {
        // Both flags of the record come from this single look at the file, so they cannot
        // contradict each other: an empty file is zeroed-out and exists, a missing one is neither,
        // and any other state only exists.
        state = tree::file_state(tree::to_path(full_path));
    } catch (const std::exception& e) {
        // The zeroed-out test's failure, and then the existence test's: the analysis ends.
        m_logger.error(QStringLiteral("Error checking zeroed-out status for ") + full_path + QStringLiteral(": ") +
                       error_text(e));
        // Without the rethrow, state would keep its start value and the take would be recorded as
        // missing.
        throw;
    }
    return TakeRecord{row.take_id,
                      row.shot_id,
                      shot_name,
                      row.take_type,
                      full_path,
                      state == tree::FileState::Empty,
                      state != tree::FileState::Missing};
}

std::optional<OrphanedVideoPng> ZeroedOutTakesManager::orphaned_companion_png(const TakeRecord& final_video) const
{
    // A companion PNG with content is reported only when its video is gone: beside a video that is
    // merely empty it is the workflow image the user may still want.
    const QString png = paths::with_suffix(final_video.file_path, QStringLiteral(".png"));
    const core::fs::FileFacts facts = tree::file_facts(tree::to_path(png));
    // For video_01.mp4, a record needs video_01.png to be a regular file with content and the
    // video to be absent. An absent or empty PNG ends the check before the video is looked up.
    if (!facts.regular || facts.size == 0 || tree::exists(tree::to_path(final_video.file_path))) {
        return std::nullopt;
    }
    // The image test's answer is only recorded in the last field: a PNG that fails it is still
    // reported. An absent shot name becomes a null text here.
    return OrphanedVideoPng{png,
                            final_video.file_path,
                            ORPHANED_THUMBNAIL_REASON,
                            final_video.shot_name.value_or(QString()),
                            QString::number(final_video.shot_id),
                            final_video.take_id,
                            facts.size,
                            is_valid_image_file(png)};
}

} // namespace cleanup
