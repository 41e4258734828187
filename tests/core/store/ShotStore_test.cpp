/*
 * Exercises the store's functions for shots, takes and placeholder files against real SQLite files
 * and real folders. A test typically builds a project, calls the store through one read-write
 * connection, and then compares the database rows or the files on disk with what is expected. Many
 * expectations are about what must not change: other shots' stars, files that already existed,
 * targets behind symbolic links, and members of the JSON mapping that the code does not know. The
 * tables of cases give each case a fresh project where the case alters the disk, so that one case
 * cannot affect the next.
 */
#include "core/base/database.h"
#include "core/base/integer_text.h"
#include "core/base/take_id.h"
#include "core/lock/project_lock_manager.h"
#include "core/store/ShotNameMapping.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/write_access.h"
#include "tests/support/TempProject.h"
#include "tests/support/file_times.h"
#include "tests/support/project_fixture.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

using testing_support::rows;
using testing_support::scalar;

namespace
{

QString db_of(const testing_support::TempProject& dir)
{
    return dir.file("data/shots.db");
}

// Opens the database directly, without the project lock check that `open_for_writing` makes,
// because most tests here are about the store functions alone.
core::Connection open_rw(const testing_support::TempProject& dir)
{
    auto db = core::open_database(db_of(dir), core::DbOpen::ReadWrite);
    EXPECT_NE(db, nullptr);
    return db;
}

// Returns the new ids in the order of the names. The shots also get order numbers 1, 2, 3 and so
// on, which the ordering tests build on, and all of them are in the section Intro.
std::vector<qint64> make_shots(const testing_support::TempProject& dir, const QStringList& names)
{
    QList<testing_support::FixtureShot> shots;
    for (const QString& name : names) {
        shots.append({name, QStringLiteral("Intro"), 0});
    }
    testing_support::ProjectFixtureOptions options;
    // Leaves the takes table empty, so tests that count takes start from zero.
    options.with_takes = false;
    return testing_support::make_project(dir, shots, options);
}

} // namespace

// The lookup tries the text as a name first and reads it as an id only when no shot bears that
// name. Two shots with one name give Ambiguous instead of an arbitrary pick.
TEST(ShotStore, ATypedNameNamesAShotOnlyWhenNoOtherShotBearsIt)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = make_shots(dir, {"Intro", "dup", "dup", "12", "Café"});
    auto db = open_rw(dir);
    using Status = core::ShotLookup::Status;
    // The match is exact and case-sensitive, so `intro` does not find Intro. For ` 2 ` the
    // expected shot is the second one, which relies on ids counting from 1 in a new project.
    const struct
    {
        const char* text;
        Status status;
        qint64 id; // when found
        // Tells whether the shot was found through its id. For the text 12 it must be false, since
        // a shot with that very name exists.
        bool by_id;
        QString error;
    } cases[] = {
        {"Intro", Status::Found, ids[0], false, ""},
        {"Café", Status::Found, ids[4], false, ""},
        {"intro", Status::NotFound, 0, false, "No shot named intro"},
        {"dup", Status::Ambiguous, 0, false, "Several shots are named dup"},
        {"12", Status::Found, ids[3], false, ""}, // a name of digits is a name first
        {" 2 ", Status::Found, ids[1], true, ""}, // no such name: the id it reads as
        {"99", Status::NotFound, 0, false, "No shot named 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The caller hands in the function that turns text into an id; the plain name lookup
        // further down takes none and so finds nothing for the same text.
        const core::ShotLookup lookup =
            core::resolve_shot_name_or_id(*db, QString::fromUtf8(c.text), core::parse_integer_text);
        EXPECT_EQ(lookup.status, c.status);
        EXPECT_EQ(lookup.error, c.error);
        if (c.status == Status::Found) {
            EXPECT_EQ(lookup.shot.shot_id, c.id);
            EXPECT_EQ(lookup.by_id, c.by_id);
        }
    }
    // Without the id fallback a name alone decides.
    EXPECT_EQ(core::resolve_shot_name(*db, " 2 ").status, Status::NotFound);
    const std::optional<core::Shot> shot = core::find_shot(*db, ids[4]);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->shot_name, QStringLiteral("Café"));
    EXPECT_EQ(shot->order_number, 5);
    EXPECT_EQ(shot->fields.section, QStringLiteral("Intro"));
    EXPECT_TRUE(shot->fields.description.isNull()); // NULL stays distinguishable from empty text
    EXPECT_FALSE(core::find_shot(*db, 999));
}

