// Lazy expansion: the detail rows of a category, made the first time it is opened.

#include "health/routing/LightweightRoutingMatrix.h"

#include "health/routing/routing_text.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace health
{
namespace
{

// Anything that is not a list reads as empty, so the loops below simply add no rows for it.
const List& items_of(const Value& list)
{
    static const List none;
    return list.is_list() ? list.as_list() : none;
}

// A field of an item, or `fallback` when the item has no such field (a present no-value stays).
Value field(const Value& item, const QString& key, const Value& fallback)
{
    return item.is_record() ? item.as_record().get(key, fallback) : fallback;
}

// Because field() keeps a present no-value, such a field is shown in its printed form and not
// replaced by the fallback.
QString field_text(const Value& item, const QString& key, const QString& fallback)
{
    return printed_form(field(item, key, fallback));
}

// A stable sort by the numeric order key of one field (0 when absent).
List sorted_by_id(const List& items, const QString& key)
{
    // Each order key is worked out once and paired with a pointer into the caller's list, so the
    // sort moves small pairs and the items are copied only at the end. The list must not change
    // until then.
    std::vector<std::pair<qint64, const Value*>> keyed;
    keyed.reserve(items.size());
    for (const Value& item : items) {
        keyed.emplace_back(routing_text::id_order_key(field(item, key, 0)), &item);
    }
    // Only the keys are compared, and stability keeps ties in incoming order: keys 10, 2, 2 come
    // out as 2, 2, 10 with the two equal items unswapped. Items without the field share key 0.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    List sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed) {
        sorted.push_back(*entry.second);
    }
    return sorted;
}

} // namespace

// The child count is the only record of whether a category has been loaded. Without that test,
// closing and reopening a row would append its details again; it also skips categories that were
// built with their children. A category that yields no rows is tried again each time it is opened.
void LightweightRoutingMatrix::on_item_expanded(QTreeWidgetItem* item)
{
    const RoutingNode node = node_of(item);
    if (!node || node->type != QLatin1String("category") || item->childCount() > 0) {
        return;
    }
    load_category_details(node, item);
    // Has to follow the loading, because the rows it works on do not exist before.
    update_branch_statuses(item);
}

// Picks the loader by the type stored in the node's data. It appends without looking for existing
// rows, so on_item_expanded and expand_branch check the child count before calling it.
void LightweightRoutingMatrix::load_category_details(const RoutingNode& routing_item, QTreeWidgetItem* tree_item)
{
    const Record& data = routing_item->data;
    const QString kind = printed_form(data.get(QStringLiteral("type"), Value()));
    const Value connections = data.get(QStringLiteral("connections"), Value(List{}));
    if (kind == QLatin1String("shots")) {
        load_shots_details(connections, tree_item);
    } else if (kind == QLatin1String("takes")) {
        load_takes_details(connections, tree_item);
    } else if (kind == QLatin1String("assets")) {
        // Takes the whole record where the other loaders take the list, and reads the connections
        // from it itself.
        load_assets_details(data, tree_item);
    } else if (!items_of(connections).empty()) {
        // Reached only when there are connections. The orphaned and empty-folder categories of
        // routing_categories.cpp keep their lists under "files" or "folders", so for them this
        // function adds nothing.
        if (kind == QLatin1String("orphaned")) {
            load_orphaned_details(connections, tree_item);
        } else {
            load_generic_details(connections, tree_item, kind);
        }
    }
}

// Runs in one go on the calling thread and returns when the last category is done; no thread or
// timer is involved. Only top-level rows are visited.
void LightweightRoutingMatrix::load_all_category_details_in_background()
{
    for (int i = 0; i < m_tree_widget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_tree_widget->topLevelItem(i);
        const RoutingNode node = node_of(row);
        if (node && node->type == QLatin1String("category")) {
            load_category_details(node, row);
        }
    }
}

// Starts the walk and drops its result, which matters only between the recursive calls: false
// there means the tree has changed and the remaining items must be left alone.
void LightweightRoutingMatrix::expand_category_children(QTreeWidgetItem* item)
{
    expand_branch(item);
}

