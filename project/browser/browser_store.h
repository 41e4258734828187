#pragma once

#include <QMap>
#include <QString>

// Reads of a project database on a read-only connection (never creating one): the project
// browser's, run on its validation worker, and the row counts of the project information.
namespace project
{

struct ProjectFacts
{
    // Every meta row; a NULL value is a null QString.
    QMap<QString, QString> meta;
    qint64 shot_count = 0;
    qint64 media_count = 0; // rows of takes, placeholders included
};

// The meta rows and the row counts of shots and takes of <project>/data/shots.db, with one
// read-only connection. Throws std::runtime_error with SQLite's message ("no such table: meta").
ProjectFacts read_project_facts(const QString& project_path);

// The numbers of rows of shots and of takes of <project>/data/shots.db, counted in that order on
// one read-only connection. Throws std::runtime_error with SQLite's message or the open failure.
struct RowCounts
{
    qint64 shots = 0;
    qint64 takes = 0;
};
RowCounts read_row_counts(const QString& project_path);

} // namespace project
