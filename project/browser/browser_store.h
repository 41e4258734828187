#pragma once

#include <QMap>
#include <QString>

// The project browser's reads of a project database, on a read-only connection; run on the
// browser's validation worker.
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

} // namespace project