// Walks the branch depth first, loading and opening the shots, takes and assets categories; other
// rows are passed through without being opened here. Returns false once the tree has been replaced
// or the page is gone, after which no item pointer from this walk may be used. A row without a
// node returns true, so its siblings are still visited.
bool LightweightRoutingMatrix::expand_branch(QTreeWidgetItem* item)
{
    const RoutingNode node = node_of(item);
    if (!node) {
        return true;
    }
    const QString kind = printed_form(node->data.get(QStringLiteral("type"), Value()));
    if (node->type == QLatin1String("category") &&
        (kind == QLatin1String("shots") || kind == QLatin1String("takes") || kind == QLatin1String("assets"))) {
        // The same once-only test as in on_item_expanded, needed here because this path calls the
        // loader directly.
        if (item->childCount() == 0) {
            load_category_details(node, item);
        }
        // Only schedules a repaint; the processEvents call below is what lets it happen before the
        // walk goes on.
        m_tree_widget->viewport()->update();
        // Pending events may replace the tree (Refresh) or close the page: the walk stops then.
        const QPointer<LightweightRoutingMatrix> self(this);
        const quint64 tree = m_tree_generation;
        QApplication::processEvents();
        // The guarded pointer is tested first, because reading m_tree_generation needs this object
        // to be alive. A changed generation means that item belongs to a tree that is no longer
        // shown.
        if (!self || m_tree_generation != tree) {
            return false;
        }
        // Comes after the check above, since item may not be touched until the tree is known to be
        // the same one.
        item->setExpanded(true);
        const int children = item->childCount();
        for (int i = 0; i < children; ++i) {
            item->child(i)->setExpanded(true);
        }
        // Runs later from the event loop and acts on the whole tree, not just this branch. Passing
        // this as the context object cancels the call if the page is destroyed first.
        QTimer::singleShot(EXPAND_TO_DEPTH_DELAY.ms(), this, [this] { m_tree_widget->expandToDepth(2); });
    }
    // Counted after the loading, so rows that were just added are walked as well.
    const int children = item->childCount();
    for (int i = 0; i < children; ++i) {
        // Passes the stop straight up: going on with the loop would read children of an item that
        // may be gone.
        if (!expand_branch(item->child(i))) {
            return false;
        }
    }
    return true;
}

// Shared by the shots and takes loaders, so a take looks the same under both categories. Only the
// status "valid" is HEALTHY; each other status is an ERROR, a missing one included, since it reads
// as "info".
RoutingNode LightweightRoutingMatrix::take_node(const Value& take)
{
    QString name = routing_text::file_name_of(field_text(take, QStringLiteral("file_path"), QString()));
    // A take without a usable file name is named by its id, for example "Take 7".
    if (name.isEmpty()) {
        name = QStringLiteral("Take ") + field_text(take, QStringLiteral("take_id"), QStringLiteral("Unknown"));
    }
    const bool valid = field(take, QStringLiteral("status"), "info") == Value("valid");
    RoutingNode node = RoutingItem::make(
        QStringLiteral("🎥 ") + name, QStringLiteral("take"), valid ? RoutingStatus::HEALTHY : RoutingStatus::ERROR,
        {field_text(take, QStringLiteral("display_path"), QString()),
         QStringLiteral("Type: ") + field_text(take, QStringLiteral("take_type"), QStringLiteral("unknown"))});
    node->data = Record{{QStringLiteral("type"), "take_details"}, {QStringLiteral("connection"), take}};
    return node;
}

// Joins two sections: the shots come from the argument, their takes from m_takes_data, which
// therefore has to hold the takes of the same analysis before this runs. Rows are ordered by shot
// id, and the takes below each shot by take id.
void LightweightRoutingMatrix::load_shots_details(const Value& connections, QTreeWidgetItem* parent_item)
{
    // The takes of each shot, in the order of the takes section: one pass, then one look-up per shot.
    QHash<QString, List> takes_by_shot;
    for (const Value& take : items_of(list_entry(m_takes_data, QStringLiteral("connections")))) {
        const Value shot_id = field(take, QStringLiteral("shot_id"), Value());
        if (is_truthy(shot_id)) { // a take without a shot is shown under none
            // The same lookup_key is applied here and in the look-up for each shot; both sides
            // must use it, or the takes would not be found.
            takes_by_shot[lookup_key(shot_id)].push_back(take);
        }
    }
    for (const Value& shot : sorted_by_id(items_of(connections), QStringLiteral("shot_id"))) {
        const Value shot_id = field(shot, QStringLiteral("shot_id"), "Unknown");
        const QString id_text = printed_form(shot_id);
        const QString shot_name = field_text(shot, QStringLiteral("shot_name"), QStringLiteral("Shot ") + id_text);
        const QString status = field_text(shot, QStringLiteral("status"), QStringLiteral("info"));
        // A shot with no entry in the table gets an empty list, and so a row without takes.
        const List takes = takes_by_shot.value(lookup_key(shot_id));
        // The take nodes are made before the shot's own node, because one take in error decides
        // the status of the shot.
        bool shot_has_errors = false;
        std::vector<RoutingNode> take_nodes;
        for (const Value& take : sorted_by_id(takes, QStringLiteral("take_id"))) {
            RoutingNode node = take_node(take);
            shot_has_errors = shot_has_errors || node->status == RoutingStatus::ERROR;
            take_nodes.push_back(std::move(node));
        }
        // The error test comes before the "valid" one, so a shot that is valid itself but has a
        // missing take shows ERROR. A status not named here, such as the default "info", stays
        // INFO.
        QString shot_status = RoutingStatus::INFO;
        if (status == QLatin1String("orphaned") || status == QLatin1String("orphaned_files") ||
            status == QLatin1String("missing") || shot_has_errors) {
            shot_status = RoutingStatus::ERROR;
        } else if (status == QLatin1String("valid")) {
            shot_status = RoutingStatus::HEALTHY;
        }
        RoutingNode node = RoutingItem::make(
            QStringLiteral("🎬 ") + shot_name + QStringLiteral(" (") + id_text + QLatin1Char(')'),
            QStringLiteral("shot"), shot_status,
            {field_text(shot, QStringLiteral("display_path"), QString()), QStringLiteral("Status: ") + status});
        node->data = Record{{QStringLiteral("type"), "shot_details"}, {QStringLiteral("connection"), shot}};
        // The nodes are moved out of take_nodes, which is not used again, and the shot is complete
        // before it goes into the tree.
        for (RoutingNode& take : take_nodes) {
            node->add_child(std::move(take));
        }
        add_routing_item_to_tree(node, parent_item);
    }
}