// Each step starts from the order numbers the step before it left, so the expected rows have to be
// read from top to bottom.
TEST(ShotStore, OrderShiftsMakeRoomAndMoveAShotBetweenTheOthers)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = make_shots(dir, {"a", "b", "c", "d"});
    auto db = open_rw(dir);
    const auto orders = [&] {
        return rows(db_of(dir), "SELECT shot_name || order_number FROM shots ORDER BY shot_id");
    };
    // Shifts numbers greater than 2 by one: c goes from 3 to 4 and d from 4 to 5, which leaves 3
    // free for a shot placed after b.
    core::make_room_in_order(*db, 2, core::OrderShift::After);
    EXPECT_EQ(orders(), (std::vector<QStringList>{{"a1"}, {"b2"}, {"c4"}, {"d5"}}));
    // This mode includes position 2 itself: b goes to 3, c to 5 and d to 6, which leaves 2 free.
    core::make_room_in_order(*db, 2, core::OrderShift::AtOrAfter);
    EXPECT_EQ(orders(), (std::vector<QStringList>{{"a1"}, {"b3"}, {"c5"}, {"d6"}}));
    // Numbers above 1 and up to 5 drop by one, so b goes from 3 to 2 and c from 5 to 4. Shot d at
    // 6 lies beyond the target and stays.
    core::move_shot_in_order(*db, ids[0], 1, 5); // down: the ones in between move up
    EXPECT_EQ(orders(), (std::vector<QStringList>{{"a5"}, {"b2"}, {"c4"}, {"d6"}}));
    // Numbers from 2 up to 5 rise by one, so b goes to 3, c to 5 and a from 5 to 6, and d takes
    // the free 2.
    core::move_shot_in_order(*db, ids[3], 6, 2); // up: the ones in between move down
    EXPECT_EQ(orders(), (std::vector<QStringList>{{"a6"}, {"b3"}, {"c5"}, {"d2"}}));
}

TEST(ShotStore, FieldUpdatesWriteAllOrOnlyTheFilledInFields)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = make_shots(dir, {"a"});
    auto db = open_rw(dir);
    core::ShotFields fields;
    fields.location = QStringLiteral("Castle");
    fields.year = QStringLiteral("1999");
    // The result is the number of rows written. Section was left unset in `fields`, so in this
    // mode the stored Intro must survive.
    EXPECT_EQ(core::update_shot_fields(*db, ids[0], fields, core::FieldWrite::NonEmptyOnly), 1);
    EXPECT_EQ(scalar(db_of(dir), "SELECT section || '|' || location || '|' || year FROM shots"), "Intro|Castle|1999");
    // With no filled-in field there is nothing to write, so the result is 0 although the shot
    // exists.
    EXPECT_EQ(core::update_shot_fields(*db, ids[0], core::ShotFields{}, core::FieldWrite::NonEmptyOnly), 0);
    EXPECT_EQ(core::update_shot_fields(*db, ids[0], fields, core::FieldWrite::All), 1);
    // Every field written; the empty ones as empty text, never NULL.
    EXPECT_EQ(rows(db_of(dir), "SELECT quote(section), location FROM shots").front(), QStringList({"''", "Castle"}));
    // Here 0 means that no shot has this id; the caller cannot tell it from the case above by the
    // number alone.
    EXPECT_EQ(core::update_shot_fields(*db, 999, fields, core::FieldWrite::All), 0);
}

