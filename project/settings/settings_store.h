#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The Settings page's reads and writes of the project database <project>/data/shots.db. Reads run
// on a read-only connection (a missing database is an error, never created); the save goes
// through the own-write check of the lock first. GUI thread; one connection per call.
namespace project
{

// The earliest and latest created_date text of one table; a null QString for SQL NULL (no rows).
struct CreationRange
{
    QString first;
    QString last;
};

struct SettingsSources
{
    CreationRange shots;
    CreationRange takes;
    CreationRange assets;
    // The meta row created_at: no value without a row; a null QString for a NULL value.
    std::optional<QString> created_at;
    // The rows found of the seven keys the page shows (a NULL value as empty text).
    QMap<QString, QString> meta;
};

// The creation ranges of shots, takes and assets, the created_at row and the page's meta rows.
// Throws std::runtime_error with SQLite's message ("no such table: assets") or the open failure.
SettingsSources read_settings_sources(const QString& project_path);

// Writes each (key, value) into meta, in order and in one transaction: the row's value is updated,
// or the row is inserted when the key has none. False with `error` (the lock refusal, the open
// failure or SQLite's message) when nothing was stored.
bool save_meta_values(const QString& project_path, const std::vector<std::pair<QString, QString>>& values,
                      QString* error = nullptr);

} // namespace project
