/*
 * Opens read-write connections to a project database. The public overloads funnel into the one
 * that takes both paths, which runs the own-write check first and opens the database only when
 * that passes. The throwing forms turn a null connection into an exception with the same text.
 */
#include "core/store/write_access.h"

#include "core/base/database.h"
#include "core/lock/own_write_check.h"
#include "core/store/store_writer.h"

#include <stdexcept>

namespace core
{

Connection open_for_writing(const QString& project_path, const QString& db_path, QString* error)
{
    if (!check_own_write(project_path, error)) {
        return nullptr;
    }
    return open_database(db_path, DbOpen::ReadWrite, error);
}

Connection open_for_writing(const QString& project_path, QString* error)
{
    return open_for_writing(project_path, project_db_path(project_path), error);
}

Connection open_for_writing_or_throw(const QString& project_path)
{
    return open_for_writing_or_throw(project_path, project_db_path(project_path));
}

Connection open_for_writing_or_throw(const QString& project_path, const QString& db_path)
{
    QString error;
    auto db = open_for_writing(project_path, db_path, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

namespace store_detail
{

// Makes no own-write check, unlike the functions above; a caller that needs one must run it first.
Connection open_writer(const QString& db_path)
{
    QString error;
    auto db = open_database(db_path, DbOpen::ReadWrite, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

} // namespace store_detail

} // namespace core