// Stars are kept per shot and per take type, so starring a video must leave the base image of the
// same shot starred.
TEST(TakeStore, StarringATakeOfAnyTypeClearsOnlyItsShotsTakesOfThatType)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = testing_support::make_project(dir, 2); // base images starred
    auto db = open_rw(dir);
    const QString video = core::make_take_id(ids[0], "final_video", "video_01");
    EXPECT_TRUE(core::star_take(*db, ids[0], video, QString::fromLatin1(core::TAKE_FINAL_VIDEO)));
    // Two base images were starred from the start, one for each shot, and the video makes three.
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes WHERE starred = 1"), "3");
    // A take of another shot or of another type is refused, and no star changes.
    EXPECT_FALSE(core::star_take(*db, ids[1], video, QString::fromLatin1(core::TAKE_FINAL_VIDEO)));
    // The shot is right and the take exists, but its type does not match. The count on the next
    // line shows that the refusal came before any star was cleared.
    EXPECT_FALSE(core::star_take(*db, ids[0], video, QString::fromLatin1(core::TAKE_BASE_IMAGE)));
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes WHERE starred = 1"), "3");
    const std::optional<core::Take> starred =
        core::starred_take_record(*db, ids[0], QString::fromLatin1(core::TAKE_FINAL_VIDEO));
    ASSERT_TRUE(starred);
    EXPECT_EQ(starred->take_id, video);
    const std::vector<core::Take> takes = core::takes_of_shot(*db, ids[1]);
    ASSERT_EQ(takes.size(), 3u);
    EXPECT_EQ(takes[0].take_type, QStringLiteral("base_image"));
    EXPECT_EQ(takes[0].file_path, QString("media/%1/base_01.png").arg(ids[1]));
    EXPECT_EQ(takes[0].starred, std::optional<qint64>(1));
}

TEST(PlaceholderTakes, MakesTheFirstTakesWithTheirRowsAndRecordsWhatItMade)
{
    testing_support::TempProject dir;
    const std::vector<qint64> ids = make_shots(dir, {"a"});
    dir.mkdir(QString("media/%1").arg(ids[0]));
    // The video file is put there first, with content, to show that an existing file is neither
    // emptied nor claimed as created.
    dir.write(QString("media/%1/video_01.mp4").arg(ids[0]), "kept");
    auto db = open_rw(dir);
    core::CreatedMedia created;
    core::PlaceholderOptions options;
    options.created_date = QStringLiteral("2026-01-01T00:00:00Z");
    // Adds the rows to the database, makes whichever files are missing, and notes in `created` the
    // ones it made, so that a caller can undo them if a later step fails.
    core::create_placeholder_takes(*db, dir.path(), ids[0], core::first_placeholder_takes(true), options, created);
    EXPECT_EQ(dir.read(QString("media/%1/video_01.mp4").arg(ids[0])), "kept");
    EXPECT_EQ(created.files().size(), 2); // the existing file is not this call's to take back
    // Ordering by rowid shows the order of insertion. The video gets its row although its file was
    // already there, and the base image is the one that starts out starred.
    EXPECT_EQ(rows(db_of(dir), "SELECT take_type, file_path, starred, created_date FROM takes ORDER BY rowid"),
              (std::vector<QStringList>{
                  {"base_image", QString("media/%1/base_01.png").arg(ids[0]), "1", "2026-01-01T00:00:00Z"},
                  {"final_video", QString("media/%1/video_01.mp4").arg(ids[0]), "0", "2026-01-01T00:00:00Z"},
                  {"video_workflow", QString("media/%1/video_01.png").arg(ids[0]), "0", "2026-01-01T00:00:00Z"}}));
    // The same rows again: replaced by default, refused when asked.
    core::create_placeholder_takes(*db, dir.path(), ids[0], core::first_placeholder_takes(false), options, created);
    EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes"), "3");
    options.conflict = core::TakeConflict::Fail;
    // The take ids are the same as before, so with Fail the insert hits the existing rows and
    // throws instead of replacing them.
    EXPECT_ANY_THROW(core::create_placeholder_takes(*db, dir.path(), ids[0], core::first_placeholder_takes(false),
                                                    options, created));
    // Deletes the files noted in `created`: the base image goes, while the video that stood there
    // before the first call stays.
    EXPECT_TRUE(created.remove_all());
    EXPECT_FALSE(dir.exists(QString("media/%1/base_01.png").arg(ids[0])));
    EXPECT_TRUE(dir.exists(QString("media/%1/video_01.mp4").arg(ids[0])));
}

