#include "storyboard/images/store_access.h"

#include "core/base/database.h"
#include "core/store/write_access.h"

#include <stdexcept>

namespace storyboard::images_detail
{

std::unique_ptr<SQLite::Database> open_reader(const QString& project_path)
{
    QString error;
    auto db = core::open_database(core::project_db_path(project_path), core::DbOpen::ReadOnly, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

std::unique_ptr<SQLite::Database> open_writer(const QString& project_path)
{
    QString error;
    auto db = core::open_for_writing(project_path, &error);
    if (!db) {
        throw std::runtime_error(error.toStdString());
    }
    return db;
}

QString nullable_text(const SQLite::Column& column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

} // namespace storyboard::images_detail
