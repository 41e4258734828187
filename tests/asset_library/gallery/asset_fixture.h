#pragma once

// A project with assets for the Assets page tests: rows in the assets table and files in the asset
// folders, made by the tests.

#include "core/base/database.h"
#include "core/store/asset_store.h"
#include "tests/support/TempProject.h"
#include "tests/support/media_files.h"
#include "tests/support/project_fixture.h"

#include <QDir>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

class AssetProject
{
public:
    AssetProject() { testing_support::make_project(dir, 0); }

    // One row; its file is made when `with_file` (an image for image names, a few bytes otherwise).
    void add(const QString& name, const QString& type, const QString& file_name = QStringLiteral("placeholder.png"),
             int starred = 0, bool with_file = true)
    {
        auto db = core::open_database(dir.file("data/shots.db"));
        ASSERT_NE(db, nullptr);
        insert(*db, name, type, file_name, starred, with_file);
    }

    // `count` assets named "<prefix>NNN", each with one file, in one transaction.
    void add_many(int count, const QString& prefix = QStringLiteral("Asset"),
                  const QString& type = QStringLiteral("other"))
    {
        auto db = core::open_database(dir.file("data/shots.db"));
        ASSERT_NE(db, nullptr);
        SQLite::Transaction transaction(*db);
        for (int i = 1; i <= count; ++i) {
            insert(*db, QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')), type,
                   QStringLiteral("f.txt"), 0, true);
        }
        transaction.commit();
    }

    QString path() const { return dir.path(); }

    testing_support::TempProject dir;

private:
    void insert(SQLite::Database& db, const QString& name, const QString& type, const QString& file_name, int starred,
                bool with_file) const
    {
        const QString relative = QStringLiteral("media/%1/%2/%3").arg(core::asset_folder_type(type), name, file_name);
        if (with_file) {
            if (file_name.endsWith(QLatin1String(".png"))) {
                testing_support::write_png(dir.file(relative));
            } else {
                dir.write(relative, "data");
            }
        }
        core::Asset asset;
        asset.id_key = core::asset_id_key(core::next_asset_number(db));
        asset.asset_name = name;
        asset.asset_type = type;
        asset.file_path = relative;
        asset.starred = starred;
        asset.created_date = core::asset_created_date();
        core::insert_asset(db, asset);
    }
};
