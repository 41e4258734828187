/*
 * Checks the file operations on the media of one asset: naming, starring, adding, replacing,
 * deleting one file and deleting the whole asset. Each operation takes the project path and a key
 * of name and type, and has to keep two things in step, the files in the asset folder and the rows
 * of the assets table. The tests therefore look at both afterwards, and at the files next door
 * that must not change. Failures come back as a false result or an error text, and a project
 * locked by another instance or an unusable database is among the causes tried for most
 * operations.
 */
#include "asset_library/media/asset_media_files.h"

#include "core/base/console.h"
#include "tests/asset_library/media/media_fixture.h"
#include "tests/support/file_times.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace asset_library;

namespace
{

// The type is part of the identity: this key belongs to media/characters/Hero, and an asset of
// type other with the same name has its own folder and rows.
const core::AssetKey HERO{"Hero", "character"};
const core::AssetKey HERO_PROP{"Hero", "other"}; // same name, another type: never touched

QString hero_file(const MediaProject& p, const QString& name)
{
    // A plain join without any check, so the tests can also pass names in subfolders or names that
    // lead out of the folder with "..".
    return p.file("media/characters/Hero/" + name);
}

} // namespace

// ---- names and kinds ----

TEST(AssetMediaNames, ExtensionsStemsAndKindsFollowTheLastDot)
{
    struct Case
    {
        const char* name;
        const char* extension;
        const char* stem;
    };
    for (const Case& c : {Case{"hero.png", ".png", "hero"}, Case{"a.b.GLB", ".GLB", "a.b"},
                          Case{".hidden", "", ".hidden"}, Case{"notes.", "", "notes."}, Case{"notes", "", "notes"}}) {
        SCOPED_TRACE(c.name);
        // The letter case of the extension is kept. A dot at the start or at the end makes no
        // extension, and the stem is then the whole name, dot included.
        EXPECT_EQ(file_extension(c.name), c.extension);
        EXPECT_EQ(file_stem(c.name), c.stem);
    }
    struct KindCase
    {
        const char* path;
        MediaKind kind;
    };
    for (const KindCase& c : {KindCase{"/a/HERO.PNG", MediaKind::Image}, KindCase{"x.jpeg", MediaKind::Image},
                              KindCase{"walk.mp4", MediaKind::Video}, KindCase{"walk.mov", MediaKind::Other},
                              KindCase{"Model.GLB", MediaKind::Model}, KindCase{"body.obj", MediaKind::Other},
                              KindCase{"hero.webp", MediaKind::Other}, KindCase{"theme.flac", MediaKind::Audio}}) {
        SCOPED_TRACE(c.path);
        // Unlike file_extension, the kind ignores letter case. Other also covers some image, video
        // and model formats, such as webp, mov and obj.
        EXPECT_EQ(media_kind(c.path), c.kind);
    }
}

TEST(AssetMediaNames, APathIsRelativeToTheProjectAlsoThroughALinkedProjectFolder)
{
    MediaProject p;
    EXPECT_EQ(project_relative_path(p.path(), hero_file(p, "hero.png")), "media/characters/Hero/hero.png");
    // There is no relative path for a file elsewhere, for a path that is relative already, or for
    // the project folder itself.
    EXPECT_EQ(project_relative_path(p.path(), "/elsewhere/hero.png"), std::nullopt);
    EXPECT_EQ(project_relative_path(p.path(), "media/characters/Hero/hero.png"), std::nullopt);
    EXPECT_EQ(project_relative_path(p.path(), p.path()), std::nullopt);

    testing_support::TempProject outside;
    const QString link = outside.file("project_link");
    ASSERT_TRUE(QFile::link(p.path(), link));
    // The link may stand on either side, in the project path or in the file path. A comparison of
    // the bare texts would find no common beginning in either case.
    EXPECT_EQ(project_relative_path(link, hero_file(p, "hero.png")), "media/characters/Hero/hero.png");
    EXPECT_EQ(project_relative_path(p.path(), link + "/media/other/Crate/a.png"), "media/other/Crate/a.png");
}

