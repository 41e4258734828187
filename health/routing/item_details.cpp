/*
 * Turns one RoutingItem into a single HTML string. The heading, type, status and summary come from
 * the item's own fields, while the list below them comes from its data record. The record's "type"
 * entry picks the layout: the asset, shot and take layouts read the record nested under
 * "connection", and the other two read the data record itself. The layouts return only list rows,
 * and item_details_text puts the enclosing list around them. No state is kept between calls.
 */
#include "health/routing/item_details.h"

#include "health/routing/routing_text.h"

namespace health
{
namespace
{

// Folder rows written before the list is cut short; the folders beyond it are given only as a
// number.
constexpr int LISTED_FOLDERS = 10;

// To be applied exactly once per value: a second pass would escape the ampersands of the first,
// and the reader would see the entity codes.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Only the value is escaped here. The label goes in as it is, so a caller passes fixed text or
// escapes it first, as generic_layout does with record keys.
QString item(const QString& label, const QString& value)
{
    return QStringLiteral("<li><b>") + label + QStringLiteral(":</b> ") + esc(value) + QStringLiteral("</li>");
}

// A field of a record in its printed form, or `fallback` when absent.
QString read(const Record& record, const char* key, const QString& fallback)
{
    // Only a missing key gives the fallback; a key that is present but holds no value is still
    // printed.
    const Value* value = record.find(QLatin1String(key));
    return value ? printed_form(*value) : fallback;
}

// The path line of a layout, left out when the item has no such key; a key holding no value reads "None".
QString path_item(const Record& record, const char* key, const QString& label)
{
    // The fallback text doubles as the sign of absence, so it must stay identical to the text
    // compared on the next line.
    const QString path = read(record, key, QStringLiteral("Not specified"));
    return path == QLatin1String("Not specified") ? QString() : item(label, path);
}

// An absent key reads as false, so the "No" of a row covers both a false flag and a missing one.
bool read_flag(const Record& record, const char* key)
{
    return record.get(QLatin1String(key), false).to_bool();
}

// Reads the records made by create_empty_folders_category. The record of the whole category has no
// parent_dir, so it takes the else branch below with "Unknown"; those of its subcategories carry
// their group key.
QString empty_folders_layout(const Record& data)
{
    const QString unknown = QStringLiteral("Unknown");
    const QString parent_dir = read(data, "parent_dir", unknown);
    QString text;
    // "root" is the group key that create_empty_folders_category gives to folders whose path has a
    // single component; the two spellings must stay equal.
    if (parent_dir == QLatin1String("root")) {
        text += QStringLiteral("<li><b>Location:</b> Root-level folders (directly under media/)</li>"
                               "<li><b>Description:</b> These are empty folders at the root of your media "
                               "directory</li>");
    } else {
        text += QStringLiteral("<li><b>Location:</b> ") + esc(routing_text::title_case(parent_dir)) +
                QStringLiteral(" directory</li>");
        text += QStringLiteral("<li><b>Description:</b> These are empty folders under the '") + esc(parent_dir) +
                QStringLiteral("' asset directory</li>");
    }
    // The list used below is a reference into either this local or the empty one after it, so both
    // have to be named variables that live to the end of the function.
    const Value folders = data.get(QStringLiteral("folders"), Value(List{}));
    const List none;
    const List& records = folders.is_list() ? folders.as_list() : none;
    text +=
        QStringLiteral("<li><b>Count:</b> ") + QString::number(records.size()) + QStringLiteral(" empty folders</li>");
    if (!records.empty()) {
        text += QStringLiteral("<li><b>Folders:</b></li><ul style='margin-left: 20px; margin-top: 5px;'>");
        for (size_t i = 0; i < records.size() && i < size_t(LISTED_FOLDERS); ++i) {
            // An entry that is not a record becomes an empty one, so it still takes a row, reading
            // "Unknown", and the rows agree with the count above.
            const Record folder = records[i].is_record() ? records[i].as_record() : Record{};
            text += QStringLiteral("<li style='margin-bottom: 3px;'>📁 ") + esc(read(folder, "folder_path", unknown)) +
                    QStringLiteral("</li>");
        }
        // With 13 folders, ten rows are written and this one says "(and 3 more...)"; with exactly
        // ten it is left out.
        if (records.size() > size_t(LISTED_FOLDERS)) {
            text += QStringLiteral("<li style='margin-bottom: 3px;'>(and ") +
                    QString::number(records.size() - size_t(LISTED_FOLDERS)) + QStringLiteral(" more...)</li>");
        }
        text += QStringLiteral("</ul>");
    }
    return text;
}

// Expects the connection record, not the node's data record. Given an empty record, it still
// prints its five fixed rows with "Unknown" and "No", and leaves out the path row.
QString asset_layout(const Record& asset)
{
    const QString unknown = QStringLiteral("Unknown");
    const QString text = item(QStringLiteral("Asset Name"), read(asset, "asset_name", unknown)) +
                         item(QStringLiteral("Asset Type"), read(asset, "asset_type", unknown)) +
                         item(QStringLiteral("Status"), read(asset, "status", unknown)) +
                         item(QStringLiteral("Folder Exists"),
                              read_flag(asset, "folder_exists") ? QStringLiteral("Yes") : QStringLiteral("No")) +
                         item(QStringLiteral("File Exists"),
                              read_flag(asset, "file_exists") ? QStringLiteral("Yes") : QStringLiteral("No"));
    return text + path_item(asset, "file_path", QStringLiteral("File Path"));
}

// The path of a shot is its folder, so the key read here is folder_path where the asset and take
// layouts read file_path.
QString shot_layout(const Record& shot)
{
    const QString unknown = QStringLiteral("Unknown");
    const QString text = item(QStringLiteral("Shot Name"), read(shot, "shot_name", unknown)) +
                         item(QStringLiteral("Shot ID"), read(shot, "shot_id", unknown)) +
                         item(QStringLiteral("Status"), read(shot, "status", unknown));
    return text + path_item(shot, "folder_path", QStringLiteral("Folder Path"));
}

QString take_layout(const Record& take)
{
    const QString unknown = QStringLiteral("Unknown");
    // Name and id of the shot share one row and fall back separately, so a take lacking only the
    // name reads "Unknown (12)" for shot 12.
    const QString text = item(QStringLiteral("Take ID"), read(take, "take_id", unknown)) +
                         item(QStringLiteral("Shot"), read(take, "shot_name", unknown) + QStringLiteral(" (") +
                                                          read(take, "shot_id", unknown) + QLatin1Char(')')) +
                         item(QStringLiteral("Take Type"), read(take, "take_type", unknown)) +
                         item(QStringLiteral("Status"), read(take, "status", unknown));
    return text + path_item(take, "file_path", QStringLiteral("File Path"));
}

// The layout for each kind without one of its own, such as the shots, takes and assets categories.
// Lists are reduced to their size: an assets category with four empty folders shows
// "empty_folders: 4 items".
QString generic_layout(const Record& data)
{
    QString text;
    for (const auto& [key, value] : data.entries()) {
        if (key == QLatin1String("connections") || key == QLatin1String("files") || key == QLatin1String("type")) {
            continue;
        }
        // The key is escaped here because item() leaves its label alone; the value is escaped
        // inside item().
        text += value.is_list() ? item(esc(key), QString::number(value.as_list().size()) + QStringLiteral(" items"))
                                : item(esc(key), printed_form(value));
    }
    return text;
}

// Anything but a record under "connection" gives an empty record, so the layouts fall back to
// their default texts.
Record connection_of(const Record& data)
{
    const Value connection = data.get(QStringLiteral("connection"));
    return connection.is_record() ? connection.as_record() : Record{};
}

} // namespace

QString item_details_text(const RoutingItem& routing_item)
{
    // The icon is inserted unescaped, unlike the name after it.
    QString text = QStringLiteral("<h3 style='margin-bottom: 10px;'>") + routing_item.get_status_icon() +
                   QLatin1Char(' ') + esc(routing_item.name) + QStringLiteral("</h3>");
    text += QStringLiteral("<div style='margin-bottom: 15px;'><b>Type:</b> ") + esc(routing_item.type) +
            QStringLiteral("</div>");
    text += QStringLiteral("<div style='margin-bottom: 15px;'><b>Status:</b> ") +
            esc(routing_text::title_case(routing_item.status)) + QStringLiteral("</div>");
    if (!routing_item.details.isEmpty()) {
        text += QStringLiteral("<div style='margin-bottom: 15px;'><b>Summary:</b> ") +
                esc(routing_item.details.join(QStringLiteral(" | "))) + QStringLiteral("</div>");
    }
    const Record& data = routing_item.data;
    // The presence test comes before at(); without a type the kind stays empty, matches no named
    // layout and ends in generic_layout.
    const QString kind =
        data.contains(QStringLiteral("type")) ? printed_form(data.at(QStringLiteral("type"))) : QString();
    if (!data.empty()) {
        text += QStringLiteral(
            "<div style='margin-bottom: 10px;'><b>Information:</b></div><ul style='margin-left: 20px;'>");
        if (kind == QLatin1String("empty_folders")) {
            text += empty_folders_layout(data);
        } else if (kind == QLatin1String("asset_details")) {
            text += asset_layout(connection_of(data));
        } else if (kind == QLatin1String("shot_details")) {
            text += shot_layout(connection_of(data));
        } else if (kind == QLatin1String("take_details")) {
            text += take_layout(connection_of(data));
        } else {
            text += generic_layout(data);
        }
        text += QStringLiteral("</ul>");
    }
    // The nodes of create_empty_folders_category are typed "category" and "subcategory", so for
    // them it is the kind of the record that brings up the note.
    if (routing_item.type == QLatin1String("empty_folders") ||
        (!data.empty() && kind == QLatin1String("empty_folders"))) {
        text += QStringLiteral(
            "<div style='margin-top: 15px; padding: 10px; background-color: #fff3cd; border: 1px solid #ffeaa7; "
            "border-radius: 5px;'>"
            "<b>💡 Note about Empty Folders:</b><br/>"
            "Empty folders under characters/, locations/, and other/ are normal and expected. "
            "These folders are created when you define assets in the database but haven't added media files yet. "
            "They will be populated when you add asset media files."
            "</div>");
    }
    return text;
}

} // namespace health
