#pragma once

#include "cleanup/engine/cleanup_records.h"
#include "cleanup/engine/thumbnail_records.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The texts of the clean-up page's reports, built from the engine's records: a short summary for
// the report panel's summary line and a markdown report shown as written (plain text). Sizes are
// megabytes with two decimals; lists are grouped by shot name in the order each name first occurs,
// never sorted. Pure functions, any thread.
namespace cleanup
{

struct ReportTexts
{
    QString summary;
    QString report;
};

// The records of one shot name, in list order, headed by the shot id of the first of them.
template <typename Record> struct ShotGroup
{
    QString shot_name; // as shown
    QString shot_id;   // the first record's
    std::vector<const Record*> records;
};

// Groups records by shot name (two shots of one name share a group, a NULL name is a name of its
// own); `name_of` gives a record's optional name, `id_of` its id as text.
template <typename Record, typename NameOf, typename IdOf>
std::vector<ShotGroup<Record>> group_by_shot_name(const std::vector<Record>& records, NameOf name_of, IdOf id_of)
{
    std::vector<ShotGroup<Record>> groups;
    std::map<std::optional<QString>, size_t> index;
    for (const Record& record : records) {
        const std::optional<QString> name = name_of(record);
        const auto found = index.find(name);
        if (found == index.end()) {
            index.emplace(name, groups.size());
            groups.push_back({shown_shot_name(name), id_of(record), {&record}});
        } else {
            groups[found->second].records.push_back(&record);
        }
    }
    return groups;
}

std::vector<ShotGroup<TakeRecord>> group_takes_by_shot(const std::vector<TakeRecord>& takes);
std::vector<ShotGroup<OrphanedVideoPng>> group_pngs_by_shot(const std::vector<OrphanedVideoPng>& pngs);

// The error display of the report panel: the summary in red (the text escaped) and the report.
ReportTexts error_report(const QString& error);

// A successful zeroed-out takes analysis: the six counts and the sections found, removable,
// orphaned video thumbnails and protected (zeroed-out takes the engine keeps).
ReportTexts zeroed_out_report(const ZeroedOutAnalysis& results);
// The zeroed-out takes the engine will not remove, kind by kind (base images, videos, workflows).
std::vector<TakeRecord> protected_takes(const ZeroedOutAnalysis& results);

// A successful orphaned media folder analysis: the four head counts as the summary, and the shot,
// asset and unknown folders and the database orphans.
ReportTexts orphaned_folders_report(const OrphanedFolderAnalysis& results);

// The orphaned video PNG analysis (a failed scan keeps what it found and lists its errors).
ReportTexts orphaned_video_png_report(const OrphanedPngAnalysis& results);

// A successful thumbnail analysis: totals, regular files and preview folders (the first 10),
// the locations (the first 5 of each list), orphaned thumbnails folders and recommendations.
ReportTexts thumbnail_report(const ThumbnailAnalysis& results);

// "shot_folders" -> "Shot_Folders", "asset" -> "Asset": each run of letters capitalised.
QString title_case(const QString& text);

// A thumbnail record's rounded size as its shortest text with a decimal point: 0.0, 0.5, 1.25.
QString short_megabytes_text(double size_mb);

} // namespace cleanup
