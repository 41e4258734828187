// The take and asset rows name their files by paths below the project folder. Each such path is
// archived under that path, whatever links lead there and however many paths lead to one folder:
// unpacked into a fresh folder, the project finds every file its rows name, with its bytes, and
// passes the validation.

#include "project/exports/project_archive.h"
#include "tests/project/exports/zip_reader.h"
#include "tests/project/project_test_support.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"
#include "validation/run/ProjectValidator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <unistd.h>

using testing_support::TempProject;
using testing_support::TestProject;

namespace
{

constexpr int SHOTS = 8;

// A symbolic link at `at` that holds `to` as it is written, relative or absolute.
void link(const QString& to, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

void move(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
    ASSERT_TRUE(QDir().rename(from, to)) << from.toStdString() << " -> " << to.toStdString();
}

void remove_folder(const QString& folder)
{
    ASSERT_TRUE(QDir(folder).removeRecursively()) << folder.toStdString();
}

void add_asset(TestProject& project, const QString& id, const QString& name, const QString& type, const QString& path)
{
    project.exec(QStringLiteral("INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred) "
                                "VALUES ('%1', '%2', '%3', '%4', 0)")
                     .arg(id, name, type, path));
    project.write(path, "the file " + path.toUtf8());
}

// The paths every take and asset row names.
QStringList row_paths(const TestProject& project)
{
    return project.column(QStringLiteral("SELECT file_path FROM takes")) +
           project.column(QStringLiteral("SELECT file_path FROM assets"));
}

// A project of eight shots with their three takes each, two more takes in media/3/takes and two in
// media/4/takes, and two assets: 30 rows, each file holding its own path.
void fill(TestProject& project)
{
    for (const qint64 shot : {3, 4}) {
        for (const char* name : {"takes/take_01.png", "takes/take_02.png"}) {
            project.add_take(shot, QStringLiteral("base_image"), QString::fromLatin1(name));
        }
    }
    add_asset(project, QStringLiteral("asset_0001"), QStringLiteral("Hero"), QStringLiteral("character"),
              QStringLiteral("media/characters/Hero/Hero.png"));
    add_asset(project, QStringLiteral("asset_0002"), QStringLiteral("Street"), QStringLiteral("location"),
              QStringLiteral("media/locations/Street/Street.png"));
    for (const QString& path : row_paths(project)) {
        project.write(path, "the file " + path.toUtf8());
    }
}

struct Layout
{
    const char* name;
    // Makes the layout from the filled project; `outside` is a folder beside the project.
    std::function<void(TestProject& project, const QString& outside)> make;
    QStringList not_archived = {}; // rows whose files stay out (through a loop)
    // The warnings of the listing, "%p" standing for the project folder as given and "%c" for
    // its real path.
    QStringList left_out = {};
};

// Links that stay inside the project: into media, into another folder of it, back to it.
std::vector<Layout> links_inside_the_project()
{
    return {
        {"media/3 -> 4, a link inside media",
         [](TestProject& p, const QString&) {
             remove_folder(p.file("media/3"));
             link("4", p.file("media/3"));
         }},
        {"media/3/takes -> ../../media/4/takes",
         [](TestProject& p, const QString&) {
             remove_folder(p.file("media/3/takes"));
             link("../../media/4/takes", p.file("media/3/takes"));
         }},
        {"media/3 -> ../old_backups/shot3, a folder the backup rule leaves out",
         [](TestProject& p, const QString&) {
             move(p.file("media/3"), p.file("old_backups/shot3"));
             link("../old_backups/shot3", p.file("media/3"));
         }},
        {"a link that loops back to media and one to the project itself",
         [](TestProject& p, const QString&) {
             p.write("media/base_01.png", "reached through the loop");
             p.write("base_01.png", "reached through the link to the project");
             remove_folder(p.file("media/3"));
             link(".", p.file("media/3"));
             remove_folder(p.file("media/4"));
             link("..", p.file("media/4"));
         },
         {"media/3/base_01.png", "media/4/base_01.png"},
         {"Warning: Could not archive folder %p/media/3: the link leads back to %c/media",
          "Warning: Could not archive folder %p/media/4: the link leads back to %c"}},
    };
}

// Links to folders outside the project, and from there on.
std::vector<Layout> links_to_folders_outside()
{
    return {
        {"media/3 and media/7, both links to one folder outside the project",
         [](TestProject& p, const QString& out) {
             move(p.file("media/3"), out + "/shot");
             remove_folder(p.file("media/7"));
             link(out + "/shot", p.file("media/3"));
             link(out + "/shot", p.file("media/7"));
         }},
        {"links at several depths: media on another disk, a shot and a takes folder inside it",
         [](TestProject& p, const QString& out) {
             move(p.file("media"), out + "/media");
             link(out + "/media", p.file("media"));
             remove_folder(out + "/media/5");
             link("6", out + "/media/5");
             move(out + "/media/4/takes", out + "/takes4");
             link(out + "/takes4", out + "/media/4/takes");
         }},
        {"a row's path through two links",
         [](TestProject& p, const QString& out) {
             move(p.file("media/3"), out + "/a");
             link(out + "/a", p.file("media/3"));
             move(out + "/a/takes", out + "/b");
             link(out + "/b", out + "/a/takes");
         }},
        {"a chain of links: media/3 -> l1 -> l2 -> the shot's folder",
         [](TestProject& p, const QString& out) {
             move(p.file("media/3"), out + "/shot3");
             link(out + "/shot3", out + "/l2");
             link(out + "/l2", out + "/l1");
             link(out + "/l1", p.file("media/3"));
         }},
        {"a link inside the outside folder back into media",
         [](TestProject& p, const QString& out) {
             move(p.file("media/3"), out + "/shot3");
             link(out + "/shot3", p.file("media/3"));
             remove_folder(out + "/shot3/takes");
             link(p.file("media/4/takes"), out + "/shot3/takes");
         }},
    };
}

// Links to files, the assets' folders, and many rows' paths to one folder.
std::vector<Layout> links_to_files_assets_and_one_folder()
{
    return {
        {"links to files, inside media and outside the project",
         [](TestProject& p, const QString& out) {
             ASSERT_TRUE(QFile::remove(p.file("media/3/base_01.png")));
             link("../4/base_01.png", p.file("media/3/base_01.png"));
             move(p.file("media/5/video_01.mp4"), out + "/video.mp4");
             link(out + "/video.mp4", p.file("media/5/video_01.mp4"));
         }},
        {"assets' folders: one outside the project, one a link to another asset's folder",
         [](TestProject& p, const QString& out) {
             move(p.file("media/characters/Hero"), out + "/hero");
             link(out + "/hero", p.file("media/characters/Hero"));
             link("Hero", p.file("media/characters/Hero_B"));
             p.exec("INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred) VALUES "
                    "('asset_0003', 'Hero_B', 'character', 'media/characters/Hero_B/Hero.png', 0)");
             move(p.file("media/locations/Street"), out + "/street");
             link(out + "/street", p.file("media/locations/Street"));
         }},
        {"every shot folder a link to one folder outside the project",
         [](TestProject& p, const QString& out) {
             move(p.file("media/3"), out + "/shot");
             for (int shot = 1; shot <= SHOTS; ++shot) {
                 const QString folder = p.file(QStringLiteral("media/%1").arg(shot));
                 if (shot != 3) {
                     remove_folder(folder);
                 }
                 link(out + "/shot", folder);
             }
         }},
    };
}

// Unpacks the archive `zip` of `project` into a fresh folder and checks what a user of the
// unpacked project meets: each row's file with the bytes its path reads in the project (but those
// of `layout.not_archived`), no name twice, and a project that passes the validation.
void expect_restored(const TestProject& project, const Layout& layout, const QString& zip)
{
    const QStringList names = project_test::zip_names(zip);
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), size_t(names.size())) << "a name twice";
    TempProject fresh;
    ASSERT_TRUE(project_test::unpack_zip(zip, fresh.path()));
    const QString restored = fresh.file(QFileInfo(project.path()).fileName());
    int checked = 0;
    for (const QString& row : row_paths(project)) {
        SCOPED_TRACE(row.toStdString());
        if (!QFileInfo(project.file(row)).isFile()) {
            continue; // the layout leaves nothing there
        }
        QFile file(restored + QLatin1Char('/') + row);
        EXPECT_EQ(file.exists(), !layout.not_archived.contains(row));
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(file.readAll(), project.read(row));
            ++checked;
        }
    }
    EXPECT_GE(checked, 20);
    validation::ProjectValidator validator(restored);
    EXPECT_TRUE(validator.validate_project()) << validator.validation_errors().join('\n').toStdString();
}

} // namespace