// In each case the call must throw with a telling message, leave the outside folder empty and add
// no row to the takes table.
TEST(PlaceholderTakes, WritesNothingThroughLinksOrOutsideTheProject)
{
    testing_support::TempProject outside;
    const struct
    {
        const char* label;
        // Null means that no link is made; that case runs with the media folder simply absent.
        const char* link; // made to point at `outside`
        core::MediaFolder media;
        QString error;
    } cases[] = {
        {"shot folder is a link", "media/1", core::MediaFolder::MustExist, "a symbolic link stands in its place"},
        {"placeholder is a link", "media/1/base_01.png", core::MediaFolder::MustExist,
         "a symbolic link stands in its place"},
        {"media folder leads outside", "media", core::MediaFolder::CreateIfMissing, "not a folder inside the project"},
        {"no media folder", nullptr, core::MediaFolder::MustExist, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempProject dir;
        make_shots(dir, {"a"});
        // Clears away the fixture's media folder, so that a link can take its name or the folder
        // can be missing altogether.
        QDir(dir.file("media")).removeRecursively();
        if (c.link) {
            if (QString(c.link) != "media") {
                dir.mkdir(QFileInfo(c.link).path());
            }
            if (QString(c.link) == "media/1/base_01.png") {
                dir.mkdir("media/1");
            }
            // The file link points at a name that does not exist outside. Creating the placeholder
            // through it would make that file appear, and the emptiness check below would catch
            // it.
            ASSERT_TRUE(
                QFile::link(c.link == QString("media/1/base_01.png") ? outside.file("planted.png") : outside.path(),
                            dir.file(c.link)));
        }
        auto db = open_rw(dir);
        core::CreatedMedia created;
        core::PlaceholderOptions options;
        options.media = c.media;
        try {
            core::create_placeholder_takes(*db, dir.path(), 1, core::first_placeholder_takes(false), options, created);
            // Reached only if the call returned normally; without it a missing exception would let
            // the case pass.
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.error)) << e.what();
        }
        EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(scalar(db_of(dir), "SELECT COUNT(*) FROM takes"), "0");
    }
}

// One prepared statement serves many rows, so no value or error of an earlier row may leak into a
// later one.
TEST(PreparedInserts, RunRowAfterRowAndAgainAfterAFailedRow)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    auto db = open_rw(dir);
    core::ShotInsert shots(*db);
    core::NewShot shot;
    shot.order_number = QStringLiteral("1");
    shot.shot_name = QStringLiteral("a");
    const qint64 first = shots.run(shot);
    shot.order_number = QStringLiteral("2");
    shot.shot_name = QStringLiteral("b");
    shot.created_date = QStringLiteral("2026-01-01T00:00:00Z");
    const qint64 second = shots.run(shot);
    // Back to a null date after a row that had one, so the statement has to bind this field anew
    // instead of keeping the previous value.
    shot.created_date = QString();
    shot.shot_name = QStringLiteral("c");
    const qint64 third = shots.run(shot);
    // The id that `run` returned for each row must be the one under which that row is stored.
    EXPECT_EQ(rows(db_of(dir), "SELECT shot_id, shot_name FROM shots ORDER BY shot_id"),
              (std::vector<QStringList>{
                  {QString::number(first), "a"}, {QString::number(second), "b"}, {QString::number(third), "c"}}));
    EXPECT_EQ(scalar(db_of(dir), "SELECT created_date FROM shots WHERE shot_name = 'b'"), "2026-01-01T00:00:00Z");

    core::TakeInsert takes(*db, core::TakeConflict::Fail);
    core::Take take;
    take.take_id = QStringLiteral("t1");
    take.shot_id = first;
    take.take_type = QStringLiteral("base_image");
    take.file_path = QStringLiteral("media/1/base_01.png");
    takes.run(take);
    EXPECT_ANY_THROW(takes.run(take)); // the same id again is refused...
    // SQLite does not accept new values on a statement that has been stepped and not reset, so
    // this row goes in only if the failed run left the statement ready for reuse.
    take.take_id = QStringLiteral("t2");
    take.starred = 1;
    takes.run(take); // ...and the statement goes on with the next row
    // The first take had no star value and is stored as NULL, which stays distinct from 0.
    EXPECT_EQ(rows(db_of(dir), "SELECT take_id, quote(starred) FROM takes ORDER BY rowid"),
              (std::vector<QStringList>{{"t1", "NULL"}, {"t2", "1"}}));
}