// Works from the takes alone, without the shots section, so a shot with no take record has no row
// here. Takes are grouped by the printed shot name: two shot ids with one name share a group, and
// its heading shows the id of the first.
void LightweightRoutingMatrix::load_takes_details(const Value& connections, QTreeWidgetItem* parent_item)
{
    // Groups by shot name, each with the shot id of the take that made it.
    struct Group
    {
        QString key;
        Value shot_id;
        List takes;
    };
    std::vector<Group> groups;
    // Maps a shot name to a position in groups. Positions stay valid when the vector grows, where
    // pointers to its elements would not.
    QHash<QString, size_t> group_of;
    for (const Value& take : items_of(connections)) {
        const Value shot_id = field(take, QStringLiteral("shot_id"), "Unknown");
        const QString key =
            field_text(take, QStringLiteral("shot_name"), QStringLiteral("Shot ") + printed_form(shot_id));
        const auto found = group_of.constFind(key);
        if (found == group_of.constEnd()) {
            // Must come before the push_back: the size at this moment is the index the new group
            // is about to get.
            group_of.insert(key, groups.size());
            groups.push_back({key, shot_id, List{take}});
        } else {
            groups[*found].takes.push_back(take);
        }
    }
    // Sorting makes the positions in group_of stale, so it has to wait until the grouping is
    // finished. Groups with equal order keys stay in order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return routing_text::id_order_key(a.shot_id) < routing_text::id_order_key(b.shot_id);
    });
    for (const Group& group : groups) {
        // One flagged take is enough to mark the group. This flag alone sets the group's status
        // here; a take that is missing shows its error on its own row.
        const bool orphan_media = std::any_of(group.takes.begin(), group.takes.end(), [](const Value& take) {
            return is_truthy(field(take, QStringLiteral("has_orphaned_files"), false));
        });
        QStringList details{QString::number(group.takes.size()) + QStringLiteral(" takes")};
        if (orphan_media) {
            details.append(QStringLiteral("Orphan media found in this folder"));
        }
        // No data record is set on this node, unlike the shot rows of load_shots_details, which
        // carry a "shot_details" record.
        RoutingNode node = RoutingItem::make(
            QStringLiteral("🎬 ") + group.key + QStringLiteral(" (") + printed_form(group.shot_id) + QLatin1Char(')'),
            QStringLiteral("shot"), orphan_media ? RoutingStatus::ERROR : RoutingStatus::HEALTHY, details);
        for (const Value& take : sorted_by_id(group.takes, QStringLiteral("take_id"))) {
            node->add_child(take_node(take));
        }
        add_routing_item_to_tree(node, parent_item);
    }
}

