/*
 * Gathers a project's configuration, database contents and file layout into one JSON record.
 * collect_project_data drives the rest: it lays out the sections empty, then fills them one after
 * another from the project folder and data/shots.db. The database sections each open a reader of
 * their own and share no state. A std::exception stays within the section where it arises: the
 * section reports it under "error", except for the table rows, which become an empty array. Only
 * an unreadable configuration ends the collection early.
 */
#include "project/exports/project_snapshot.h"

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "core/store/catalogue.h"
#include "core/store/take_store.h"
#include "project/exports/export_store.h"
#include "project/exports/folder_walk.h"
#include "project/exports/value_forms.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace project::exports
{

namespace
{

// Integers are widened to 64 bits and doubles stay numbers; a value of any other type goes out as
// its text, so a boolean becomes the string "true".
core::Json json_of(const QVariant& value)
{
    // Tested before the type, because a null variant can still carry one: a null integer would
    // otherwise be written as 0.
    if (value.isNull()) {
        return nullptr;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return core::to_std(value.toString());
    }
}

// Reads one table as an array of objects, one per row, keyed by column name. On failure the rows
// read so far are dropped and the result is an empty array, the same as for a table without rows.
core::Json rows_of(const QString& db_path, std::size_t table_index)
{
    try {
        auto db = core::open_reader(db_path);
        const core::DataTable table = read_export_table(*db, export_tables().at(table_index));
        // The kind is settled once per column, before the rows are converted, so that the cells of
        // one column are all treated by the same kind.
        std::vector<ColumnKind> kinds;
        for (int c = 0; c < table.columns.size(); ++c) {
            kinds.push_back(column_kind(table, c));
        }
        core::Json rows = core::Json::array();
        for (const QVariantList& row : table.rows) {
            core::Json object = core::Json::object();
            for (int c = 0; c < table.columns.size(); ++c) {
                // value(c) gives an invalid QVariant where a row is shorter than the column list,
                // while at(c) would require the cell to exist. Columns that share a name share a
                // key, and the last one's value remains.
                object[core::to_std(table.columns.at(c))] = json_of(typed_value(row.value(c), kinds.at(c)));
            }
            rows.push_back(std::move(object));
        }
        return rows;
    } catch (const std::exception&) {
        return core::Json::array();
    }
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

core::Json database_schema_info(const QString& db_path)
{
    core::Json info = core::Json::object();
    try {
        auto db = core::open_reader(db_path);
        const QStringList tables = core::table_names(*db);
        info["tables"] = core::Json::array();
        for (const QString& name : tables) {
            info["tables"].push_back(core::to_std(name));
        }
        info["columns"] = core::Json::object();
        for (const QString& name : tables) {
            core::Json columns = core::Json::array();
            for (const core::TableColumn& column : core::table_columns(*db, name)) {
                // A column without a default gets JSON null, which keeps it apart from one whose
                // default is some text.
                columns.push_back(
                    core::Json{{"cid", column.cid},
                               {"name", core::to_std(column.name)},
                               {"type", core::to_std(column.type)},
                               {"notnull", column.notnull},
                               {"dflt_value",
                                column.dflt_value ? core::Json(core::to_std(*column.dflt_value)) : core::Json(nullptr)},
                               {"pk", column.pk}});
            }
            // Stored only once the table's column list is complete: if reading it fails, the table
            // is named in "tables" but has no entry here.
            info["columns"][core::to_std(name)] = std::move(columns);
        }
    } catch (const std::exception& e) {
        info["error"] = e.what();
    }
    return info;
}

core::Json shots_data(const QString& db_path)
{
    // The number is a position in export_tables(), here and in the two functions below: reordering
    // that list changes which table each of them returns.
    return rows_of(db_path, 0);
}

core::Json takes_data(const QString& db_path)
{
    return rows_of(db_path, 1);
}

core::Json assets_data(const QString& db_path)
{
    return rows_of(db_path, 2);
}

// Collects the meta rows by key, then passes on just two of them. When the read fails, the result
// holds "error" and neither version key.
core::Json version_info(const QString& db_path)
{
    try {
        auto db = core::open_reader(db_path);
        core::Json values = core::Json::object();
        for (const auto& [key, value] : read_meta_rows(*db)) {
            values[core::to_std(key)] = json_of(value);
        }
        core::Json info = core::Json::object();
        for (const char* key : {"schema_version", "app_version"}) {
            // "unknown" stands for a key with no row; a row whose value is NULL gives JSON null
            // instead.
            info[key] = values.contains(key) ? values[key] : core::Json("unknown");
        }
        return info;
    } catch (const std::exception& e) {
        return core::Json{{"error", e.what()}};
    }
}

// Compares the takes' file paths with the disk in two passes. The first sorts the takes' files
// into present and missing and remembers their paths; the second walks media/ and lists the files
// not remembered. The order matters: the walk needs the complete set, or files in use would count
// as orphaned.
core::Json file_routing_matrix(const QString& project_path, const QString& db_path)
{
    // All four members exist from the start, so a result cut short by an error still has each of
    // them.
    core::Json matrix = core::Json{{"database_references", core::Json::object()},
                                   {"media_files", core::Json::array()},
                                   {"missing_files", core::Json::array()},
                                   {"orphaned_files", core::Json::array()}};
    try {
        const QDir project(project_path);
        QSet<QString> referenced;
        {
            auto db = core::open_reader(db_path);
            // By index: the ordered object's own look-up compares each take id with every one before.
            core::JsonMemberIndex references(matrix["database_references"]);
            for (const core::Take& take : core::all_take_files(*db)) {
                const QString& take_id = take.take_id;
                const QString& file_path = take.file_path;
                // Only NULL is refused here; an empty string passes. The throw ends the whole
                // matrix, the walk below included, and leaves the entries made so far beside
                // "error".
                if (file_path.isNull()) {
                    throw std::runtime_error("the file_path of take " + take_id.toStdString() + " is NULL");
                }
                const QString full = core::media_file_path(project_path, file_path);
                references[core::to_std(take_id)] = core::to_std(file_path);
                // Added whether or not the file exists. The walk looks its files up through the
                // same normal_path_text: a key formed in another way would not match, and a file
                // in use would be listed as orphaned.
                referenced.insert(core::normal_path_text(full));
                const QFileInfo file(full);
                if (file.exists()) {
                    matrix["media_files"].push_back(core::Json{{"take_id", core::to_std(take_id)},
                                                               {"path", core::to_std(file_path)},
                                                               {"exists", true},
                                                               {"size", file.exists() ? file.size() : 0}});
                } else {
                    matrix["missing_files"].push_back(core::Json{
                        {"take_id", core::to_std(take_id)}, {"path", core::to_std(file_path)}, {"exists", false}});
                }
            }
        }
        walk_top_down(project.filePath(QStringLiteral("media")), [&](const QString&, const QFileInfoList& files) {
            for (const QFileInfo& file : files) {
                if (!referenced.contains(core::normal_path_text(file.filePath()))) {
                    // Orphans are given with the folder path in front and native separators,
                    // whereas the lists above keep the path as the take's row has it.
                    matrix["orphaned_files"].push_back(core::to_std(native(file.filePath())));
                }
            }
            return true;
        });
    } catch (const std::exception& e) {
        matrix["error"] = e.what();
    }
    return matrix;
}

// Describes the project folder one level deep: its own entries, and for each folder the names of
// the files directly inside. Folders within those folders are not mentioned. An error ends the
// listing and keeps the entries already added.
core::Json project_structure(const QString& project_path)
{
    core::Json structure = core::Json::object();
    try {
        // Reported as an error so that a missing folder does not look like an empty one.
        if (!QFileInfo(project_path).isDir()) {
            throw std::runtime_error("No such folder: " + native(project_path).toStdString());
        }
        for (const QFileInfo& entry : folder_entries(project_path)) {
            const std::string name = core::to_std(entry.fileName());
            if (entry.isDir()) {
                // Checked before listing, so that an unreadable folder is not recorded as one
                // without files.
                if (!QDir(entry.filePath()).isReadable()) {
                    throw std::runtime_error("Permission denied: " + native(entry.filePath()).toStdString());
                }
                core::Json contents = core::Json::array();
                for (const QFileInfo& inner : folder_entries(entry.filePath())) {
                    if (inner.isFile()) {
                        contents.push_back(core::to_std(inner.fileName()));
                    }
                }
                // The prefixes keep entry names apart from the "error" member: a file called
                // "error" is stored as "file_error".
                structure["folder_" + name] = core::Json{{"type", "directory"}, {"path", name}, {"contents", contents}};
            } else {
                // QFileInfo follows links, so a link that leads to nothing is listed yet does not
                // exist; it ends the listing here.
                if (!entry.exists()) {
                    throw std::runtime_error("No such file: " + native(entry.filePath()).toStdString());
                }
                structure["file_" + name] = core::Json{{"type", "file"}, {"path", name}, {"size", entry.size()}};
            }
        }
    } catch (const std::exception& e) {
        structure["error"] = e.what();
    }
    return structure;
}

core::Json collect_project_data(const QString& project_path)
{
    core::Json record = core::Json::object();
    record["zepra_project_definition"] = SNAPSHOT_FORMAT_VERSION;
    record["created_at"] = core::to_std(core::clock::local_iso_micros(core::clock::now()));
    // Each section starts with the empty form of its type. A reader of the record therefore finds
    // every section, even after the early return below or without a database.
    record["project_metadata"] = core::Json::object();
    record["database_schema"] = core::Json::object();
    record["shots_data"] = core::Json::array();
    record["takes_data"] = core::Json::array();
    record["assets_data"] = core::Json::array();
    record["file_routing_matrix"] = core::Json::object();
    record["project_structure"] = core::Json::object();
    record["version_info"] = core::Json::object();

    const QDir project(project_path);
    const QString config_path = project.filePath(QStringLiteral("project_config.json"));
    if (QFileInfo::exists(config_path)) {
        const core::JsonReadResult config = core::read_json_file(config_path);
        // A missing configuration is no error and leaves the metadata empty. One that is there but
        // cannot be read ends the record here, with the sections below still empty.
        if (!config.ok()) {
            record["error"] = "Error collecting project data: " + core::to_std(config.error);
            return record;
        }
        record["project_metadata"] = config.value;
    }
    const QString db_path = project.filePath(QStringLiteral("data/shots.db"));
    // Without the database file these five sections stay empty. That includes the routing matrix,
    // so files under media/ are not reported as orphaned for want of takes.
    if (QFileInfo::exists(db_path)) {
        record["database_schema"] = database_schema_info(db_path);
        record["shots_data"] = shots_data(db_path);
        record["takes_data"] = takes_data(db_path);
        record["assets_data"] = assets_data(db_path);
        record["file_routing_matrix"] = file_routing_matrix(project_path, db_path);
    }
    // The last two sections are filled whether or not the database file exists.
    record["project_structure"] = project_structure(project_path);
    record["version_info"] = version_info(db_path);
    return record;
}

} // namespace project::exports
