/*
 * Turns the finished records of the clean-up analyses into pairs of texts, a few summary lines and
 * a longer markdown report. Each report function writes its head counts first and then appends its
 * sections to one string through the helpers in the unnamed namespace, which extend the string
 * they are given and keep no state. Sections about shots first go through the grouping functions,
 * whose groups hold pointers into the caller's vector, so that vector has to stay alive and
 * unchanged until the section is written. Sections with nothing to list are mostly left out by a
 * test in the report function, not in the helper.
 */
#include "cleanup/page/cleanup_reports.h"

#include "cleanup/engine/megabytes.h"
#include "core/base/integer_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <charconv>

namespace cleanup
{
namespace
{

// Takes bytes, not megabytes. Sizes that a record already holds in megabytes go through
// short_megabytes_text instead, so the two kinds must not be swapped.
QString mb(qint64 bytes)
{
    return megabytes_text(bytes, 2);
}

// Returns text rather than a number so that results can be joined with + and passed together to
// the QString::arg overload that takes several strings.
QString count(qint64 n)
{
    return QString::number(n);
}

// Serves both Qt and standard containers. Their size() types differ in width and sign, and the
// cast to qint64 settles on one QString::number overload for all of them.
template <typename List> QString count_of(const List& list)
{
    return QString::number(qint64(list.size()));
}

// For display only: on Windows the slashes become backslashes, elsewhere the path stays as it is.
// The result is not meant to be compared with recorded paths.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// One "**<name>** (<id>)" group of take records with its count line and one line per take.
void append_take_group(QString& report, const ShotGroup<TakeRecord>& group, const QString& count_caption)
{
    report += QStringLiteral("**") + group.shot_name + QStringLiteral("** (") + group.shot_id + QStringLiteral(")\n");
    report +=
        QStringLiteral("- ") + count_caption + QStringLiteral(": ") + count_of(group.records) + QStringLiteral("\n");
    // The group's pointers lead into the vector that was grouped, so the takes are read in place
    // and come out in the order of that vector.
    for (const TakeRecord* take : group.records) {
        report += QStringLiteral("  - ") + native(take->file_path) + QStringLiteral(" (") + take->take_type +
                  QStringLiteral(")\n");
    }
    report += QStringLiteral("\n");
}

// Writes only the groups, without a section heading, because the two reports that call it
// introduce the list with different wording. An empty vector yields no groups and leaves the
// report as it was.
void append_png_groups(QString& report, const std::vector<OrphanedVideoPng>& pngs)
{
    for (const ShotGroup<OrphanedVideoPng>& group : group_pngs_by_shot(pngs)) {
        report +=
            QStringLiteral("**") + group.shot_name + QStringLiteral("** (") + group.shot_id + QStringLiteral(")\n");
        report += QStringLiteral("- Orphaned thumbnails: ") + count_of(group.records) + QStringLiteral("\n");
        for (const OrphanedVideoPng* png : group.records) {
            report += QStringLiteral("  - ") + file_name(png->file_path) + QStringLiteral(" (") + mb(png->file_size) +
                      QStringLiteral(" MB) - ") + png->reason + QStringLiteral("\n");
        }
        report += QStringLiteral("\n");
    }
}

// The heading is written before the groups are looked at, so the caller has to test for an empty
// list first, or a bare heading would remain.
void append_found_section(QString& report, const std::vector<TakeRecord>& zeroed)
{
    report += QStringLiteral("### Zeroed-Out Takes Found\n\n");
    for (const ShotGroup<TakeRecord>& group : group_takes_by_shot(zeroed)) {
        report +=
            QStringLiteral("**") + group.shot_name + QStringLiteral("** (") + group.shot_id + QStringLiteral(")\n");
        report += QStringLiteral("- Total zeroed-out takes: ") + count_of(group.records) + QStringLiteral("\n");
        const std::pair<const char*, const char*> kinds[] = {
            {"base_image", "Base Images"}, {"final_video", "Final Videos"}, {"video_workflow", "Video Workflows"}};
        // Splits the group's total by take type, going over the records once per kind. With three
        // base images and one final video the total reads 4, followed by "Base Images: 3" and
        // "Final Videos: 1"; workflows get no line because their number is 0. A take of some other
        // type would count in the total but in none of these lines.
        for (const auto& [kind, caption] : kinds) {
            qint64 n = 0;
            for (const TakeRecord* take : group.records) {
                n += take->take_type == QLatin1String(kind) ? 1 : 0;
            }
            if (n > 0) {
                report += QStringLiteral("  - ") + QLatin1String(caption) + QStringLiteral(": ") + count(n) +
                          QStringLiteral("\n");
            }
        }
        report += QStringLiteral("\n");
    }
}

// The three counts of a folder record (0 each when its survey failed).
void append_folder_counts(QString& report, const OrphanedFolder& folder)
{
    // The path is shown exactly as recorded, without the change of separators that take paths get.
    report += QStringLiteral("**Path:** `") + folder.path + QStringLiteral("`\n");
    report += QStringLiteral("**Files:** ") + count(folder.contents.file_count) + QStringLiteral(" total\n");
    report += QStringLiteral("**Valid Media:** ") + count(folder.contents.valid_files) + QStringLiteral("\n");
    report += QStringLiteral("**Placeholders:** ") + count(folder.contents.placeholder_files) + QStringLiteral("\n");
}

// The head figures come from the stored count and byte size, while the list and its "more files"
// remainder go by the length of the files vector. Headings are written even for an empty vector,
// so the caller tests that first.
void append_regular_thumbnails(QString& report, const RegularThumbnails& regular)
{
    report += QStringLiteral("### Regular Thumbnails (_thumbnail.png)\n");
    report += QStringLiteral("- **Count:** ") + count(regular.count) + QStringLiteral("\n");
    report += QStringLiteral("- **Size:** ") + mb(regular.size_bytes) + QStringLiteral(" MB\n\n");
    report += QStringLiteral("#### Files:\n");
    // With 13 files, 10 are listed and the closing line says "... and 3 more files"; with exactly
    // 10 that line is absent. The limit of 10 stands here, in the test below and in the
    // subtraction, and the three have to change together.
    const size_t shown = std::min<size_t>(regular.files.size(), 10);
    for (size_t i = 0; i < shown; ++i) {
        const RegularThumbnail& f = regular.files[i];
        // The record carries this size in megabytes as a double, hence the shortest text here,
        // whereas the total above is formatted from bytes.
        report += QStringLiteral("- `") + f.filename + QStringLiteral("` - ") + short_megabytes_text(f.size_mb) +
                  QStringLiteral(" MB\n");
        report += QStringLiteral("  Full Path: ") + f.full_path + QStringLiteral("\n");
    }
    if (regular.files.size() > 10) {
        report +=
            QStringLiteral("... and ") + count(qint64(regular.files.size()) - 10) + QStringLiteral(" more files\n");
    }
    report += QStringLiteral("\n");
}

// Follows the same pattern as the regular thumbnails, but the list is made of folders: each entry
// stands for a whole folder with its own file count and total size, and the limit of 10 applies to
// folders, not to files.
void append_preview_thumbnails(QString& report, const PreviewThumbnails& preview)
{
    report += QStringLiteral("### Preview Thumbnails (3D Model Previews)\n");
    report += QStringLiteral("- **Folders:** ") + count_of(preview.folders) + QStringLiteral("\n");
    report += QStringLiteral("- **Total Files:** ") + count(preview.count) + QStringLiteral("\n");
    report += QStringLiteral("- **Size:** ") + mb(preview.size_bytes) + QStringLiteral(" MB\n\n");
    report += QStringLiteral("#### Folders:\n");
    const size_t shown = std::min<size_t>(preview.folders.size(), 10);
    for (size_t i = 0; i < shown; ++i) {
        const PreviewFolder& d = preview.folders[i];
        report += QStringLiteral("- **") + d.asset_name + QStringLiteral("** (") + d.asset_type +
                  QStringLiteral(") - ") + count(d.file_count) + QStringLiteral(" files, ") + mb(d.total_size) +
                  QStringLiteral(" MB\n");
        report += QStringLiteral("  Full Path: ") + d.full_path + QStringLiteral("\n");
    }
    // The size is known to be above 10 here, so the remainder is at least 1; 11 folders give "...
    // and 1 more folders".
    if (preview.folders.size() > 10) {
        report +=
            QStringLiteral("... and ") + count(qint64(preview.folders.size()) - 10) + QStringLiteral(" more folders\n");
    }
    report += QStringLiteral("\n");
}

// Writes one location: its totals, then up to two lists, each with its own heading and its own
// limit of 5. A list that is empty loses its heading too, so a location holding only preview
// folders shows no line about regular thumbnails.
void append_location(QString& report, const QString& key, const ThumbnailLocation& location)
{
    report += QStringLiteral("#### ") + title_case(key) + QStringLiteral("\n");
    report += QStringLiteral("- **Thumbnails:** ") + count(location.count) + QStringLiteral("\n");
    report += QStringLiteral("- **Size:** ") + mb(location.size_bytes) + QStringLiteral(" MB\n");
    if (!location.files.empty()) {
        report += QStringLiteral("- **Regular Thumbnails:**\n");
        const size_t shown = std::min<size_t>(location.files.size(), 5);
        for (size_t i = 0; i < shown; ++i) {
            const RegularThumbnail& f = location.files[i];
            report += QStringLiteral("  - `") + f.filename + QStringLiteral("` - ") + short_megabytes_text(f.size_mb) +
                      QStringLiteral(" MB\n");
            report += QStringLiteral("    Full Path: ") + f.full_path + QStringLiteral("\n");
        }
        // Twelve files give five entries and "... and 7 more". The remainder is taken from this
        // list alone and not from location.count above, which is a separate stored figure.
        if (location.files.size() > 5) {
            report +=
                QStringLiteral("  ... and ") + count(qint64(location.files.size()) - 5) + QStringLiteral(" more\n");
        }
    }
    if (!location.folders.empty()) {
        report += QStringLiteral("- **Preview Thumbnail Folders:**\n");
        const size_t shown = std::min<size_t>(location.folders.size(), 5);
        for (size_t i = 0; i < shown; ++i) {
            const PreviewFolder& d = location.folders[i];
            report += QStringLiteral("  - `") + d.asset_name + QStringLiteral("` - ") + count(d.file_count) +
                      QStringLiteral(" files\n");
            report += QStringLiteral("    Full Path: ") + d.full_path + QStringLiteral("\n");
        }
        if (location.folders.size() > 5) {
            report +=
                QStringLiteral("  ... and ") + count(qint64(location.folders.size()) - 5) + QStringLiteral(" more\n");
        }
    }
    report += QStringLiteral("\n");
}

} // namespace

// The returned groups point into `takes`, so a temporary vector must not be passed: its records
// would be gone before the groups are read. The numeric shot id becomes text here, since a group
// stores ids as strings.
std::vector<ShotGroup<TakeRecord>> group_takes_by_shot(const std::vector<TakeRecord>& takes)
{
    return group_by_shot_name(
        takes, [](const TakeRecord& t) { return t.shot_name; },
        [](const TakeRecord& t) { return QString::number(t.shot_id); });
}

// The name is wrapped in an optional to fit the shared grouping template, and the id needs no
// conversion because these records already hold it as text. As with takes, the groups are valid
// only while `pngs` lives and is not resized.
std::vector<ShotGroup<OrphanedVideoPng>> group_pngs_by_shot(const std::vector<OrphanedVideoPng>& pngs)
{
    return group_by_shot_name(
        pngs, [](const OrphanedVideoPng& p) { return std::optional<QString>(p.shot_name); },
        [](const OrphanedVideoPng& p) { return p.shot_id; });
}

// The two texts treat the message differently on purpose. The summary is HTML, so a less-than sign
// in the message has to be escaped or it could be read as a tag; the report is shown as plain
// text, where escaping would put entities before the user.
ReportTexts error_report(const QString& error)
{
    return {QStringLiteral("<span style='color: red;'>Error: ") + error.toHtmlEscaped() + QStringLiteral("</span>"),
            QStringLiteral("Error: ") + error};
}

// Computes a difference by take id: whatever stands in the per-type lists but not among the
// removable takes. If the base images are takes a and b and only a is removable, b is returned.
// The result holds copies, so it does not depend on `results` staying alive.
std::vector<TakeRecord> protected_takes(const ZeroedOutAnalysis& results)
{
    // A set keeps each test below at roughly constant cost, instead of a search through the
    // removable list for every take.
    QSet<QString> removable;
    for (const TakeRecord& take : results.removable_zeroed_takes) {
        removable.insert(take.take_id);
    }
    std::vector<TakeRecord> kept;
    for (const auto* kind : {&results.zeroed_out_by_type.base_image, &results.zeroed_out_by_type.final_video,
                             &results.zeroed_out_by_type.video_workflow}) {
        for (const TakeRecord& take : *kind) {
            if (!removable.contains(take.take_id)) {
                kept.push_back(take);
            }
        }
    }
    return kept;
}

// Builds both texts from one table of counts and then adds up to four sections, each only when its
// list has entries. The section of found takes reads the flat list, while the protected takes are
// worked out from the per-type lists, so the two agree only as far as the engine fills those lists
// consistently.
ReportTexts zeroed_out_report(const ZeroedOutAnalysis& results)
{
    const TakesByType& by_type = results.zeroed_out_by_type;
    // One table feeds both texts, so a caption or value changed here changes in the summary and in
    // the report alike, and the order of the rows is the order on screen.
    const std::pair<QString, QString> counts[] = {
        {QStringLiteral("Total Takes Analyzed"), count(results.total_takes)},
        {QStringLiteral("Zeroed-Out Takes Found"), count_of(results.zeroed_out_takes)},
        {QStringLiteral("Removable Zeroed-Out Takes"), count_of(results.removable_zeroed_takes)},
        {QStringLiteral("Base Images Zeroed-Out"), count_of(by_type.base_image)},
        {QStringLiteral("Videos Zeroed-Out"), count_of(by_type.final_video)},
        {QStringLiteral("Video Workflows Zeroed-Out"), count_of(by_type.video_workflow)},
    };
    ReportTexts texts;
    texts.report = QStringLiteral("## Zeroed-Out Takes Analysis Report\n\n### Analysis Summary\n");
    QStringList summary;
    for (const auto& [caption, value] : counts) {
        texts.report += QStringLiteral("- **") + caption + QStringLiteral(":** ") + value + QStringLiteral("\n");
        summary << caption + QStringLiteral(": ") + value;
    }
    texts.report += QStringLiteral("\n");
    // Joining puts line breaks only between the entries, so the summary has no empty last line.
    texts.summary = summary.join(QLatin1Char('\n'));

    if (!results.zeroed_out_takes.empty()) {
        append_found_section(texts.report, results.zeroed_out_takes);
    }
    if (!results.removable_zeroed_takes.empty()) {
        texts.report += QStringLiteral("### Removable Zeroed-Out Takes\n\n");
        for (const ShotGroup<TakeRecord>& group : group_takes_by_shot(results.removable_zeroed_takes)) {
            append_take_group(texts.report, group, QStringLiteral("Removable takes"));
        }
    }
    if (!results.orphaned_video_pngs.empty()) {
        texts.report += QStringLiteral("### Orphaned Video Thumbnails (video_xx.png)\n\n"
                                       "These thumbnail files exist without corresponding valid video files:\n\n");
        append_png_groups(texts.report, results.orphaned_video_pngs);
    }
    // This vector has to be a named local: the groups made from it below hold pointers to its
    // elements.
    const std::vector<TakeRecord> kept = protected_takes(results);
    if (!kept.empty()) {
        texts.report += QStringLiteral("### Zeroed-Out Takes Not Safe for Removal\n\n"
                                       "These takes cannot be removed because they are the only valid takes of their "
                                       "type for the shot.\n\n");
        for (const ShotGroup<TakeRecord>& group : group_takes_by_shot(kept)) {
            append_take_group(texts.report, group, QStringLiteral("Protected takes"));
        }
    }
    return texts;
}

// Sorts the orphaned folders into three lists of pointers by their type, then writes the lists one
// after the other, so folders of one kind stand together whatever their order in the results.
// Within a kind the original order is kept.
ReportTexts orphaned_folders_report(const OrphanedFolderAnalysis& results)
{
    ReportTexts texts;
    texts.summary =
        QStringLiteral("Total Folders Found: %1\nAsset Folders: %2\nOrphaned Folders: %3\nDatabase Orphans: %4")
            .arg(count(results.total_folders), count_of(results.asset_folders), count_of(results.orphaned_folders),
                 count_of(results.database_orphans));
    QString& report = texts.report;
    report = QStringLiteral("## Orphaned Media Folders Analysis\n\n");
    report += QStringLiteral("Total Folders Found: ") + count(results.total_folders) + QStringLiteral("\n");
    report += QStringLiteral("Asset Folders: ") + count_of(results.asset_folders) + QStringLiteral("\n");
    report += QStringLiteral("Orphaned Folders: ") + count_of(results.orphaned_folders) + QStringLiteral("\n");
    report += QStringLiteral("Database Orphans: ") + count_of(results.database_orphans) + QStringLiteral("\n\n");

    std::vector<const OrphanedFolder*> shots;
    std::vector<const OrphanedFolder*> assets;
    std::vector<const OrphanedFolder*> unknown;
    for (const OrphanedFolder& folder : results.orphaned_folders) {
        if (folder.folder_type == QLatin1String("shot")) {
            shots.push_back(&folder);
        } else if (folder.folder_type == QLatin1String("asset")) {
            assets.push_back(&folder);
        } else {
            // Takes every type other than "shot" and "asset", an empty one included, so no folder
            // drops out of the report.
            unknown.push_back(&folder);
        }
    }
    if (!shots.empty()) {
        report += QStringLiteral("### 🎬 Orphaned Shot Folders\n");
        for (const OrphanedFolder* folder : shots) {
            // The folder name serves as the id only when it passes the digits check: a folder "17"
            // shows the id 17, and "17_old" shows "Unknown".
            const QString shot_id =
                core::all_ascii_digits(folder->folder_name) ? folder->folder_name : QStringLiteral("Unknown");
            report += QStringLiteral("**📁 ") + folder->folder_name + QStringLiteral("** (Shot ID: ") +
                      folder->shot_name + QStringLiteral(" (") + shot_id + QStringLiteral("))\n");
            append_folder_counts(report, *folder);
            report += QStringLiteral("\n");
        }
    }
    if (!assets.empty()) {
        report += QStringLiteral("### 🧩 Orphaned Asset Folders\n");
        for (const OrphanedFolder* folder : assets) {
            // The asset type is optional in the record; a folder without one is shown as
            // "unknown".
            report += QStringLiteral("**📁 ") + folder->folder_name + QStringLiteral("** (Asset Type: ") +
                      folder->asset_type.value_or(QStringLiteral("unknown")) + QStringLiteral(")\n");
            append_folder_counts(report, *folder);
            const std::vector<FolderThumbnail>& thumbnails = folder->contents.orphaned_thumbnails;
            if (!thumbnails.empty()) {
                report += QStringLiteral("**⚠️ Orphaned Thumbnails:** ") + count_of(thumbnails) +
                          QStringLiteral(" found\n");
                for (const FolderThumbnail& thumbnail : thumbnails) {
                    report += QStringLiteral("  - `") + thumbnail.file_path + QStringLiteral("` (") +
                              mb(thumbnail.file_size) + QStringLiteral(" MB)\n");
                }
            }
            // Depends on the exact, case-sensitive folder name, and applies only to folders that
            // were classed as assets.
            if (folder->folder_name == QLatin1String("thumbnails")) {
                report +=
                    QStringLiteral("**⚠️ Note:** This is a thumbnails folder without a corresponding asset\n");
            }
            report += QStringLiteral("\n");
        }
    }
    if (!unknown.empty()) {
        report += QStringLiteral("### ❓ Orphaned Unknown Folders\n");
        for (const OrphanedFolder* folder : unknown) {
            report += QStringLiteral("**📁 ") + folder->folder_name + QStringLiteral("**\n");
            append_folder_counts(report, *folder);
            report += QStringLiteral("\n");
        }
    }
    if (!results.database_orphans.empty()) {
        report += QStringLiteral("### 🗄️ Database Orphans (Folders Missing)\n");
        for (const DatabaseOrphan& orphan : results.database_orphans) {
            report += QStringLiteral("- **") + orphan.shot_name + QStringLiteral("** (shot_id: ") + orphan.shot_id +
                      QStringLiteral("): ") + orphan.message + QStringLiteral("\n");
        }
    }
    return texts;
}

// The groups and the storage total are written only when something was found; otherwise a fixed
// text takes their place. The errors follow in either case, so a scan that found nothing can still
// report what went wrong.
ReportTexts orphaned_video_png_report(const OrphanedPngAnalysis& results)
{
    ReportTexts texts;
    texts.summary = QStringLiteral("Total Video PNGs Scanned: %1\nOrphaned Video PNGs Found: %2")
                        .arg(count(results.total_scanned), count_of(results.orphaned_video_pngs));
    QString& report = texts.report;
    report = QStringLiteral("## Orphaned Video PNG Cleanup Analysis\n\n");
    if (!results.orphaned_video_pngs.empty()) {
        report += QStringLiteral("### Orphaned Video Thumbnails (video_xx.png)\n\n"
                                 "These thumbnail files exist without corresponding video files:\n\n");
        append_png_groups(report, results.orphaned_video_pngs);
        // Adds up bytes and converts once at the end. Adding the rounded megabytes of the lines
        // above would lose small files: ten files of 1,000 bytes would each show as 0.00.
        qint64 total = 0;
        for (const OrphanedVideoPng& png : results.orphaned_video_pngs) {
            total += png.file_size;
        }
        report += QStringLiteral("**Total Storage to be Recovered:** ") + mb(total) + QStringLiteral(" MB\n\n");
    } else {
        report += QStringLiteral("### No Orphaned Video PNGs Found\n\n"
                                 "All video thumbnail files have corresponding video files.\n\n");
    }
    if (!results.errors.isEmpty()) {
        report += QStringLiteral("### Errors Encountered\n\n");
        for (const QString& error : results.errors) {
            report += QStringLiteral("- ") + error + QStringLiteral("\n");
        }
        report += QStringLiteral("\n");
    }
    return texts;
}

// The totals are taken from the results as stored and not recomputed from the lists, which the
// helpers below cut short. The two type sections depend on their lists having entries, the
// location sections on the stored count.
ReportTexts thumbnail_report(const ThumbnailAnalysis& results)
{
    ReportTexts texts;
    texts.summary =
        QStringLiteral("Total Thumbnails: %1\nTotal Size: %2 MB\nRegular Thumbnails: %3\nPreview Thumbnails: %4")
            .arg(count(results.total_thumbnails), mb(results.total_size_bytes),
                 count(results.by_type.regular_thumbnails.count), count(results.by_type.preview_thumbnails.count));
    QString& report = texts.report;
    report = QStringLiteral("## Thumbnail Analysis Report\n\n### Summary\n");
    report += QStringLiteral("- **Total Thumbnails Found:** ") + count(results.total_thumbnails) + QStringLiteral("\n");
    report += QStringLiteral("- **Total Size:** ") + mb(results.total_size_bytes) + QStringLiteral(" MB\n");
    report +=
        QStringLiteral("- **Folders Scanned:** ") + count(results.scan_summary.folders_scanned) + QStringLiteral("\n");
    report += QStringLiteral("- **Errors:** ") + count(results.scan_summary.errors.size()) + QStringLiteral("\n\n");

    if (!results.by_type.regular_thumbnails.files.empty()) {
        append_regular_thumbnails(report, results.by_type.regular_thumbnails);
    }
    if (!results.by_type.preview_thumbnails.folders.empty()) {
        append_preview_thumbnails(report, results.by_type.preview_thumbnails);
    }
    report += QStringLiteral("### Breakdown by Location\n");
    // The order of the keys decides the order of the sections. Locations without thumbnails are
    // skipped, but the breakdown heading above stays even when all of them are.
    for (const QString& key : ThumbnailLocations::keys()) {
        const ThumbnailLocation& location = results.by_location.at(key);
        if (location.count > 0) {
            append_location(report, key, location);
        }
    }
    if (!results.orphaned_thumbnails.empty()) {
        report += QStringLiteral("### Orphaned Thumbnails\n");
        report += QStringLiteral("Found ") + count_of(results.orphaned_thumbnails) +
                  QStringLiteral(" potentially orphaned thumbnail folders:\n");
        for (const OrphanedThumbnailsFolder& folder : results.orphaned_thumbnails) {
            report += QStringLiteral("- **") + folder.folder_path + QStringLiteral("**\n");
            report += QStringLiteral("  Full Path: ") + folder.full_path + QStringLiteral("\n");
            report += QStringLiteral("  Reason: ") + folder.reason + QStringLiteral("\n");
        }
        report += QStringLiteral("\n");
    }
    if (!results.recommendations.isEmpty()) {
        report += QStringLiteral("### Recommendations\n");
        for (int i = 0; i < results.recommendations.size(); ++i) {
            // Numbering starts at 1 for the reader while the index starts at 0.
            report += QString::number(i + 1) + QStringLiteral(". ") + results.recommendations[i] + QStringLiteral("\n");
        }
    }
    return texts;
}

// Each character is judged by the one before it: after a letter it is lowered, otherwise raised.
// In "shot_folders" the underscore is no letter, so the f after it becomes F. Digits end a run as
// well, which turns "a1b" into "A1B".
QString title_case(const QString& text)
{
    QString result;
    bool in_word = false;
    for (const QChar c : text) {
        result += in_word ? c.toLower() : c.toUpper();
        in_word = c.isLetter();
    }
    return result;
}

QString short_megabytes_text(double size_mb)
{
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest digits that read back as the
    // same double, independent of the locale, so the decimal sign is always a point. It adds no
    // terminating zero, so the length has to come from written.ptr; 64 characters are ample for
    // this form.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), size_mb);
    QString text = QString::fromLatin1(buffer, int(written.ptr - buffer));
    // Whole numbers come out without a point, so 3 becomes "3.0", while 1.25 stays as it is. The
    // test for "e" keeps exponent forms such as 1e-05 intact, and the one for "n" does the same
    // for "nan" and "inf".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace cleanup