// ---- starring ----

TEST(AssetMediaStarring, AStarMovesWithinTheAssetOfThatTypeOnly)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png", 1);
    p.add("Hero", "character", "walk.mp4");
    p.add("Hero", "other", "walk.mp4", 1);

    EXPECT_TRUE(is_media_starred(p.path(), HERO, hero_file(p, "hero.png")));
    EXPECT_FALSE(is_media_starred(p.path(), HERO, hero_file(p, "walk.mp4")));

    QString error;
    ASSERT_TRUE(star_media_file(p.path(), HERO, hero_file(p, "walk.mp4"), &error)) << error.toStdString();
    // Each string is the stored path, an equals sign and the starred value. Moving the star takes
    // two changes, clearing the old row and setting the new one.
    EXPECT_EQ(p.rows_of("Hero", "character"),
              QStringList({"media/characters/Hero/hero.png=0", "media/characters/Hero/walk.mp4=1"}));
    // This row has the same asset name and file name and differs only in type, so it shows that
    // the type limits the clearing as well as the setting.
    EXPECT_EQ(p.rows_of("Hero", "other"), QStringList({"media/other/Hero/walk.mp4=1"}));

    // The starred file starred again stays starred.
    ASSERT_TRUE(star_media_file(p.path(), HERO, hero_file(p, "walk.mp4")));
    EXPECT_TRUE(is_media_starred(p.path(), HERO, hero_file(p, "walk.mp4")));
}

TEST(AssetMediaStarring, AFileWithoutARowKeepsTheOldStarAndSaysWhy)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png", 1);
    p.dir.write("media/characters/Hero/stray.png", "x");
    p.dir.write("media/characters/Hero/HERO.png", "x"); // another letter case is another file

    for (const char* name : {"stray.png", "HERO.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_media_starred(p.path(), HERO, hero_file(p, name)));
        QString error;
        EXPECT_FALSE(star_media_file(p.path(), HERO, hero_file(p, name), &error));
        EXPECT_EQ(error, QStringLiteral("no row for ") + name);
        // The old star must survive a failed request. Clearing it before the new row is known to
        // exist would leave the asset with no star at all.
        EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/hero.png=1"}));
    }
}

TEST(AssetMediaStarring, AFileOutsideTheProjectIsMatchedByItsWholeName)
{
    MediaProject p;
    // Near misses for hero_01.png: the first ends with the same text, and the third would match if
    // the underscore were taken as a LIKE wildcard. Neither may count as the same file.
    p.add("Hero", "character", "superhero_01.png", 1);
    p.add("Hero", "character", "hero_01.png");
    p.add("Hero", "character", "heroX01.png");
    testing_support::TempProject outside;
    outside.write("hero_01.png", "x");

    // superhero_01.png is starred at this point, so a match on the end of the path would wrongly
    // answer true.
    EXPECT_FALSE(is_media_starred(p.path(), HERO, outside.file("hero_01.png")));
    ASSERT_TRUE(star_media_file(p.path(), HERO, outside.file("hero_01.png")));
    EXPECT_EQ(p.rows_of("Hero", "character"),
              QStringList({"media/characters/Hero/superhero_01.png=0", "media/characters/Hero/hero_01.png=1",
                           "media/characters/Hero/heroX01.png=0"}));
    EXPECT_TRUE(is_media_starred(p.path(), HERO, outside.file("hero_01.png")));
}

