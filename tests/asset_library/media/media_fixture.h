#pragma once

// A project with assets for the media dialog tests: the gallery's asset project, with readers of
// the assets table by name and type.

#include "tests/asset_library/gallery/asset_fixture.h"
#include "tests/support/project_fixture.h"

#include <QFile>
#include <QString>
#include <QStringList>

class MediaProject : public AssetProject
{
public:
    QString db() const { return dir.file("data/shots.db"); }
    QString file(const QString& relative) const { return dir.file(relative); }

    // "<file_path>=<starred>" of every row of the asset, in stored order.
    QStringList rows_of(const QString& name, const QString& type) const
    {
        QStringList out;
        const QString sql = QStringLiteral("SELECT file_path, starred FROM assets WHERE asset_name = '%1' AND "
                                           "asset_type = '%2' ORDER BY rowid")
                                .arg(name, type);
        for (const QStringList& row : testing_support::rows(db(), sql.toUtf8().constData())) {
            out << row.value(0) + "=" + row.value(1);
        }
        return out;
    }

    // The file names directly in a folder of the project, sorted.
    QStringList names_in(const QString& relative) const
    {
        return QDir(dir.file(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};