// After each layout the archive holds, under each row's own path, the bytes that path reads in the
// project; names nothing as left out but the loops; holds no name twice; and unpacks into a
// project that passes the validation.
TEST(ArchiveRowPaths, EveryPathThatARowNamesIsArchivedUnderThatPathWhateverLinksLeadThere)
{
    project_test::WorkFolder work; // the validation's log and report
    std::vector<Layout> layouts = links_inside_the_project();
    for (auto more : {links_to_folders_outside, links_to_files_assets_and_one_folder}) {
        for (Layout& layout : more()) {
            layouts.push_back(std::move(layout));
        }
    }
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TestProject project(SHOTS);
        ASSERT_EQ(project.ids(), (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
        fill(project);
        TempProject outside;
        layout.make(project, QFileInfo(outside.path()).canonicalFilePath());
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        TempProject out;
        const QString target = out.file(QStringLiteral("film.zip"));
        QStringList left_out;
        const auto entries = project::exports::archive_file_list(project.path(), target, {}, &left_out);
        QStringList expected_left_out;
        for (QString line : layout.left_out) {
            expected_left_out
                << line.replace("%p", project.path()).replace("%c", QFileInfo(project.path()).canonicalFilePath());
        }
        EXPECT_EQ(left_out, expected_left_out);
        const auto outcome = project::exports::write_archive(target, entries);
        ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
        EXPECT_EQ(outcome.warnings, QStringList());
        expect_restored(project, layout, target);
    }
}
