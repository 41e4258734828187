/*
 * Builds temporary projects for the health tests and gives them ways to change the database and
 * files, read the log, capture diagnostics and pick entries out of analysis results. Helpers that
 * hit a problem mostly record a test failure and return normally, so a test goes on and can show
 * further mismatches. Database helpers open a connection of their own for each call and close it
 * on return, so no connection stays open while the code under test runs.
 */
#include "tests/health/health_fixture.h"

#include "core/base/database.h"
#include "core/logging/logging_manager.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace health_testing
{

Project::Project(int shots, bool with_takes)
{
    testing_support::ProjectFixtureOptions options;
    options.with_takes = with_takes;
    options.with_mapping = false;
    m_ids = testing_support::make_project(m_dir, shots, options);
    // The process's one project logger writes to the newest project a handle was made for.
    const core::ProjectLogger repoint(path());
}

QString Project::db() const
{
    return core::project_db_path(path());
}

void Project::sql(const QString& statement) const
{
    try {
        // Opened without the create flag, so a missing database is a failure here and not silently
        // replaced by an empty one.
        SQLite::Database database(db().toStdString(), SQLite::OPEN_READWRITE);
        database.exec(statement.toStdString());
    } catch (const std::exception& e) {
        ADD_FAILURE() << statement.toStdString() << ": " << e.what();
    }
}

void Project::add_asset(const QString& id_key, const QString& name, const QString& type, const QString& file_path) const
{
    try {
        SQLite::Database database(db().toStdString(), SQLite::OPEN_READWRITE);
        // Bound parameters let names and paths contain quotes, which the literals passed to sql
        // could not hold unescaped.
        SQLite::Statement insert(database, "INSERT INTO assets (id_key, asset_name, asset_type, file_path) "
                                           "VALUES (?, ?, ?, ?)");
        insert.bind(1, id_key.toStdString());
        insert.bind(2, name.toStdString());
        insert.bind(3, type.toStdString());
        insert.bind(4, file_path.toStdString());
        insert.exec();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "asset " << name.toStdString() << ": " << e.what();
    }
}

void Project::write(const QString& relative, int bytes) const
{
    // The default of zero bytes gives an empty file, which is enough where only its existence
    // matters.
    m_dir.write(relative, QByteArray(bytes, 'x'));
}

void Project::mkdir(const QString& relative) const
{
    m_dir.mkdir(relative);
}

void Project::remove(const QString& relative) const
{
    const QString target = file(relative);
    // A target that does not exist takes the second branch, where the failed removal goes
    // unreported.
    if (QFileInfo(target).isDir()) {
        QDir(target).removeRecursively();
    } else {
        QFile::remove(target);
    }
}

QStringList Project::log_lines() const
{
    QFile log(file(QStringLiteral("logs/project_log.log")));
    // A log that cannot be opened, for example because nothing was written yet, reads as no lines
    // and not as a failure.
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

DiagnosticCapture::DiagnosticCapture() : m_lines(std::make_shared<QStringList>())
{
    // The sink shares ownership of the list, so the list stays valid for as long as the sink is
    // kept anywhere.
    m_previous = health::set_diagnostic_sink([lines = m_lines](const QString& line) { lines->append(line); });
}

DiagnosticCapture::~DiagnosticCapture()
{
    // Puts back the sink found at construction, so captures that overlap must end in the reverse
    // order of their start.
    health::set_diagnostic_sink(std::move(m_previous));
}

QStringList DiagnosticCapture::lines() const
{
    // The sink runs under the logger's own lock; a copy taken after the writers stopped is whole.
    return *m_lines;
}

health::Record record_of(const health::Value& value, const QString& key)
{
    // The order of the checks matters: at throws for an absent key, so contains has to come before
    // it.
    if (!value.is_record() || !value.as_record().contains(key) || !value.as_record().at(key).is_record()) {
        ADD_FAILURE() << "no record under " << key.toStdString();
        return {};
    }
    return value.as_record().at(key).as_record();
}

health::Record entry_where(const health::Value& list, const QString& field, const health::Value& wanted)
{
    if (list.is_list()) {
        for (const health::Value& item : list.as_list()) {
            // The first match wins, and items that are not records are passed over.
            if (item.is_record() && item.as_record().get(field) == wanted) {
                return item.as_record();
            }
        }
    }
    ADD_FAILURE() << "no entry with " << field.toStdString() << " = " << health::printed_form(wanted).toStdString();
    return {};
}

QStringList field_texts(const health::Value& list, const QString& field)
{
    QStringList texts;
    if (list.is_list()) {
        for (const health::Value& item : list.as_list()) {
            // Items are taken as records without a check, so only lists of records belong here.
            // Each gives one text in list order, and two missing shots give "missing", "missing".
            texts.append(health::printed_form(item.as_record().get(field)));
        }
    }
    return texts;
}

} // namespace health_testing