TEST(AssetMediaStarring, DuplicateRowsAreStarredTogetherAndOnlyTheIntegerOneCounts)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png");
    // A second row for the same path, added without writing the file again.
    p.add("Hero", "character", "hero.png", 0, false);
    p.add("Hero", "character", "text.png");
    // SQLite can keep text in this column; the value 'true' does not count as a star, only the
    // integer 1 does.
    testing_support::exec(p.db(), "UPDATE assets SET starred = 'true' WHERE file_path LIKE '%text.png'");
    EXPECT_FALSE(is_media_starred(p.path(), HERO, hero_file(p, "text.png")));

    ASSERT_TRUE(star_media_file(p.path(), HERO, hero_file(p, "hero.png")));
    // Both rows of the path get the star, and the text value in the other row is reset to 0 along
    // with the rest.
    EXPECT_EQ(p.rows_of("Hero", "character"),
              QStringList({"media/characters/Hero/hero.png=1", "media/characters/Hero/hero.png=1",
                           "media/characters/Hero/text.png=0"}));
}

TEST(AssetMediaStarring, ADatabaseThatCannotBeUsedOrAProjectHeldElsewhereChangesNothing)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png", 1);
    p.add("Hero", "character", "walk.mp4");
    testing_support::lock_by_other_instance(p.path());
    QString error;
    // The lock is checked before anything is written, so the old star stays in place and the
    // reason is passed out through error.
    EXPECT_FALSE(star_media_file(p.path(), HERO, hero_file(p, "walk.mp4"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(p.rows_of("Hero", "character"),
              QStringList({"media/characters/Hero/hero.png=1", "media/characters/Hero/walk.mp4=0"}));
    // Removing the lock file frees the project again; without this the next failures could come
    // from the lock and not from the database.
    QFile::remove(p.file(".zepra_lock"));

    testing_support::exec(p.db(), "DROP TABLE assets");
    // Cleared so that the text checked below cannot be left over from the refusal above.
    error.clear();
    EXPECT_FALSE(is_media_starred(p.path(), HERO, hero_file(p, "hero.png"), &error));
    EXPECT_TRUE(error.contains("assets")) << error.toStdString();
    QFile::remove(p.db());
    EXPECT_FALSE(star_media_file(p.path(), HERO, hero_file(p, "hero.png"), &error));
    // Opening a SQLite database for writing can create the file, so a star on a project without
    // one must fail before that happens.
    EXPECT_FALSE(QFile::exists(p.db())) << "no database is created by a star";
}

// ---- adding ----

TEST(AssetMediaAdding, TheNewNameTakesTheLowestFreeNumberAfterTheStem)
{
    struct Case
    {
        QStringList present;
        const char* chosen;
        const char* expected;
    };
    QStringList hundred;
    // Takes hero_01 to hero_99, so the next number needs a third digit.
    for (int i = 1; i <= 99; ++i) {
        hundred << QStringLiteral("hero_%1.png").arg(i, 2, 10, QLatin1Char('0'));
    }
    // Gaps are filled first: with 01 and 03 present the result is 02. A number without padding
    // counts too, so hero_1 and hero_2 lead to 03, while hero_final and hero.png hold no number.
    // The extension is compared without regard to letter case but the stem is not, so Hero_01.png
    // does not block hero_01.png.
    const std::vector<Case> cases = {
        {{"hero_01.png", "hero_03.png"}, "hero.png", "hero_02.png"},
        {{"hero_01.PNG"}, "hero.png", "hero_02.png"},
        {{}, "HERO.JPG", "HERO_01.jpg"},
        {{"hero_01.jpg"}, "hero.png", "hero_01.png"},
        {{"hero_1.png", "hero_2.png", "hero_final.png", "hero.png"}, "hero.png", "hero_03.png"},
        {{"hero_7.png"}, "hero.png", "hero_01.png"},
        {hundred, "hero.png", "hero_100.png"},
        {{"hero_01.png"}, "hero_01.png", "hero_01_01.png"},
        {{"Hero_01.png"}, "hero.png", "hero_01.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        testing_support::TempProject folder;
        for (const QString& name : c.present) {
            folder.write(name, "x");
        }
        // The caller passes the extension already in small letters, which is how HERO.JPG becomes
        // HERO_01.jpg with its stem unchanged.
        EXPECT_EQ(next_available_filename(folder.path(), c.chosen, file_extension(c.chosen).toLower()), c.expected);
    }
    // A folder that cannot be listed must not pass for an empty one, which would give number 01.
    EXPECT_THROW(next_available_filename("/no/such/folder", "hero.png", ".png"), std::runtime_error);
}

TEST(AssetMediaAdding, ACopyIsRecordedAsANewRowKeepingTheSourcesTimesNotItsPermissions)
{
    MediaProject p;
    p.add("Hero", "character", "hero_01.png", 1);
    p.add("Villain", "character", "villain.png");
    // Makes the highest key in the table belong to another asset. The new row must get asset_0013,
    // one above the highest, and not a number taken from the count of rows.
    testing_support::exec(p.db(), "UPDATE assets SET id_key = 'asset_0012' WHERE asset_name = 'Villain'");
    testing_support::TempProject source;
    source.write("hero.png", "new picture");
    // A time far in the past, which a fresh copy could not have by accident.
    testing_support::set_mtime(source.file("hero.png"), 1000000000);
    // The source is readable only; a copy that took over these permissions could not be changed or
    // replaced later.
    QFile::setPermissions(source.file("hero.png"), QFile::ReadOwner | QFile::ReadGroup);

    const MediaAddition added =
        add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("hero.png"));
    ASSERT_TRUE(added.ok()) << added.error.toStdString();
    EXPECT_EQ(added.destination, hero_file(p, "hero_02.png"));
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_02.png"), QByteArray("new picture"));
    EXPECT_EQ(testing_support::mtime_seconds(added.destination), 1000000000);
    EXPECT_TRUE(QFile::permissions(added.destination) & QFile::WriteOwner);
    // Adding copies and does not move, so the source must still be there with its content.
    EXPECT_EQ(source.read("hero.png"), QByteArray("new picture"));

    const std::vector<QStringList> rows = testing_support::rows(
        p.db(), "SELECT id_key, asset_name, asset_type, file_path, starred, created_date FROM assets "
                "WHERE file_path LIKE '%hero_02.png'");
    ASSERT_EQ(rows.size(), 1u);
    // The first five columns are exact; the sixth is the creation time and can be checked only for
    // its form.
    EXPECT_EQ(rows[0].mid(0, 5),
              QStringList({"asset_0013", "Hero", "character", "media/characters/Hero/hero_02.png", "0"}));
    // Date and time in UTC with a Z at the end; the fraction is optional but has six digits when
    // present.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?Z$)").match(rows[0][5]).hasMatch())
        << rows[0][5].toStdString();
    // The earlier file keeps its star, and the new row starts with 0.
    EXPECT_EQ(p.rows_of("Hero", "character").first(), "media/characters/Hero/hero_01.png=1");
}

TEST(AssetMediaAdding, AnExistingFileIsNeverReplacedAndAnExistingRowNotRepeated)
{
    MediaProject p;
    p.add("Hero", "character", "notes_01", 0);
    testing_support::TempProject source;
    source.write("notes", "second");
    // notes_01 has no extension, so the numbering does not see it: the name is taken, the next is used.
    const MediaAddition added = add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("notes"));
    ASSERT_TRUE(added.ok()) << added.error.toStdString();
    EXPECT_EQ(added.destination, hero_file(p, "notes_02"));
    // The first free number is tried against the disk as well, so the older file still holds its
    // own bytes.
    EXPECT_EQ(p.dir.read("media/characters/Hero/notes_01"), QByteArray("data"));
    EXPECT_EQ(p.dir.read("media/characters/Hero/notes_02"), QByteArray("second"));

    // A row that already names the path is kept alone.
    QFile::remove(hero_file(p, "notes_02"));
    testing_support::exec(p.db(), "DELETE FROM assets WHERE file_path = 'media/characters/Hero/notes_02'");
    // After the deletion above one row is left, so the statement needs no condition. It now names
    // a file that is not on disk.
    testing_support::exec(p.db(), "UPDATE assets SET file_path = 'media/characters/Hero/notes_02'");
    const MediaAddition again = add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("notes"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.destination, hero_file(p, "notes_02"));
    // The number 02 is free on disk and gets chosen again, but the row found for that path is used
    // and no second one is added.
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/notes_02=0"}));
}

TEST(AssetMediaAdding, FailuresLeaveNoHalfCopyAndAFailedRowIsTold)
{
    MediaProject p;
    p.add("Hero", "character", "hero_01.png");
    testing_support::TempProject source;
    source.write("hero.png", "x");
    // The listing is compared after each failure, so a leftover empty or partial file would show
    // up.
    const QStringList before = p.names_in("media/characters/Hero");

    // The source vanished: the claimed name goes again.
    MediaAddition added = add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("gone.png"));
    EXPECT_FALSE(added.ok());
    // entry_error is set only when the row fails after the copy; an empty one with a failed result
    // means that no file was added.
    EXPECT_TRUE(added.entry_error.isEmpty());
    EXPECT_EQ(p.names_in("media/characters/Hero"), before);

    // A folder that is not the asset's own is not written.
    p.dir.mkdir("data/x");
    // The folder lies within the project but does not belong to the key, and that is enough for a
    // refusal.
    added = add_media_file(p.path(), HERO, p.file("data/x"), source.file("hero.png"));
    EXPECT_FALSE(added.ok());
    EXPECT_TRUE(p.names_in("data/x").isEmpty());

    // Held by another instance: nothing is copied.
    testing_support::lock_by_other_instance(p.path());
    added = add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("hero.png"));
    EXPECT_FALSE(added.ok());
    EXPECT_EQ(p.names_in("media/characters/Hero"), before);
    QFile::remove(p.file(".zepra_lock"));

    // Without the assets table the copy stays, without a row, and the row's failure is told.
    testing_support::exec(p.db(), "DROP TABLE assets");
    added = add_media_file(p.path(), HERO, p.file("media/characters/Hero"), source.file("hero.png"));
    EXPECT_FALSE(added.ok());
    EXPECT_FALSE(added.entry_error.isEmpty());
    EXPECT_EQ(added.error, added.entry_error);
    // The result is not ok, yet the file is there. A caller has to look at entry_error to tell
    // this case from one where nothing was copied.
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/hero_02.png"));
}