// Success covers two situations, told apart by the `created` flag: the file was made, or a regular
// file already stood there. Anything else in that place is an error, and links are refused without
// looking at what they point to.
TEST(PlaceholderFile, CreatesOnlyWhereNothingStandsAndRefusesLinksAndOtherKinds)
{
    testing_support::TempProject outside;
    const struct
    {
        const char* label;
        // Runs after `media/1` has been made, so a case may also take that folder away again.
        std::function<void(const testing_support::TempProject&)> make; // what stands at "media/1/f" first
        bool ok;
        bool created;
        const char* error;
    } cases[] = {
        {"nothing", [](const auto&) {}, true, true, ""},
        {"a file", [](const auto& d) { d.write("media/1/f", "kept"); }, true, false, ""},
        {"a folder", [](const auto& d) { d.mkdir("media/1/f"); }, false, false, "it exists and is not a file"},
        {"a link to a file", [&](const auto& d) { QFile::link(outside.file("x"), d.file("media/1/f")); }, false, false,
         "a symbolic link stands in its place"},
        {"a link to nothing", [&](const auto& d) { QFile::link(outside.file("none"), d.file("media/1/f")); }, false,
         false, "a symbolic link stands in its place"},
        {"a named pipe", [](const auto& d) { ::mkfifo(QFile::encodeName(d.file("media/1/f")).constData(), 0600); },
         false, false, "it exists and is not a file"},
        {"no folder", [](const auto& d) { QDir(d.file("media/1")).removeRecursively(); }, false, false,
         "No such file or directory"},
    };
    // Gives one link a real target whose content can be checked afterwards. The other target,
    // `none`, stays missing, so that writing through its link would show as a new file.
    outside.write("x", "outside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempProject dir;
        dir.mkdir("media/1");
        c.make(dir);
        // `isFile` follows links and is true for a link to a regular file, so links have to be
        // excluded separately; otherwise that case would be treated as a kept file.
        const bool was_file =
            QFileInfo(dir.file("media/1/f")).isFile() && !QFileInfo(dir.file("media/1/f")).isSymLink();
        if (was_file) {
            // Sets an old time, so that the later check can see the call renew it.
            testing_support::set_mtime(dir.file("media/1/f"), 1600000000);
        }
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag unset, on its error paths too.
        bool created = !c.created;
        QString error;
        EXPECT_EQ(core::ensure_placeholder_file(dir.file("media/1/f"), &created, &error), c.ok);
        EXPECT_EQ(created, c.created);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        if (c.created) {
            EXPECT_EQ(QFileInfo(dir.file("media/1/f")).size(), 0);
        }
        if (was_file) {
            EXPECT_EQ(dir.read("media/1/f"), "kept");
            // An existing file keeps its content, but its modification time moves forward.
            EXPECT_GT(testing_support::mtime_seconds(dir.file("media/1/f")), 1600000000);
        }
        EXPECT_EQ(outside.read("x"), "outside");
        EXPECT_FALSE(QFileInfo::exists(outside.file("none")));
    }
}

// Opening for writing has two conditions, shown in turn: the project must not be held by someone
// else, and the database must already exist.
TEST(WriteAccess, OpensOnlyAnExistingDatabaseOfAProjectThisProcessHolds)
{
    testing_support::TempProject dir;
    make_shots(dir, {"a"});
    QString error;
    EXPECT_NE(core::open_for_writing(dir.path(), &error), nullptr) << error.toStdString();

    core::ProjectLockManager manager;
    // Asks the lock manager for the path, so that the record lands exactly where the lock check
    // looks for it.
    QFile lock(manager.get_lock_file_path(dir.path()));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The record names another user on another host, so this process cannot count as the holder.
    lock.write(R"({"locked_by": "someone@elsewhere", "process_id": 1, "hostname": "elsewhere-host",
                   "locked_at": "2026-01-01T00:00:00Z"})");
    lock.close();
    EXPECT_EQ(core::open_for_writing(dir.path(), &error), nullptr);
    EXPECT_TRUE(error.contains("someone@elsewhere")) << error.toStdString();

    testing_support::TempProject empty;
    // The folder is there and only the database is missing, which is where SQLite could create an
    // empty one if the open mode allowed it.
    empty.mkdir("data");
    EXPECT_EQ(core::open_for_writing(empty.path(), &error), nullptr);
    EXPECT_FALSE(empty.exists("data/shots.db"));
}

