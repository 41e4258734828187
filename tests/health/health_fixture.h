#pragma once

#include "health/analysis/diagnostic_logger.h"
#include "health/analysis/routing_record.h"

#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QString>
#include <QStringList>

#include <vector>

// Projects and captures for the health analysis and the Routing page.
namespace health_testing
{

// A real project of the one project builder (layout, database, `shots` shots named "Shot 1", ...
// with their placeholder takes unless `with_takes` is false), with helpers to run SQL on its
// database and to add files. The project log lines of the process go to its log from then on.
class Project
{
public:
    explicit Project(int shots = 0, bool with_takes = true);
    Q_DISABLE_COPY_MOVE(Project)

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.file(relative); }
    QString db() const;
    const std::vector<qint64>& ids() const { return m_ids; }

    // Runs SQL on the database; fails the test when it fails.
    void sql(const QString& statement) const;
    void add_asset(const QString& id_key, const QString& name, const QString& type, const QString& file_path) const;
    // A file of `bytes` bytes (its folders made), or a folder.
    void write(const QString& relative, int bytes = 0) const;
    void mkdir(const QString& relative) const;
    void remove(const QString& relative) const;
    bool exists(const QString& relative) const { return m_dir.exists(relative); }

    // The project log's lines.
    QStringList log_lines() const;

private:
    testing_support::TempProject m_dir;
    std::vector<qint64> m_ids;
};

// Reads the diagnostic logger's lines while it lives (nothing reaches standard error meanwhile).
class DiagnosticCapture final
{
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    Q_DISABLE_COPY_MOVE(DiagnosticCapture)

    QStringList lines() const;

private:
    health::DiagnosticSink m_previous;
    std::shared_ptr<QStringList> m_lines;
};

// The record under `key`, and an entry of a category's connections (or of a list) found by the
// value of one of its fields; fail the test when absent.
health::Record record_of(const health::Value& value, const QString& key);
health::Record entry_where(const health::Value& list, const QString& field, const health::Value& wanted);
// The texts of one field over a list of records.
QStringList field_texts(const health::Value& list, const QString& field);

} // namespace health_testing
