/*
 * Opens SQLite connections and carries text between Qt and the database library. Each reader
 * variant ends in open_database, which reports failure as a null connection and an optional text;
 * open_reader and open_project_reader turn that into an exception instead.
 */
#include "core/base/database.h"

#include "core/base/error_text.h"
#include "core/base/utf8_text.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

namespace core
{

void CloseConnection::operator()(SQLite::Database* db) const noexcept
{
    delete db;
}

Connection open_database(const QString& path, DbOpen mode, QString* error)
{
    int flags = SQLite::OPEN_READWRITE;
    if (mode == DbOpen::ReadOnly) {
        flags = SQLite::OPEN_READONLY;
    } else if (mode == DbOpen::CreateIfMissing) {
        flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    }
    // In the modes that do not create, a missing path or a folder is refused before the library is
    // called, with a text that names the path.
    if (mode != DbOpen::CreateIfMissing && !QFileInfo(path).isFile()) {
        if (error) {
            *error = QStringLiteral("unable to open database file: %1").arg(QDir::toNativeSeparators(path));
        }
        return nullptr;
    }
    try {
        return Connection(new SQLite::Database(path.toStdString(), flags, DB_BUSY_TIMEOUT.ms()));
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
    return text_from_utf8(QByteArrayView(column.getText(), column.getBytes()));
}

void bind_text(SQLite::Statement& statement, int index, const QString& value)
{
    // A null QString is bound as empty text, not as NULL. The library copies the string, so the
    // temporary may end with this line.
    statement.bind(index, value.toStdString());
}

Connection try_open_reader(const QString& db_path, QString* error)
{
    return open_database(db_path, DbOpen::ReadOnly, error);
}

Connection open_reader(const QString& db_path)
{
    QString error;
    Connection db = try_open_reader(db_path, &error);
    if (!db) {
        // Thrown as the library's own type, so is_database_error recognises a failed open too.
        throw SQLite::Exception(error.toStdString());
    }
    return db;
}

Connection open_project_reader(const QString& project_path)
{
    return open_reader(project_db_path(project_path));
}

bool is_database_error(const std::exception& e)
{
    // The cast looks at the object's real type, so it works on an exception caught as
    // std::exception.
    return dynamic_cast<const SQLite::Exception*>(&e) != nullptr;
}

void set_busy_timeout(SQLite::Database& db, int milliseconds)
{
    db.setBusyTimeout(milliseconds);
}

QString last_error_message(SQLite::Database& db)
{
    return QString::fromUtf8(db.getErrorMsg());
}

} // namespace core
