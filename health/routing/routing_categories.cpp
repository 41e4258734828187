// The category nodes of the Routing tree: shots, takes and assets, orphaned files, orphaned asset
// folders and empty folders.

#include "health/routing/LightweightRoutingMatrix.h"

#include "health/routing/routing_text.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace health
{
namespace
{

QString number(qint64 value)
{
    return QString::number(value);
}

// Records grouped by a key, the groups in the order of their first members.
using Groups = std::vector<std::pair<QString, List>>;

// A linear search instead of a map keeps the groups in order of first appearance: keys b, a, b
// give group b with two records, then group a with one. Records keep their incoming order within a
// group.
void add_to_group(Groups& groups, const QString& key, const Value& record)
{
    for (auto& group : groups) {
        if (group.first == key) {
            group.second.push_back(record);
            return;
        }
    }
    groups.emplace_back(key, List{record});
}

// A text field of a record in its printed form, or `fallback` when the field is absent.
QString field_text(const Value& record, const QString& key, const QString& fallback)
{
    // A list entry that is not a record is treated like one lacking the field, so callers can pass
    // entries unchecked.
    if (!record.is_record()) {
        return fallback;
    }
    const Value* value = record.as_record().find(key);
    return value ? printed_form(*value) : fallback;
}

// Returns a reference into the argument, so the argument has to outlive its use. Anything that is
// not a list reads as the shared empty list, which is static so that a reference to it can be
// returned.
const List& items_of(const Value& list)
{
    static const List none;
    return list.is_list() ? list.as_list() : none;
}

} // namespace

// Draws on two sources: total and missing come from the shots section of the analysis, the other
// shot counts from shot_rows. No child rows are made here; the connections go into the node's
// data, and load_category_details builds the rows from them later.
RoutingNode LightweightRoutingMatrix::create_shots_category(const Value& results)
{
    const Value shots = record_entry(results, QStringLiteral("shots"));
    const qint64 total = int_entry(shots, QStringLiteral("total_count"));
    const qint64 missing = int_entry(shots, QStringLiteral("missing_count"));
    // Every result of the analysis has a summary with take_issues; without one the tree cannot be made.
    const qint64 take_issues =
        results.as_record().at(QStringLiteral("summary")).as_record().at(QStringLiteral("take_issues")).to_int();
    // The counts of the rows the category shows when opened, each under the cause of its error: the
    // analysis's missing_count holds every shot that is not valid, a folder with a file too many
    // among them, and its valid_count the shots whose takes are missing too.
    const routing_text::ShotRows rows = routing_text::shot_rows(results);
    // These two counts are shown even when zero; the ones appended below appear only when there is
    // something to report.
    QStringList details{number(rows.healthy) + QStringLiteral(" healthy"),
                        number(rows.missing_folders) + QStringLiteral(" missing")};
    if (rows.with_orphaned_files > 0) {
        details.append(number(rows.with_orphaned_files) + QStringLiteral(" with orphaned files"));
    }
    if (rows.without_shot > 0) {
        details.append(number(rows.without_shot) + QStringLiteral(" folders without a shot"));
    }
    if (take_issues > 0) {
        details.append(number(take_issues) + QStringLiteral(" missing takes"));
    }
    // Uses the analysis's wider missing count, not rows.missing_folders. If the only fault is one
    // shot with an orphaned file, the details read "0 missing" and "1 with orphaned files", and
    // the category is still an ERROR.
    const QString status =
        missing > 0 || take_issues > 0 || rows.with_take_errors > 0 ? RoutingStatus::ERROR : RoutingStatus::HEALTHY;
    RoutingNode node = RoutingItem::make(QStringLiteral("🎬 shots (") + number(total) + QStringLiteral(" total)"),
                                         QStringLiteral("category"), status, details);
    // The type "shots" is what load_category_details and expand_branch test for, so it must match
    // there. The valid and missing entries hold the row counts shown in the details, not the
    // analysis's own counts.
    node->data = Record{{QStringLiteral("type"), "shots"},
                        {QStringLiteral("total"), total},
                        {QStringLiteral("valid"), rows.healthy},
                        {QStringLiteral("missing"), rows.missing_folders},
                        {QStringLiteral("connections"), list_entry(shots, QStringLiteral("connections"))}};
    return node;
}

// Like the shots category, made without children: its rows come from the stored connections when
// load_category_details runs.
RoutingNode LightweightRoutingMatrix::create_takes_category(const Value& takes_data)
{
    const qint64 total = int_entry(takes_data, QStringLiteral("total_count"));
    const qint64 valid = int_entry(takes_data, QStringLiteral("valid_count"));
    const qint64 missing = int_entry(takes_data, QStringLiteral("missing_count"));
    const qint64 with_orphans = int_entry(takes_data, QStringLiteral("shots_with_orphaned_files"));
    // Errors are tested before the empty case, so no takes at all but two shots with orphaned
    // files is an ERROR; INFO is left for a section with no takes and no errors.
    QString status = RoutingStatus::HEALTHY;
    if (missing > 0 || with_orphans > 0) {
        status = RoutingStatus::ERROR;
    } else if (total == 0) {
        status = RoutingStatus::INFO;
    }
    RoutingNode node = RoutingItem::make(
        QStringLiteral("🎥 takes (") + number(total) + QStringLiteral(" total)"), QStringLiteral("category"), status,
        {number(valid) + QStringLiteral(" healthy"), number(missing) + QStringLiteral(" missing"),
         number(with_orphans) + QStringLiteral(" shots with orphaned files")});
    node->data = Record{{QStringLiteral("type"), "takes"},
                        {QStringLiteral("total"), total},
                        {QStringLiteral("valid"), valid},
                        {QStringLiteral("missing"), missing},
                        {QStringLiteral("shots_with_orphaned_files"), with_orphans},
                        {QStringLiteral("connections"), list_entry(takes_data, QStringLiteral("connections"))}};
    return node;
}

// Also made without children. Empty folders have no count entry of their own to read, so the list
// itself is measured, and it is stored whole in the node's data.
RoutingNode LightweightRoutingMatrix::create_assets_category(const Value& assets_data)
{
    const qint64 total = int_entry(assets_data, QStringLiteral("total_count"));
    const qint64 valid = int_entry(assets_data, QStringLiteral("valid_count"));
    const qint64 missing = int_entry(assets_data, QStringLiteral("missing_count"));
    const qint64 orphaned = int_entry(assets_data, QStringLiteral("orphaned_count"));
    // The next line calls as_list() without testing the type, so this depends on list_entry giving
    // a list.
    const Value empty_folders = list_entry(assets_data, QStringLiteral("empty_folders"));
    const qint64 empty = qint64(empty_folders.as_list().size());
    // The worst finding wins. No assets but three empty folders gives WARNING; one missing asset
    // added to that gives ERROR; INFO needs every count tested here to be zero.
    QString status = RoutingStatus::HEALTHY;
    if (missing > 0 || orphaned > 0) {
        status = RoutingStatus::ERROR;
    } else if (empty > 0) {
        status = RoutingStatus::WARNING;
    } else if (total == 0) {
        status = RoutingStatus::INFO;
    }
    RoutingNode node = RoutingItem::make(
        QStringLiteral("📦 assets (") + number(total) + QStringLiteral(" total)"), QStringLiteral("category"), status,
        {number(valid) + QStringLiteral(" healthy"), number(missing) + QStringLiteral(" missing"),
         number(orphaned) + QStringLiteral(" orphaned"), number(empty) + QStringLiteral(" empty folders")});
    node->data = Record{{QStringLiteral("type"), "assets"},
                        {QStringLiteral("total"), total},
                        {QStringLiteral("valid"), valid},
                        {QStringLiteral("missing"), missing},
                        {QStringLiteral("orphaned"), orphaned},
                        {QStringLiteral("empty_folders"), empty_folders},
                        {QStringLiteral("connections"), list_entry(assets_data, QStringLiteral("connections"))}};
    return node;
}

// Unlike the shots, takes and assets categories, this one gets its children at once, so
// on_item_expanded finds rows already there and loads nothing. The status is ERROR whatever the
// count, even for an empty list.
RoutingNode LightweightRoutingMatrix::create_orphaned_category(const Value& orphaned_files)
{
    const List& records = items_of(orphaned_files);
    const QString count = number(qint64(records.size()));
    RoutingNode category = RoutingItem::make(QStringLiteral("⚠️ orphaned files (") + count + QLatin1Char(')'),
                                             QStringLiteral("category"), RoutingStatus::ERROR,
                                             {count + QStringLiteral(" files without database references")});
    // The list is stored under "files" and not "connections", so load_category_details finds
    // nothing to load for this node and does not add the groups a second time.
    category->data = Record{{QStringLiteral("type"), "orphaned"}, {QStringLiteral("files"), orphaned_files}};
    for (const RoutingNode& subcategory : orphaned_file_groups(orphaned_files)) {
        category->add_child(subcategory);
    }
    return category;
}

// Builds one subcategory node per file type, each with its file nodes attached, and leaves it to
// the caller to place them: create_orphaned_category adds them to a node, load_orphaned_details
// puts them straight into the tree.
std::vector<RoutingNode> LightweightRoutingMatrix::orphaned_file_groups(const Value& orphaned_files)
{
    Groups groups;
    for (const Value& record : items_of(orphaned_files)) {
        // Records without a file_type, and entries that are not records, join the files whose type
        // really is "other".
        add_to_group(groups, field_text(record, QStringLiteral("file_type"), QStringLiteral("other")), record);
    }
    std::vector<RoutingNode> subcategories;
    for (const auto& [file_type, files] : groups) {
        const QString n = number(qint64(files.size()));
        // Only the heading goes through title_case; the detail text and the data keep the type as
        // recorded, for example "2 orphaned video files" for two files of type "video".
        RoutingNode subcategory =
            RoutingItem::make(routing_text::title_case(file_type) + QStringLiteral(" files (") + n + QLatin1Char(')'),
                              QStringLiteral("subcategory"), RoutingStatus::ERROR,
                              {n + QStringLiteral(" orphaned ") + file_type + QStringLiteral(" files")});
        subcategory->data = Record{{QStringLiteral("type"), "orphaned_files"},
                                   {QStringLiteral("file_type"), file_type},
                                   {QStringLiteral("files"), Value(files)}};
        for (const Value& record : files) {
            // The presence of the key decides, not its content: "Unknown" stands for a missing
            // path, while a present one goes through file_name_of whatever it holds.
            const QString file_name =
                record.is_record() && record.as_record().contains(QStringLiteral("file_path"))
                    ? routing_text::file_name_of(field_text(record, QStringLiteral("file_path"), {}))
                    : QStringLiteral("Unknown");
            RoutingNode file = RoutingItem::make(
                QStringLiteral("📄 ") + file_name, QStringLiteral("orphaned_file"), RoutingStatus::ERROR,
                {QStringLiteral("Path: ") +
                 field_text(record, QStringLiteral("full_path"), QStringLiteral("Unknown"))});
            // The record sits under "file_info", not "connection", and the kind has no layout of
            // its own, so item_details_text prints the whole record as one generic row.
            file->data =
                Record{{QStringLiteral("type"), "orphaned_file_details"}, {QStringLiteral("file_info"), record}};
            subcategory->add_child(file);
        }
        subcategories.push_back(subcategory);
    }
    return subcategories;
}

// Builds three levels at once: the category, a subcategory per parent_dir, and a row per folder.
// As with orphaned files, the status is ERROR throughout and nothing is left for lazy loading.
RoutingNode LightweightRoutingMatrix::create_orphaned_asset_folders_category(const Value& orphaned_asset_folders)
{
    const List& records = items_of(orphaned_asset_folders);
    const QString count = number(qint64(records.size()));
    RoutingNode category = RoutingItem::make(
        QStringLiteral("⚠️ orphaned asset folders (") + count + QLatin1Char(')'), QStringLiteral("category"),
        RoutingStatus::ERROR, {count + QStringLiteral(" asset folders without database entries")});
    category->data =
        Record{{QStringLiteral("type"), "orphaned_asset_folders"}, {QStringLiteral("folders"), orphaned_asset_folders}};
    Groups groups;
    for (const Value& record : records) {
        // Entries without a parent_dir are gathered under "Unknown" instead of being dropped, so
        // the group counts add up to the count in the category's heading.
        add_to_group(groups, field_text(record, QStringLiteral("parent_dir"), QStringLiteral("Unknown")), record);
    }
    for (const auto& [parent_dir, folders] : groups) {
        const QString n = number(qint64(folders.size()));
        RoutingNode subcategory = RoutingItem::make(
            routing_text::title_case(parent_dir) + QStringLiteral(" folders (") + n + QLatin1Char(')'),
            QStringLiteral("subcategory"), RoutingStatus::ERROR, {n + QStringLiteral(" orphaned asset folders")});
        // Carries the same type as the category's own record; the parent_dir entry is what tells
        // the two apart.
        subcategory->data = Record{{QStringLiteral("type"), "orphaned_asset_folders"},
                                   {QStringLiteral("parent_dir"), parent_dir},
                                   {QStringLiteral("folders"), Value(folders)}};
        for (const Value& record : folders) {
            RoutingNode folder = RoutingItem::make(
                QStringLiteral("📁 ") + field_text(record, QStringLiteral("folder_name"), QStringLiteral("Unknown")),
                QStringLiteral("orphaned_asset_folder"), RoutingStatus::ERROR,
                {QStringLiteral("Path: ") +
                 field_text(record, QStringLiteral("full_path"), QStringLiteral("Unknown"))});
            // As with single orphaned files, the record is wrapped under a key of its own and is
            // shown by the generic layout.
            folder->data = Record{{QStringLiteral("type"), "orphaned_asset_folder_details"},
                                  {QStringLiteral("folder_info"), record}};
            subcategory->add_child(folder);
        }
        category->add_child(subcategory);
    }
    return category;
}

// Stops at the subcategories: single folders get no rows in the tree. Their paths appear in the
// details text instead, where empty_folders_layout lists them from the "folders" entry. The status
// is WARNING throughout, never ERROR.
RoutingNode LightweightRoutingMatrix::create_empty_folders_category(const Value& empty_folders)
{
    const List& records = items_of(empty_folders);
    const QString count = number(qint64(records.size()));
    RoutingNode category = RoutingItem::make(QStringLiteral("🗂️ empty folders (") + count + QLatin1Char(')'),
                                             QStringLiteral("category"), RoutingStatus::WARNING,
                                             {count + QStringLiteral(" folders without media files")});
    // This type selects empty_folders_layout and also brings up the note about empty folders in
    // the details text.
    category->data = Record{{QStringLiteral("type"), "empty_folders"}, {QStringLiteral("folders"), empty_folders}};
    Groups groups;
    for (const Value& record : records) {
        // Folders directly in media/ (one component) gather under "root".
        const QString folder_path = field_text(record, QStringLiteral("folder_path"), QString());
        // Splits at both kinds of slash and drops empty parts, so a leading, trailing or doubled
        // separator adds no component: "characters/hero/" gives two parts and "characters/" only
        // one.
        const QStringList parts = folder_path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
        // "characters/hero" goes to group "characters", while "characters" alone goes to "root". A
        // record without a folder_path has no parts and lands in "root" too.
        add_to_group(groups, parts.size() > 1 ? parts.first() : QStringLiteral("root"), record);
    }
    for (const auto& [key, folders] : groups) {
        const QString n = number(qint64(folders.size()));
        RoutingNode subcategory = RoutingItem::make(
            routing_text::title_case(key) + QStringLiteral(" folders (") + n + QLatin1Char(')'),
            QStringLiteral("subcategory"), RoutingStatus::WARNING, {n + QStringLiteral(" empty folders")});
        // The key is stored as it was grouped, not in its printed heading form, because
        // empty_folders_layout compares it with "root".
        subcategory->data = Record{{QStringLiteral("type"), "empty_folders"},
                                   {QStringLiteral("parent_dir"), key},
                                   {QStringLiteral("folders"), Value(folders)}};
        category->add_child(subcategory);
    }
    return category;
}

} // namespace health
