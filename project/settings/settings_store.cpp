/*
 * Holds the SQL behind the settings page, with a fresh connection for each call. The two
 * directions report failure differently: reading lets exceptions through, while saving turns them
 * into a false result and a message. Stored values leave here as plain text, and their dates are
 * interpreted by the callers.
 */
#include "project/settings/settings_store.h"

#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace project
{
namespace
{

// Keeps SQL NULL apart from empty text: NULL becomes a null QString.
QString nullable_text(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// An aggregate without GROUP BY yields one row even for an empty table, with NULL in both columns,
// so both ends are then null strings. Text compares character by character, so the ends are the
// earliest and latest only while the stamps share a year-first form.
CreationRange creation_range(SQLite::Database& db, const char* sql)
{
    SQLite::Statement query(db, sql);
    CreationRange range;
    if (query.executeStep()) {
        range.first = nullable_text(query.getColumn(0));
        range.last = nullable_text(query.getColumn(1));
    }
    return range;
}

} // namespace

SettingsSources read_settings_sources(const QString& project_path)
{
    auto db = core::open_project_reader(project_path);
    SettingsSources sources;
    sources.shots = creation_range(*db, "SELECT MIN(created_date), MAX(created_date) FROM shots");
    sources.takes = creation_range(*db, "SELECT MIN(created_date), MAX(created_date) FROM takes");
    sources.assets = creation_range(*db, "SELECT MIN(created_date), MAX(created_date) FROM assets");
    {
        // Kept out of the meta map because get_project_metadata copies that whole map into the
        // record, where created_at would appear as an extra key.
        SQLite::Statement created(*db, "SELECT value FROM meta WHERE key = 'created_at'");
        if (created.executeStep()) {
            sources.created_at = nullable_text(created.getColumn(0));
        }
    }
    // This key list must agree with the defaults in get_project_metadata. A key added only there
    // would show its default even when a row exists.
    SQLite::Statement meta(*db, "SELECT key, value FROM meta WHERE key IN ('schema_version', 'app_version', "
                                "'author', 'description', 'comfyui_output_path', 'comfyui_URL', 'project_info')");
    while (meta.executeStep()) {
        sources.meta.insert(core::column_text(meta.getColumn(0)), core::column_text(meta.getColumn(1)));
    }
    return sources;
}

bool save_meta_values(const QString& project_path, const std::vector<std::pair<QString, QString>>& values,
                      QString* error)
{
    try {
        auto db = core::open_for_writing_or_throw(project_path);
        core::ImmediateTransaction transaction(*db);
        // Both statements are declared after the transaction and the connection, so they are
        // destroyed before either of them on every way out.
        SQLite::Statement update(*db, "UPDATE meta SET value = ? WHERE key = ?");
        SQLite::Statement insert(*db, "INSERT INTO meta (key, value) VALUES (?, ?)");
        for (const auto& [key, value] : values) {
            core::bind_text(update, 1, value);
            core::bind_text(update, 2, key);
            // SQLite counts matched rows even when the new value equals the old one, so 0 means
            // that the key has no row. The reset is needed before the next pass can bind new
            // values.
            const int changed = update.exec();
            update.reset();
            if (changed == 0) {
                core::bind_text(insert, 1, key);
                core::bind_text(insert, 2, value);
                insert.exec();
                insert.reset();
            }
        }
        // Reached only when every pair went through. A failing commit also lands in the handler
        // below.
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = core::error_text(e);
        }
        return false;
    }
}

} // namespace project