// Makes a row per asset type with its assets below. Types appear in order of first appearance and
// assets in incoming order; nothing is sorted by id here, unlike shots and takes.
void LightweightRoutingMatrix::load_assets_details(const Record& assets_data, QTreeWidgetItem* parent_item)
{
    std::vector<std::pair<QString, List>> assets_by_type;
    for (const Value& asset : items_of(assets_data.get(QStringLiteral("connections"), Value(List{})))) {
        const QString type = field_text(asset, QStringLiteral("asset_type"), QStringLiteral("other"));
        auto group = std::find_if(assets_by_type.begin(), assets_by_type.end(),
                                  [&](const auto& entry) { return entry.first == type; });
        if (group == assets_by_type.end()) {
            assets_by_type.emplace_back(type, List{asset});
        } else {
            group->second.push_back(asset);
        }
    }
    for (const auto& [type, assets] : assets_by_type) {
        // Compares the stored value and not its printed form; an asset without a status matches
        // nothing, so it keeps its group from counting as all valid.
        const auto status_is = [](const Value& asset, const char* status) {
            const Value* value = asset.is_record() ? asset.as_record().find(QStringLiteral("status")) : nullptr;
            return value && *value == Value(status);
        };
        // No group is empty, since each is created with its first asset, so all_of cannot be true
        // for want of members.
        const bool all_valid =
            std::all_of(assets.begin(), assets.end(), [&](const Value& a) { return status_is(a, "valid"); });
        const bool has_issues = std::any_of(assets.begin(), assets.end(), [&](const Value& a) {
            return status_is(a, "missing") || status_is(a, "orphaned");
        });
        // Two valid assets give HEALTHY, a valid and a missing one ERROR, and a valid one beside
        // an asset of another status INFO.
        const QString group_status =
            all_valid ? RoutingStatus::HEALTHY : (has_issues ? RoutingStatus::ERROR : RoutingStatus::INFO);
        RoutingNode type_node = RoutingItem::make(
            QStringLiteral("📦 ") + routing_text::title_case(type) + QStringLiteral(" Assets"),
            QStringLiteral("asset_type"), group_status, {QString::number(assets.size()) + QStringLiteral(" assets")});
        for (const Value& asset : assets) {
            QString name = field_text(asset, QStringLiteral("asset_name"), QString());
            // Tests for the key and not for an empty text, so a name that is present but empty is
            // kept; only a missing one is replaced by the id_key.
            if (!asset.is_record() || !asset.as_record().contains(QStringLiteral("asset_name"))) {
                name =
                    QStringLiteral("Asset ") + field_text(asset, QStringLiteral("id_key"), QStringLiteral("Unknown"));
            }
            const QString status = field_text(asset, QStringLiteral("status"), QStringLiteral("info"));
            QString node_status = RoutingStatus::INFO;
            if (status == QLatin1String("valid")) {
                node_status = RoutingStatus::HEALTHY;
            } else if (status == QLatin1String("orphaned") || status == QLatin1String("missing")) {
                node_status = RoutingStatus::ERROR;
            }
            RoutingNode node = RoutingItem::make(
                QStringLiteral("📄 ") + name, QStringLiteral("asset"), node_status,
                {field_text(asset, QStringLiteral("file_path"), QString()), QStringLiteral("Type: ") + type});
            // The asset's record goes under "connection", where item_details_text looks for it
            // when the type is "asset_details".
            node->data = Record{{QStringLiteral("type"), "asset_details"}, {QStringLiteral("connection"), asset}};
            type_node->add_child(node);
        }
        add_routing_item_to_tree(type_node, parent_item);
    }
}

// Uses the same builder as create_orphaned_category, so the groups look alike, but puts them
// directly below the given row.
void LightweightRoutingMatrix::load_orphaned_details(const Value& connections, QTreeWidgetItem* parent_item)
{
    for (const RoutingNode& subcategory : orphaned_file_groups(connections)) {
        add_routing_item_to_tree(subcategory, parent_item);
    }
}

// Makes one flat row per connection, without grouping or sorting, for kinds that have no loader of
// their own. The kind of the category becomes the type of each row.
void LightweightRoutingMatrix::load_generic_details(const Value& connections, QTreeWidgetItem* parent_item,
                                                    const QString& category_type)
{
    for (const Value& item : items_of(connections)) {
        QString name = QStringLiteral("Unknown");
        // The first key present wins, in this order: an item with both a shot_name and an
        // asset_name is shown by its shot_name.
        for (const char* key : {"name", "shot_name", "asset_name"}) {
            if (item.is_record() && item.as_record().contains(QLatin1String(key))) {
                name = field_text(item, QLatin1String(key), QString());
                break;
            }
        }
        const QString status = field_text(item, QStringLiteral("status"), QStringLiteral("info"));
        RoutingNode node = RoutingItem::make(
            QStringLiteral("📄 ") + name, category_type, status,
            {field_text(item, QStringLiteral("display_path"), QString()), QStringLiteral("Status: ") + status});
        // The record's type is derived from the category's kind, so a kind "props" gives
        // "props_details".
        node->data = Record{{QStringLiteral("type"), QString(category_type + QStringLiteral("_details"))},
                            {QStringLiteral("connection"), item}};
        add_routing_item_to_tree(node, parent_item);
    }
}

} // namespace health
