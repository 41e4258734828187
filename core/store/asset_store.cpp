/*
 * Keeps the rows of the assets table and the media folders they point to in step. The query
 * functions take a connection from the caller and treat name plus type as the identity of an
 * asset, so several rows can belong to one asset. Creating an asset instead opens its own writing
 * connection, makes the folder and first file, and inserts the row last, so a stored row follows a
 * finished file. The functions that delete rows leave the files on disk alone; the one removal of
 * files here is the undo of a failed creation.
 */
#include "core/store/asset_store.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/base/safe_paths.h"
#include "core/store/backup_files.h"
#include "core/store/project_layout.h"
#include "core/store/store_rows.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{
namespace
{

// One plain component of a path: not empty, not "." or "..", without a separator.
bool is_plain_component(const QString& part)
{
    // Both separators are refused on every platform, so "a\b" fails even where a backslash is an
    // ordinary character of a file name.
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'));
}

// The filter goes in unescaped: "hero" becomes "%hero%", and "a_b" becomes "%a_b%", which also
// matches "axb". Callers bind the result as a parameter, so quotes in the filter cannot alter the
// SQL.
QString like_pattern(const QString& search_filter)
{
    return QLatin1Char('%') + search_filter + QLatin1Char('%');
}

// The gallery's order: characters, locations, the rest; by name within each.
constexpr const char* PAGE_ORDER = " ORDER BY CASE WHEN asset_type = 'character' THEN 1 "
                                   "WHEN asset_type = 'location' THEN 2 ELSE 3 END, asset_name LIMIT ? OFFSET ?";

// The last extension with its dot, in its own letter case; empty without one.
QString last_extension(const QString& file_path)
{
    // Only the part after the last dot counts: "clip.tar.GZ" gives ".GZ". A name ending in a dot
    // has an empty suffix and gives an empty text, not a lone dot.
    const QString suffix = QFileInfo(file_path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// Makes the asset's first file in `folder`; returns its name, or throws.
QString make_first_file(const QString& folder, const QString& asset_name, const std::optional<QString>& source_file)
{
    // Failures are thrown rather than returned, so that they land in the same handler of
    // create_asset as database errors and lead to the same removal of the folder.
    QString error;
    if (source_file) {
        // The file takes the asset's name, not the source's: asset "hero" with source "IMG_7.JPG"
        // is stored as "hero.JPG".
        const QString name = asset_name + last_extension(*source_file);
        if (!copy_file_atomic(*source_file, QDir(folder).filePath(name), CopiedMetadata::TimesAndPermissions, &error)) {
            throw std::runtime_error(error.toStdString());
        }
        return name;
    }
    const QString name = QStringLiteral("placeholder.png");
    QFile placeholder(QDir(folder).filePath(name));
    // Opening for writing is what creates the empty file; append mode keeps the open from
    // truncating a file that is already there.
    if (!placeholder.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error(
            QStringLiteral("%1: '%2'").arg(placeholder.errorString(), placeholder.fileName()).toStdString());
    }
    placeholder.close();
    return name;
}

} // namespace

// The mapping serves paths only; rows keep the type text as given. It compares case-sensitively,
// so "Character" stays as it is, and the types "character" and "characters" share one folder.
QString asset_folder_type(const QString& asset_type)
{
    if (asset_type == QLatin1String("character")) {
        return QStringLiteral("characters");
    }
    if (asset_type == QLatin1String("location")) {
        return QStringLiteral("locations");
    }
    return asset_type;
}

QString asset_folder_path(const QString& project_path, const QString& asset_name, const QString& asset_type)
{
    const QString folder_type = asset_folder_type(asset_type);
    // The parts are checked before they are joined, since a type such as "../x" would otherwise
    // change which folder the path names. An empty result means refusal, and callers must test for
    // it before using the path.
    if (project_path.isEmpty() || !is_plain_component(folder_type) || !is_plain_component(asset_name)) {
        return QString();
    }
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QString folder = QDir(media).filePath(folder_type + QLatin1Char('/') + asset_name);
    return is_inside(media, folder) ? QDir::cleanPath(folder) : QString();
}

bool validate_asset_name(const QString& asset_name)
{
    // The rule of project names: ^[a-zA-Z0-9_-]+$
    return validate_project_name(asset_name);
}

qint64 count_assets(SQLite::Database& db, const QString& search_filter)
{
    const bool filtered = !search_filter.isEmpty();
    // The pairs are made distinct in a subquery because SQLite's COUNT(DISTINCT ...) accepts a
    // single expression. An asset with three files has three rows but counts once. The filter
    // condition must stay the same as in asset_page, or the total and the pages disagree.
    SQLite::Statement count(db, filtered ? "SELECT COUNT(*) FROM (SELECT DISTINCT asset_name, asset_type FROM assets "
                                           "WHERE asset_name LIKE ?)"
                                         : "SELECT COUNT(*) FROM (SELECT DISTINCT asset_name, asset_type FROM assets)");
    if (filtered) {
        bind_text(count, 1, like_pattern(search_filter));
    }
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

std::vector<AssetKey> asset_page(SQLite::Database& db, const QString& search_filter, qint64 limit, qint64 offset)
{
    const bool filtered = !search_filter.isEmpty();
    const std::string sql = std::string("SELECT DISTINCT asset_name, asset_type FROM assets") +
                            (filtered ? " WHERE asset_name LIKE ?" : "") + PAGE_ORDER;
    SQLite::Statement page(db, sql);
    // The parameter positions shift with the filter: with one, the pattern is 1, limit 2 and
    // offset 3; without one, limit is 1 and offset 2.
    int index = 1;
    if (filtered) {
        bind_text(page, index++, like_pattern(search_filter));
    }
    // The casts pick the int64_t overload of bind; qint64 is long long, which is a different type
    // where int64_t is long.
    page.bind(index++, static_cast<int64_t>(limit));
    page.bind(index, static_cast<int64_t>(offset));
    std::vector<AssetKey> keys;
    while (page.executeStep()) {
        keys.push_back({column_text(page.getColumn(0)), column_text(page.getColumn(1))});
    }
    return keys;
}

std::optional<QString> starred_asset_path(SQLite::Database& db, const AssetKey& asset)
{
    SQLite::Statement query(db, "SELECT file_path FROM assets WHERE asset_name = ? AND asset_type = ? AND starred = 1");
    bind_text(query, 1, asset.asset_name);
    bind_text(query, 2, asset.asset_type);
    // No row and a row with a NULL path are told apart: the first gives no value, the second an
    // empty text.
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return column_text(query.getColumn(0));
}

qint64 count_assets_named(SQLite::Database& db, const QString& asset_name)
{
    SQLite::Statement count(db, "SELECT COUNT(*) FROM assets WHERE asset_name = ?");
    bind_text(count, 1, asset_name);
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

QString unused_asset_name(SQLite::Database& db, const QString& asset_name)
{
    // Gaps are filled: with "hero_1" and "hero_3" taken the result is "hero_2". Each try costs one
    // query, and rows of every type count as taken. The name is not reserved, so it holds only
    // until another row takes it.
    for (qint64 i = 1;; ++i) {
        const QString candidate = QStringLiteral("%1_%2").arg(asset_name).arg(i);
        if (count_assets_named(db, candidate) == 0) {
            return candidate;
        }
    }
}

std::vector<Asset> all_assets(SQLite::Database& db)
{
    // The column order here fixes the getColumn indexes below; change both together.
    SQLite::Statement query(db, "SELECT id_key, asset_name, asset_type, file_path, starred, created_date FROM assets");
    std::vector<Asset> assets;
    while (query.executeStep()) {
        Asset asset;
        asset.id_key = column_text(query.getColumn(0));
        asset.asset_name = column_text(query.getColumn(1));
        asset.asset_type = column_text(query.getColumn(2));
        asset.file_path = column_text(query.getColumn(3));
        asset.starred = store_detail::integer_or_none(query.getColumn(4));
        asset.created_date = column_text(query.getColumn(5));
        assets.push_back(asset);
    }
    return assets;
}

qint64 next_asset_number(SQLite::Database& db)
{
    // SUBSTR counts from 1, so position 7 is the first character after the six of "asset_". The
    // cast makes MAX compare numbers; as text, "asset_9999" would sort above "asset_10000".
    SQLite::Statement query(db,
                            "SELECT MAX(CAST(SUBSTR(id_key, 7) AS INTEGER)) FROM assets WHERE id_key LIKE 'asset_%'");
    // MAX without matching rows still yields one row, holding NULL, hence the null test besides
    // executeStep. With "asset_0003" and "asset_0007" stored the result is 8; the gap is not
    // filled.
    const qint64 highest = query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getInt64() : 0;
    return highest + 1;
}

QString asset_id_key(qint64 number)
{
    return QStringLiteral("asset_%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString asset_created_date()
{
    return clock::utc_iso_micros();
}

void insert_asset(SQLite::Database& db, const Asset& asset)
{
    SQLite::Statement insert(db, "INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred, "
                                 "created_date) VALUES (?, ?, ?, ?, ?, ?)");
    bind_text(insert, 1, asset.id_key);
    bind_text(insert, 2, asset.asset_name);
    bind_text(insert, 3, asset.asset_type);
    bind_text(insert, 4, asset.file_path);
    if (asset.starred) {
        insert.bind(5, static_cast<int64_t>(*asset.starred));
    } else {
        // The one-argument bind stores NULL, which keeps "no value" distinct from 0 when the row
        // is read back.
        insert.bind(5);
    }
    bind_text(insert, 6, asset.created_date);
    insert.exec();
}

std::vector<AssetFileRow> asset_file_rows(SQLite::Database& db, const AssetKey& asset)
{
    SQLite::Statement query(db, "SELECT file_path, starred FROM assets WHERE asset_name = ? AND asset_type = ?");
    bind_text(query, 1, asset.asset_name);
    bind_text(query, 2, asset.asset_type);
    std::vector<AssetFileRow> rows;
    while (query.executeStep()) {
        rows.push_back({column_text(query.getColumn(0)), store_detail::integer_or_none(query.getColumn(1))});
    }
    return rows;
}

qint64 count_asset_rows(SQLite::Database& db, const AssetKey& asset)
{
    SQLite::Statement count(db, "SELECT COUNT(*) FROM assets WHERE asset_name = ? AND asset_type = ?");
    bind_text(count, 1, asset.asset_name);
    bind_text(count, 2, asset.asset_type);
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

qint64 count_asset_file_rows(SQLite::Database& db, const AssetKey& asset, const QString& file_path)
{
    SQLite::Statement count(db,
                            "SELECT COUNT(*) FROM assets WHERE asset_name = ? AND asset_type = ? AND file_path = ?");
    bind_text(count, 1, asset.asset_name);
    bind_text(count, 2, asset.asset_type);
    bind_text(count, 3, file_path);
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

qint64 star_asset_file(SQLite::Database& db, const AssetKey& asset, const QString& file_path)
{
    ImmediateTransaction transaction(db);
    // Clearing has to come before starring, because it covers all rows of the asset, the chosen
    // file's included.
    SQLite::Statement clear(db, "UPDATE assets SET starred = 0 WHERE asset_name = ? AND asset_type = ?");
    bind_text(clear, 1, asset.asset_name);
    bind_text(clear, 2, asset.asset_type);
    clear.exec();
    SQLite::Statement star(db,
                           "UPDATE assets SET starred = 1 WHERE asset_name = ? AND asset_type = ? AND file_path = ?");
    bind_text(star, 1, asset.asset_name);
    bind_text(star, 2, asset.asset_type);
    bind_text(star, 3, file_path);
    // SQLite counts the rows an UPDATE matches, so starring the file that already had the star
    // also returns more than 0 and commits.
    const qint64 starred = star.exec();
    if (starred > 0) {
        transaction.commit();
    }
    return starred; // without a commit the transaction rolls back, and the old star stays
}

qint64 delete_asset_file_rows(SQLite::Database& db, const AssetKey& asset, const QString& file_path)
{
    SQLite::Statement remove(db, "DELETE FROM assets WHERE asset_name = ? AND asset_type = ? AND file_path = ?");
    bind_text(remove, 1, asset.asset_name);
    bind_text(remove, 2, asset.asset_type);
    bind_text(remove, 3, file_path);
    return remove.exec();
}

qint64 delete_asset_rows(SQLite::Database& db, const AssetKey& asset)
{
    SQLite::Statement remove(db, "DELETE FROM assets WHERE asset_name = ? AND asset_type = ?");
    bind_text(remove, 1, asset.asset_name);
    bind_text(remove, 2, asset.asset_type);
    return remove.exec();
}

AssetCreation create_asset(const QString& project_path, const QString& asset_name, const QString& asset_type,
                           const std::optional<QString>& source_file)
{
    AssetCreation result;
    if (!validate_asset_name(asset_name)) {
        result.status = AssetCreation::Status::InvalidName;
        return result;
    }
    QString error;
    // The connection is obtained before the disk is touched, so a refusal here needs no undoing.
    // Status is still its default, Failed, on this return and the next.
    Connection db = open_for_writing(project_path, &error);
    if (!db) {
        result.error = error;
        return result;
    }
    const QString folder = asset_folder_path(project_path, asset_name, asset_type);
    if (folder.isEmpty()) {
        result.error = QStringLiteral("The asset type '%1' names no folder inside the media folder").arg(asset_type);
        return result;
    }
    // Set from here on for every outcome, so it may name a folder that belongs to something else
    // or, after a failure, one that has been removed again.
    result.folder_path = folder;
    // exists() follows symbolic links and is false for a broken one; the second test makes such a
    // link count as occupying the place too.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
        result.status = AssetCreation::Status::AlreadyExists;
        return result;
    }
    // Tells the clean-up whether the folder came from this call; a failure before that point must
    // not remove anything.
    bool folder_made = false;
    try {
        // The number is read before the folder is made, so a failing query leaves nothing on disk.
        const QString id_key = asset_id_key(next_asset_number(*db));
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error(QStringLiteral("Could not create the folder '%1'").arg(folder).toStdString());
        }
        folder_made = true;
        const QString file_name = make_first_file(folder, asset_name, source_file);
        const QString relative =
            QStringLiteral("media/%1/%2/%3").arg(asset_folder_type(asset_type), asset_name, file_name);

        Asset asset;
        asset.id_key = id_key;
        asset.asset_name = asset_name;
        asset.asset_type = asset_type;
        asset.file_path = relative;
        asset.starred = 0;
        asset.created_date = asset_created_date();
        // The transaction begins only after the file copy, so a long copy does not hold it open.
        // An exception before commit rolls the insert back on unwinding.
        ImmediateTransaction transaction(*db);
        insert_asset(*db, asset);
        transaction.commit();

        result.status = AssetCreation::Status::Created;
        result.relative_path = relative;
        result.id_key = id_key;
        return result;
    } catch (const std::exception& e) {
        result.error = error_text(e);
    }
    if (folder_made) {
        remove_tree_no_follow(folder);
    }
    return result;
}

} // namespace core