// Both changes are made to the parsed file and written back, so members that the code does not
// know, at the top and inside other entries, have to come through unchanged.
TEST(ShotNameMapping, AddsAndRemovesEntriesKeepingEveryOtherMember)
{
    testing_support::TempProject dir;
    dir.write("data/shot_name_mapping.json",
              R"({"version": "1.0", "custom": 7, "mapping": {"1": {"shot_name": "One", "extra": true}}})");
    const core::ShotNameMapping mapping(dir.path());
    ASSERT_TRUE(mapping.add_entries({{2, QStringLiteral("Two")}, {3, QStringLiteral("東京")}}));
    core::Json map = testing_support::read_json(dir.file("data/shot_name_mapping.json"));
    EXPECT_EQ(map["custom"], 7);
    EXPECT_EQ(map["mapping"]["1"]["extra"], true);
    EXPECT_EQ(map["mapping"]["3"]["shot_name"], "東京");
    EXPECT_EQ(map["mapping"]["3"]["folder_path"], "media/3");
    ASSERT_TRUE(mapping.remove_entry(2));
    ASSERT_TRUE(mapping.remove_entry(9)); // nothing to remove is no failure
    map = testing_support::read_json(dir.file("data/shot_name_mapping.json"));
    EXPECT_FALSE(map["mapping"].contains("2"));
    // Entries 1, 2 and 3 stood there and 2 was removed. Asking for 9, which does not exist,
    // changed nothing.
    EXPECT_EQ(map["mapping"].size(), 2u);

    // The member exists but is an array, which cannot hold entries by id. The call has to refuse
    // it with its own message instead of converting it.
    dir.write("data/shot_name_mapping.json", R"({"version": "1.0", "mapping": []})");
    QString error;
    EXPECT_FALSE(mapping.add_entries({{4, QStringLiteral("Four")}}, &error));
    EXPECT_EQ(error, QStringLiteral("the mapping file has no 'mapping' object"));
}

// SQLite stores a type with each value, not just with each column, so one column can hold text,
// numbers, blobs and NULL. The loader has to turn each of them into a fitting QVariant.
TEST(ShotStore, TheShotsTableLoaderKeepsEveryStoredKindOfValue)
{
    testing_support::TempProject dir;
    testing_support::make_project(dir, 0);
    // One row with awkward values: a fractional order number, a NULL section, a text with a NUL
    // byte in its middle (61 00 62) and a blob in a text column.
    testing_support::exec_sql(dir, "INSERT INTO shots (shot_id, order_number, shot_name, section, description, year) "
                                   "VALUES (7, 2.5, 'Opening', NULL, CAST(X'610062' AS TEXT), X'6869')");
    testing_support::exec_sql(dir, "INSERT INTO shots (shot_id, order_number, shot_name) VALUES (8, 3, 'Close')");
    auto db = open_rw(dir);
    struct Case
    {
        // Affects fractional numbers alone: 2.5 arrives as the text 2.5 or as a double, while
        // whole numbers come out the same in both modes.
        core::RealValues reals;
        QVariant order;
    } cases[] = {
        {core::RealValues::AsText, QStringLiteral("2.5")},
        {core::RealValues::AsNumber, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reals));
        const core::DataTable table = core::load_shots_table(*db, std::nullopt, c.reals);
        ASSERT_EQ(table.rows.size(), 2u);
        EXPECT_EQ(table.columns.first(), QStringLiteral("shot_id"));
        EXPECT_EQ(table.columns.size(), 13);
        const QVariantList& row = table.rows.front();
        // `toLongLong` would also convert from other types, so the stored type is checked by
        // itself.
        EXPECT_EQ(row.at(0).typeId(), QMetaType::LongLong);
        EXPECT_EQ(row.at(0).toLongLong(), 7);
        EXPECT_EQ(row.at(1).typeId(), c.order.typeId());
        EXPECT_EQ(row.at(1), c.order);
        EXPECT_EQ(row.at(2), QVariant(QStringLiteral("Opening")));
        EXPECT_TRUE(row.at(table.column_index(QStringLiteral("section"))).isNull());
        // Text ends at a NUL byte; a blob reads as its bytes' text.
        EXPECT_EQ(row.at(table.column_index(QStringLiteral("description"))), QVariant(QStringLiteral("a")));
        EXPECT_EQ(row.at(table.column_index(QStringLiteral("year"))), QVariant(QStringLiteral("hi")));
        // The second shot's order was stored as an integer and stays one, although the same column
        // gives text or a double in the row before. Code that reads this column must expect mixed
        // types.
        EXPECT_EQ(table.rows.back().at(1), QVariant::fromValue<qint64>(3));
    }
}