// ---- replacing ----

TEST(AssetMediaReplacing, TheNewContentTakesTheOldNameWithTheNewFilesTimesAndPermissions)
{
    MediaProject p;
    p.add("Hero", "character", "hero_01.png", 1);
    testing_support::TempProject source;
    source.write("portrait.png", "portrait");
    testing_support::set_mtime(source.file("portrait.png"), 1100000000);

    QString error;
    ASSERT_TRUE(replace_media_file(p.path(), HERO, hero_file(p, "hero_01.png"), source.file("portrait.png"), &error))
        << error.toStdString();
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_01.png"), QByteArray("portrait"));
    EXPECT_EQ(testing_support::mtime_seconds(hero_file(p, "hero_01.png")), 1100000000);
    // The row is not touched: the path keeps the old file name, not portrait.png, and the star
    // stays with it.
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/hero_01.png=1"}));
    // The new content is copied, so the chosen file stays where it was.
    EXPECT_TRUE(source.exists("portrait.png"));
}

TEST(AssetMediaReplacing, TheFileItselfAFileOutsideTheFolderOrAHeldProjectAreRefused)
{
    MediaProject p;
    p.add("Hero", "character", "hero_01.png");
    p.add("Villain", "character", "villain.png");
    testing_support::TempProject outside;
    outside.write("target.png", "outside");
    outside.write("new.png", "new");
    // The link has a place in the asset folder but its target does not. Writing through it would
    // change a file outside the project.
    ASSERT_TRUE(QFile::link(outside.file("target.png"), hero_file(p, "link.png")));
    // Kept as bytes, so that the checks at the end show that neither the refusals nor the lock
    // altered the file.
    const QByteArray hero = p.dir.read("media/characters/Hero/hero_01.png");

    struct Case
    {
        const char* what;
        QString old_file;
        QString new_file;
    };
    for (const Case& c :
         {Case{"itself", hero_file(p, "hero_01.png"), hero_file(p, "hero_01.png")},
          Case{"another asset's file", p.file("media/characters/Villain/villain.png"), outside.file("new.png")},
          Case{"a link out of the folder", hero_file(p, "link.png"), outside.file("new.png")}}) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(replace_media_file(p.path(), HERO, c.old_file, c.new_file, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_01.png"), hero);
    EXPECT_EQ(outside.read("target.png"), QByteArray("outside"));

    testing_support::lock_by_other_instance(p.path());
    EXPECT_FALSE(replace_media_file(p.path(), HERO, hero_file(p, "hero_01.png"), outside.file("new.png")));
    EXPECT_EQ(p.dir.read("media/characters/Hero/hero_01.png"), hero);
}

// ---- deleting one file ----

TEST(AssetMediaDeleting, AFileGoesWithItsThumbnailAndItsRowsOfThisAssetOnly)
{
    MediaProject p;
    p.add("Hero", "character", "Model.GLB");
    // A second row for the same file, so the deletion has to remove every row with this path and
    // not just one.
    p.add("Hero", "character", "Model.GLB", 0, false);
    p.add("Hero", "character", "hero.png");
    p.add("Hero", "other", "Model.GLB");
    p.dir.write("media/characters/Hero/thumbnails/Model_thumbnail.png", "t");
    core::ConsoleCapture console;

    const MediaDeletion deleted = delete_media_file(p.path(), HERO, hero_file(p, "Model.GLB"));
    ASSERT_TRUE(deleted.ok()) << deleted.error.toStdString();
    // hero.png still has a row, so the asset goes on existing.
    EXPECT_FALSE(deleted.was_last);
    EXPECT_FALSE(p.dir.exists("media/characters/Hero/Model.GLB"));
    // The thumbnail is found through the stem: Model.GLB leads to thumbnails/Model_thumbnail.png.
    EXPECT_FALSE(p.dir.exists("media/characters/Hero/thumbnails/Model_thumbnail.png"));
    EXPECT_TRUE(console.contains("Deleted thumbnail: " + hero_file(p, "thumbnails/Model_thumbnail.png")));
    EXPECT_EQ(p.rows_of("Hero", "character"), QStringList({"media/characters/Hero/hero.png=0"}));
    EXPECT_EQ(p.rows_of("Hero", "other"), QStringList({"media/other/Hero/Model.GLB=0"}));

    // An OBJ has no thumbnail step; the last row makes the deletion the last one.
    p.dir.write("media/characters/Hero/model.obj", "o");
    // Has the name that the stem would give, so its survival shows that the step is skipped for
    // OBJ files and not that nothing was found.
    p.dir.write("media/characters/Hero/thumbnails/model_thumbnail.png", "t");
    const MediaDeletion last = delete_media_file(p.path(), HERO, hero_file(p, "model.obj"));
    ASSERT_TRUE(last.ok());
    EXPECT_TRUE(last.was_last);
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/thumbnails/model_thumbnail.png"));
}

TEST(AssetMediaDeleting, AMissingFileOrOneOutsideTheFolderIsAFailureThatTouchesNothing)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png");
    p.add("Hero", "character", "gone.png", 0, false);
    p.add("Villain", "character", "villain.png");

    MediaDeletion deleted = delete_media_file(p.path(), HERO, hero_file(p, "gone.png"));
    EXPECT_FALSE(deleted.ok());
    EXPECT_TRUE(deleted.error.contains("No such file")) << deleted.error.toStdString();
    // The row of the missing file stays too: the rows are removed only when the file itself could
    // be deleted.
    EXPECT_EQ(p.rows_of("Hero", "character").size(), 2);

    // The second path begins with the Hero folder as text and leaves it through "..", so the
    // position must be judged after resolving it. The third lies in the project but in no asset
    // folder.
    for (const QString& path : {p.file("media/characters/Villain/villain.png"), hero_file(p, "../Villain/villain.png"),
                                p.file("data/shots.db")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(delete_media_file(p.path(), HERO, path).ok());
    }
    EXPECT_TRUE(p.dir.exists("media/characters/Villain/villain.png"));
    EXPECT_TRUE(QFile::exists(p.db()));

    testing_support::lock_by_other_instance(p.path());
    EXPECT_FALSE(delete_media_file(p.path(), HERO, hero_file(p, "hero.png")).ok());
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/hero.png"));
}

TEST(AssetMediaDeleting, ALinkIsRemovedItselfAndItsTargetStays)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png");
    testing_support::TempProject outside;
    outside.write("precious.png", "keep me");
    // In contrast to replacing, deleting accepts such a link, because removing the entry does not
    // reach the target.
    ASSERT_TRUE(QFile::link(outside.file("precious.png"), hero_file(p, "link.png")));

    ASSERT_TRUE(delete_media_file(p.path(), HERO, hero_file(p, "link.png")).ok());
    // isSymLink looks at the entry itself, whereas exists() follows the link and would report on
    // the target.
    EXPECT_FALSE(QFileInfo(hero_file(p, "link.png")).isSymLink());
    EXPECT_EQ(outside.read("precious.png"), QByteArray("keep me"));
}

TEST(AssetMediaDeleting, TheAssetFolderGoesOnlyWhenItHoldsNothing)
{
    struct Case
    {
        const char* what;
        // The form of the text decides what is made below: a trailing slash creates a folder,
        // other text a small file.
        const char* left_behind; // "" for nothing; ending in "/" for a folder
        const char* line;
    };
    for (const Case& c : {Case{"empty", "", "Deleted empty asset folder: "},
                          Case{"a stray file", "stray.txt", "Asset folder not empty, keeping: "},
                          Case{"an empty thumbnails folder", "thumbnails/", "Asset folder not empty, keeping: "},
                          Case{"a hidden file", ".hidden", "Asset folder not empty, keeping: "}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own project, so nothing left behind by one keeps the folder of the
        // next.
        MediaProject p;
        p.dir.mkdir("media/characters/Hero");
        const QString left = c.left_behind;
        if (left.endsWith('/')) {
            p.dir.mkdir("media/characters/Hero/" + left);
        } else if (!left.isEmpty()) {
            p.dir.write("media/characters/Hero/" + left, "x");
        }
        // Started after the setup, because the whole list of lines is compared and must hold just
        // the one of this call.
        core::ConsoleCapture console;
        delete_asset_folder_if_empty(p.path(), HERO);
        EXPECT_EQ(console.lines(), QStringList(QString::fromUtf8(c.line) + p.file("media/characters/Hero")));
        // Hidden files and empty subfolders count as content, so a folder is kept even when an
        // ordinary listing would look empty.
        EXPECT_EQ(p.dir.exists("media/characters/Hero"), !left.isEmpty());
        // The folder shared by all characters stays, although it has just lost its last entry in
        // the first case.
        EXPECT_TRUE(p.dir.exists("media/characters"));
    }
    MediaProject p;
    core::ConsoleCapture console;
    delete_asset_folder_if_empty(p.path(), HERO);
    EXPECT_EQ(console.lines(), QStringList("Asset folder does not exist: " + p.file("media/characters/Hero")));
}

// ---- deleting the whole asset ----

TEST(AssetMediaDeleting, AWholeAssetLosesItsFilesInItsFolderAndAllItsRows)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png");
    p.add("Hero", "character", "hero.glb");
    // A row whose file does not exist. It must not stop the deletion, and it is removed without a
    // line claiming that a file was deleted.
    p.add("Hero", "character", "missing.png", 0, false);
    p.add("Hero", "other", "hero.png");
    p.dir.write("media/characters/Hero/thumbnails/hero_thumbnail.png", "t");
    testing_support::TempProject outside;
    outside.write("elsewhere.png", "keep");
    // The row holds an absolute path outside the project, as the table can. Its file must stay
    // while the row goes.
    testing_support::exec(p.db(),
                          QStringLiteral("INSERT INTO assets (id_key, asset_name, asset_type, file_path, starred) "
                                         "VALUES ('asset_0100', 'Hero', 'character', '%1', 0), "
                                         "('asset_0101', 'Hero', 'character', '', 0)")
                              .arg(outside.file("elsewhere.png"))
                              .toUtf8()
                              .constData());
    core::ConsoleCapture console;

    QString error;
    // The call succeeds although one file could not be deleted; such single failures are printed
    // and the rest carries on.
    ASSERT_TRUE(delete_entire_asset_files(p.path(), HERO, &error)) << error.toStdString();
    EXPECT_TRUE(console.contains("Deleted file: " + hero_file(p, "hero.png")));
    EXPECT_TRUE(console.contains("Deleted file: " + hero_file(p, "hero.glb")));
    EXPECT_FALSE(console.contains("Deleted file: " + hero_file(p, "missing.png")));
    EXPECT_TRUE(console.contains("Deleted thumbnail: " + hero_file(p, "thumbnails/hero_thumbnail.png")));
    EXPECT_TRUE(console.contains("Error deleting file " + outside.file("elsewhere.png")));
    EXPECT_EQ(outside.read("elsewhere.png"), QByteArray("keep"));
    // All rows of the key are gone, including those whose file was missing or was refused.
    EXPECT_TRUE(p.rows_of("Hero", "character").isEmpty());
    EXPECT_EQ(p.rows_of("Hero", "other"), QStringList({"media/other/Hero/hero.png=0"}));
    // The emptied thumbnails folder keeps the asset folder.
    EXPECT_TRUE(console.contains("Asset folder not empty, keeping: " + p.file("media/characters/Hero")));
    EXPECT_TRUE(p.dir.exists("media/other/Hero/hero.png"));

    // rmdir removes a folder only when it is empty, so this also shows that the thumbnail really
    // went.
    QDir().rmdir(hero_file(p, "thumbnails"));
    // A second run has no rows left to work on. It still succeeds and gets to the check of the
    // folder, which is now empty and is removed.
    ASSERT_TRUE(delete_entire_asset_files(p.path(), HERO));
    EXPECT_FALSE(p.dir.exists("media/characters/Hero"));
}

TEST(AssetMediaDeleting, AWholeAssetIsNotTouchedWithoutTheDatabaseOrTheProject)
{
    MediaProject p;
    p.add("Hero", "character", "hero.png");
    testing_support::lock_by_other_instance(p.path());
    QString error;
    EXPECT_FALSE(delete_entire_asset_files(p.path(), HERO, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile::remove(p.file(".zepra_lock"));
    // Now the lock is gone and the table is missing. The rows name the files to delete, so a table
    // that cannot be read has to end the call before the first file goes.
    testing_support::exec(p.db(), "DROP TABLE assets");
    EXPECT_FALSE(delete_entire_asset_files(p.path(), HERO, &error));
    // Checked once at the end for both refusals, since the file could not have come back in
    // between.
    EXPECT_TRUE(p.dir.exists("media/characters/Hero/hero.png"));
}
