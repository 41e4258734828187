/*
 * Opens SQLite connections and carries text between QString and SQLite. open_database() reports
 * failure through nullptr and an optional message; the readers build on it and throw that message
 * instead.
 */
#include "core/base/database.h"

#include "core/base/error_text.h"
#include "core/base/utf8_text.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace core
{

std::unique_ptr<SQLite::Database> open_database(const QString& path, DbOpen mode, QString* error)
{
    int flags = SQLite::OPEN_READWRITE;
    if (mode == DbOpen::ReadOnly) {
        flags = SQLite::OPEN_READONLY;
    } else if (mode == DbOpen::CreateIfMissing) {
        flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    }
    // Checked first so that the message names the path; a directory is refused here too.
    // CreateIfMissing skips this, as its file may not exist yet.
    if (mode != DbOpen::CreateIfMissing && !QFileInfo(path).isFile()) {
        if (error) {
            *error = QStringLiteral("unable to open database file: %1").arg(QDir::toNativeSeparators(path));
        }
        return nullptr;
    }
    try {
        auto db = std::make_unique<SQLite::Database>(path.toStdString(), flags, DB_BUSY_TIMEOUT.ms());
        return db;
    } catch (const std::exception& e) {
        if (error) {
            *error = error_text(e);
        }
        return nullptr;
    }
}

QString project_db_path(const QString& project_path)
{
    return QDir(project_path).filePath(QStringLiteral("data/shots.db"));
}

QString column_text(const SQLite::Column& column)
{
    if (column.isNull()) {
        return QString();
    }
    // The length comes from the column, so a NUL character inside the text does not end it early.
    return text_from_utf8(QByteArrayView(column.getText(), column.getBytes()));
}

void bind_text(SQLite::Statement& statement, int index, const QString& value)
{
    // Parameter indexes start at 1 in SQLite. bind() copies the string, so the temporary may go
    // right after the call.
    statement.bind(index, value.toStdString());
}

std::unique_ptr<SQLite::Database> open_reader(const QString& db_path)
{
    QString error;
    auto db = open_database(db_path, DbOpen::ReadOnly, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

std::unique_ptr<SQLite::Database> open_project_reader(const QString& project_path)
{
    return open_reader(project_db_path(project_path));
}

} // namespace core
