// SQL text stands only in core/store and in files named *_store.cpp / *_store.h. Feature code
// writes through the store's write entry and its one kind of write transaction
// (core::ImmediateTransaction), and reads through core::open_reader (with core::ReadTransaction for
// one snapshot over several statements). This reads every file that the product's build read (the
// sources of its objects and every file of a product module their compiles read, as the build's
// records show them: tests/support/build_records.h) and lists each line that holds an SQL statement
// elsewhere. What the built objects use of the library (its transactions, its connections), whatever
// its spelling, is StoreSymbols'.
//
// A text is an SQL statement when SQLite's own parser prepares it on an in-memory database with the
// project's schema and it is one that ordinary words do not make: a query that reads a table or
// calls a function, a change of rows or of the schema, a PRAGMA, a CTE, or a transaction statement
// with a word only SQL uses there ("BEGIN IMMEDIATE", "RELEASE SAVEPOINT x"). What ordinary words
// also make ("Begin", "end", "Release notes", "Select 2 images") counts only where it is handed to
// a call that runs SQL (db.exec("COMMIT")). "select a shot from a list" names no table of the
// schema and does not prepare, so it is no statement.

#include "tests/core/store/cpp_literals.h"
#include "tests/core/store/sql_text.h"
#include "tests/support/build_records.h"
#include "tests/support/guard_tree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace
{

using namespace sql_placement;

// True for a source path (relative to the source folder, forward slashes) where SQL may stand.
bool may_hold_sql(const QString& relative)
{
    const QString name = QFileInfo(relative).fileName();
    return relative.startsWith(QLatin1String("core/store/")) || name.endsWith(QLatin1String("_store.cpp")) ||
           name.endsWith(QLatin1String("_store.h"));
}

// The verdict on the text the program makes of a literal and what is joined to it, read up to
// each of its pieces in turn: a stream or list that takes one statement after another joins them
// with no separator.
SqlJudge::Verdict verdict_on(const std::vector<Piece>& pieces)
{
    SqlJudge::Verdict verdict = SqlJudge::Verdict::None;
    for (auto end = pieces.begin() + 1; end <= pieces.end() && verdict != SqlJudge::Verdict::Statement; ++end) {
        verdict = std::max(verdict, SqlJudge::instance().judge(std::vector<Piece>(pieces.begin(), end)));
    }
    return verdict;
}

// "line: SQL \"text\"" for each SQL statement of the file `relative` with the content `text` that may
// not stand there.
QStringList misplaced_in(const QString& relative, const QString& text)
{
    QStringList found;
    if (may_hold_sql(relative))
        return found;
    const Lexed lexed = lex(text);
    const LiteralIndex index(lexed);
    const auto& literals = lexed.literals;
    for (size_t first = 0; first < literals.size(); ++first) {
        if (literals[first].character) {
            continue; // one character is no statement, though it may end one
        }
        const SqlJudge::Verdict verdict = verdict_on(pieces_from(index, first));
        if (verdict == SqlJudge::Verdict::Statement ||
            (verdict == SqlJudge::Verdict::Weak && handed_to_sql_call(lexed.code, literals[first].begin))) {
            found << QStringLiteral("%1: SQL \"%2\"").arg(literals[first].line).arg(literals[first].text.trimmed());
        }
    }
    return found;
}

struct Scan
{
    int files = 0;
    QStringList misplaced; // "path:line: what"
};

// The files that the product's build read, each once, by their path inside their tree: the source of
// every product object and every file of a product module that its compile read (headers, .inl
// files, generated files in the build folder's mirror of the module).
QMap<QString, QString> product_files(const testing_support::BuildRecords& records)
{
    QMap<QString, QString> files;
    for (const testing_support::BuiltObject& object : records.objects) {
        if (!testing_support::is_product_place(object.module))
            continue;
        for (const QString& file : QStringList{object.source} + object.includes) {
            const QString place = records.place(file);
            if (testing_support::is_product_place(place) && !place.isEmpty())
                files.insert(records.relative(file), file);
        }
    }
    return files;
}

Scan scan_product_files(const testing_support::BuildRecords& records)
{
    Scan scan;
    scan.misplaced = records.problems;
    const QMap<QString, QString> files = product_files(records);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(it.value());
        if (!file.open(QIODevice::ReadOnly)) {
            scan.misplaced << it.key() + QStringLiteral(": unreadable");
            continue;
        }
        ++scan.files;
        for (const QString& what : misplaced_in(it.key(), QString::fromUtf8(file.readAll())))
            scan.misplaced << it.key() + QLatin1Char(':') + what;
    }
    return scan;
}

} // namespace

TEST(SqlPlacement, TheCheckReadsSqlStatementsAndTheFilesWhereTheyMayStand)
{
    const std::pair<const char*, bool> lines[] = {
        // SQL in every form a feature file could hold it.
        {R"l(SQLite::Statement query(db, "SELECT shot_id FROM shots");)l", true},
        {R"l(db.exec("ALTER TABLE takes ADD COLUMN starred INTEGER DEFAULT 0");)l", true},
        {R"l(statements << QStringLiteral("CREATE INDEX IF NOT EXISTS i ON takes(shot_id)");)l", true},
        {R"l(db.exec("BEGIN IMMEDIATE");)l", true},
        {R"l(SQLite::Statement query(db, R"(SELECT shot_id FROM shots)");)l", true},
        {"SQLite::Statement query(db, R\"sql(\n    SELECT shot_id\n    FROM shots\n)sql\");", true},
        {R"l(SQLite::Statement query(db, "select shot_id from shots where shot_id = ?");)l", true},
        {R"l(SQLite::Statement query(db, "  SELECT shot_id FROM shots");)l", true},
        {R"l(SQLite::Statement query(db, "SELECT take_id, shot_id "
                                     "FROM takes");)l",
         true},
        {R"l(const QString sql = QStringLiteral("SELECT COUNT(*) ") + QStringLiteral("FROM takes");)l", true},
        {R"l(db.exec("WITH ranked AS (SELECT shot_id FROM shots) SELECT * FROM ranked");)l", true},
        {R"l(db.exec("REPLACE INTO meta (key, value) VALUES ('a', 'b')");)l", true},
        {R"l(db.exec("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");)l", true},
        {R"l(db.exec("UPDATE shots SET shot_name = ? WHERE shot_id = ?");)l", true},
        {R"l(db.exec("update shots set year = ''");)l", true},
        {R"l(db.exec("DELETE FROM takes WHERE shot_id = ?");)l", true},
        {R"l(db.exec("DROP INDEX IF EXISTS idx_takes_type");)l", true},
        {R"l(db.exec("drop table shots");)l", true},
        {R"l(db.exec("PRAGMA table_info(takes)");)l", true},
        {R"l(db.exec("PRAGMA busy_timeout");)l", true},
        {R"l(db.exec("SAVEPOINT import_rows");)l", true},
        {R"l(db.exec("RELEASE SAVEPOINT import_rows");)l", true},
        {R"l(db.exec("ROLLBACK TO SAVEPOINT import_rows");)l", true},
        {R"l(db.exec(u8"COMMIT");)l", true},
        {R"l(db.exec("rollback");)l", true},
        {R"l(db.exec("Select * From shots");)l", true},
        {R"l(db.exec("delete from takes where take_id = ?");)l", true},
        {R"l(SQLite::Statement query(db, "SELECT shot_id FROM shots WHERE shot_id=?");)l", true},
        {R"l(db.exec("select * from shots where shot_name = 'the end.'");)l", true},
        {R"l(db.exec("UPDATE shots SET description = \"Select the takes.\" WHERE shot_id = 1");)l", true},
        // User-facing texts that open with the same words, comments and the store's own types.
        {R"l(label->setText(tr("Selected shots"));)l", false},
        {R"l(button->setText("UPDATED");)l", false},
        {R"l(// SELECT the shot first, then UPDATE it)l", false},
        {R"l(/* SELECT shot_id FROM shots; SQLite::Transaction t(db); */)l", false},
        {R"l(core::warning(this, "Select a shot", "Select a shot from the table first.");)l", false},
        {R"l(core::warning(this, "Update Failed", "Delete from disk?");)l", false},
        {R"l(button->setText(QStringLiteral("Replace"));)l", false},
        {R"l(box.setWindowTitle("Drop the file here");)l", false},
        {R"l(QPushButton("Select All"); QPushButton("Delete Take"); QPushButton("Begin");)l", false},
        {R"l(dialog.setTitle("Select file(s)"); dialog.setLabel("Create Project");)l", false},
        {R"l(core::information(this, "Commit", "With the new section, select the shots.");)l", false},
        {R"l(const char quote = '"'; const int big = 1'000'000;)l", false},
        {R"l(core::warning(this, "Delete Asset", "Delete 'hero.png' from disk?");)l", false},
        {R"l(label->setText("select the takes from the list");)l", false},
        {R"l(core::question(this, "Delete", "delete from disk?");)l", false},
        {R"l(label->setText(QStringLiteral("Select the takes from shot_010"));)l", false},
        {R"l(label->setText("insert into the project folder");)l", false},
        {R"l(label->setText("Select shot_010 from the list?");)l", false},
        {R"l(label->setText("drop table rows first.");)l", false},
        {R"l(label->setText("Replace into your folder");)l", false},
        {R"l(core::ImmediateTransaction transaction(*db);)l", false},
        {R"l(core::ReadTransaction read(*db);)l", false},
        {R"l(std::unique_ptr<SQLite::Database> db = core::open_reader(path);)l", false},
        {R"l(void load(SQLite::Database& db, SQLite::Database* other);)l", false},
        {R"l(// A SQLite::Transaction here would begin a deferred transaction.)l", false},
        {R"l(label->setText("SQLite::Database db(path);");)l", false},
    };
    for (const auto& [line, misplaced] : lines) {
        SCOPED_TRACE(line);
        const QStringList found =
            misplaced_in(QStringLiteral("storyboard/videos/VideoCard.cpp"), QString::fromUtf8(line));
        EXPECT_EQ(!found.isEmpty(), misplaced) << found.join(QLatin1Char('\n')).toStdString();
        // The stores hold all of them.
        EXPECT_TRUE(misplaced_in(QStringLiteral("core/store/take_store.cpp"), QString::fromUtf8(line)).isEmpty());
    }
    // A found line is named by its number in the file.
    EXPECT_EQ(
        misplaced_in(QStringLiteral("shots/x.cpp"), QStringLiteral("// one\n/* two\n */\nx(\"DELETE FROM takes\");")),
        QStringList{QStringLiteral("4: SQL \"DELETE FROM takes\"")});
    EXPECT_EQ(misplaced_in(QStringLiteral("shots/x.cpp"), QStringLiteral("x(R\"(\n\n)\");\ny(\"DELETE FROM shots\");")),
              QStringList{QStringLiteral("4: SQL \"DELETE FROM shots\"")});

    const std::pair<const char*, bool> paths[] = {
        {"core/store/take_store.cpp", true},
        {"core/store/ShotNameMapping.cpp", true},
        {"cleanup/engine/cleanup_store.cpp", true},
        {"storyboard/images/starring_store.h", true},
        {"storyboard/images/starring_reports.cpp", false},
        {"core/base/app_paths.cpp", false},
        {"storyboard/videos/store_access.cpp", false},
    };
    for (const auto& [path, allowed] : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(may_hold_sql(QString::fromLatin1(path)), allowed);
    }
}

TEST(SqlPlacement, NoProductFileOutsideTheStoresHoldsAnSqlStatement)
{
    const Scan scan = scan_product_files(testing_support::product_build_records());
    // The product has hundreds of source files: a scan that read few looked in the wrong place.
    EXPECT_GT(scan.files, 400);
    EXPECT_TRUE(scan.misplaced.isEmpty()) << "SQL outside core/store and the *_store files:\n"
                                          << scan.misplaced.join(QLatin1Char('\n')).toStdString();
}

TEST(SqlPlacement, PlainTextThatOpensWithAnSqlWordIsNoStatement)
{
    // Each line as a feature file could hold it: SQLite does not prepare the text on the project's
    // schema, or it makes a statement that ordinary words also make and is handed to no SQL call.
    const char* const lines[] = {
        R"l(range.insert(QStringLiteral("end"), QJsonValue(last));)l",
        R"l(const double from = object.value(QStringLiteral("begin")).toDouble();)l",
        R"l(const char* const steps[] = {"begin", "end", "commit"};)l",
        R"l(const QString key = QStringLiteral("END");)l",
        R"l(const QJsonValue first = range[u"BEGIN"];)l",
        R"l(hint->setText(tr("select a shot from a list"));)l",
        R"l(status->setText(QStringLiteral("insert into timeline"));)l",
        R"l(dialog.setNameFilter(QStringLiteral("Select images (*.png *.jpg)"));)l",
        R"l(hint->setText(tr("Select a take from shot_010, then press Star"));)l",
        R"l(log_line(QStringLiteral("Update shot_010 set as final"));)l",
        R"l(button->setText(QStringLiteral("Commit"));)l",
        R"l(button->setText(QStringLiteral("Rollback"));)l",
        R"l(menu->addAction(QStringLiteral("Release notes"));)l",
        R"l(viewer_button->setToolTip(QStringLiteral("Detach viewer"));)l",
        R"l(analyze_button->setText(QStringLiteral("Analyze"));)l",
        R"l(button->setText(u"Reindex"_s);)l",
        R"l(label->setText(QStringLiteral("Vacuum the cache folder"));)l",
        R"l(count_label->setText(tr("Select 2 images"));)l",
        R"l(count_label->setText(tr("Select %1 takes").arg(count));)l",
        R"l(select_all->setText(tr("Select All (%1)").arg(count));)l",
        R"l(core::question(this, tr("Delete"), tr("Delete %1 shots from the project?").arg(count));)l",
        R"l(label->setText(QStringLiteral("Select ") + name + QStringLiteral(" from the list"));)l",
        R"l(label->setText(QStringLiteral("SELECT A SHOT"));)l",
        R"l(core::warning(this, "Replace", tr("Replace %1 with %2?").arg(old_name, new_name));)l",
        R"l(drop_area->setText(QStringLiteral("Drop images here"));)l",
        R"l(title->setText(QStringLiteral("Create a new take for shot_010"));)l",
        R"l(hint->setText(QStringLiteral("With section_a selected, press Export"));)l",
        "help->setText(QStringLiteral(R\"(Select the takes\nfrom shot_010)\"));",
        R"l(status << "Savepoint " << number << " written";)l",
        R"l(label->setText(QStringLiteral("Values: %1, %2").arg(low).arg(high));)l",
        R"l(note->setText(tr("Explain the shot in a few words"));)l",
        R"l(status->setText(tr("Attach files to shot_010"));)l",
        R"l(progress->setFormat(tr("Update %1 of %2 shots").arg(done).arg(total));)l",
        R"l(hint->setText(tr("Pragma: %1").arg(name));)l",
        R"l(log_line(QStringLiteral("Begin transaction for shot_010: ") + status);)l",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const QStringList found = misplaced_in(QStringLiteral("shots/page/ShotsPage.cpp"), QString::fromUtf8(line));
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(SqlPlacement, EveryKindOfStatementIsFoundInEveryFormItIsWritten)
{
    const char* const lines[] = {
        // Each kind of statement, the tables of the schema among them.
        R"l(SQLite::Statement query(db, "SELECT shot_name FROM shots WHERE shot_id = ?1");)l",
        R"l(db.exec("insert into takes (take_id, shot_id) values (:take, :shot)");)l",
        R"l(const char* sql = "REPLACE INTO assets (id_key, asset_name) VALUES (@key, $name)";)l",
        R"l(const char* sql = "UPDATE deleted_shots SET shot_name = NULL WHERE id = ?";)l",
        R"l(const char* sql = "DELETE FROM meta WHERE key = 'created_at'";)l",
        R"l(const char* sql = "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, note TEXT)";)l",
        R"l(const char* sql = "CREATE TEMP VIEW chosen AS SELECT * FROM takes WHERE starred = 1";)l",
        R"l(const char* sql = "CREATE TRIGGER keep AFTER DELETE ON shots BEGIN DELETE FROM takes WHERE shot_id = old.shot_id; END";)l",
        R"l(const char* sql = "CREATE INDEX idx_takes_type ON takes(take_type)";)l",
        R"l(const char* sql = "DROP VIEW IF EXISTS chosen";)l",
        R"l(const char* sql = "drop table if exists notes";)l",
        R"l(const char* sql = "ALTER TABLE assets RENAME COLUMN starred TO chosen";)l",
        R"l(const char* sql = "PRAGMA journal_mode = WAL";)l",
        R"l(const char* sql = "pragma foreign_keys";)l",
        R"l(const char* sql = "SELECT name FROM pragma_table_info('assets')";)l",
        R"l(const char* sql = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3) SELECT x FROM n";)l",
        R"l(const char* sql = "with last AS (SELECT MAX(order_number) AS o FROM shots) UPDATE shots SET order_number = (SELECT o FROM last) + 1 WHERE shot_id = ?";)l",
        R"l(const char* sql = "EXPLAIN QUERY PLAN SELECT * FROM takes WHERE shot_id = ?";)l",
        R"l(const char* sql = "ATTACH DATABASE ':memory:' AS scratch";)l",
        R"l(const char* sql = "DETACH DATABASE scratch";)l",
        // Statements that name no table: a function, the schema table.
        R"l(const char* sql = "SELECT last_insert_rowid()";)l",
        R"l(const char* sql = "select changes()";)l",
        R"l(const char* sql = "SELECT COUNT(*) FROM sqlite_master";)l",
        // Transaction statements: with a word only SQL uses there, or handed to a call that runs SQL.
        R"l(const char* sql = "BEGIN EXCLUSIVE TRANSACTION";)l",
        R"l(const char* sql = "end transaction";)l",
        R"l(const char* sql = "ROLLBACK TRANSACTION TO SAVEPOINT rows";)l",
        R"l(const char* sql = "release savepoint rows";)l",
        R"l(db.exec("END");)l",
        R"l(sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);)l",
        R"l(auto commit = std::make_unique<SQLite::Statement>(db, "COMMIT");)l",
        R"l(SQLite::Statement done(db, all ? "COMMIT" : "ROLLBACK TO rows");)l",
        R"l(db.exec(std::string("SAVEPOINT ") + name);)l",
        R"l(db->exec(QStringLiteral("Release rows").toStdString());)l",
        R"l(db.exec("SELECT 1");)l",
        R"l(db.exec("VACUUM");)l",
        R"l(db.exec("ANALYZE");)l",
        R"l(db.exec("DETACH scratch");)l",
        R"l(SQLite::Statement rows{db, "VALUES (1), (2)"};)l",
        // Written forms: literals joined by the compiler, +, % and <<, wrappers, prefixes, suffixes.
        "const char* sql = \"SELECT take_id \"\n                  \"FROM takes\";",
        R"l(const QString sql = QStringLiteral("SELECT COUNT(*) ") + QLatin1String("FROM assets");)l",
        R"l(const QString sql = u"DELETE FROM takes " % QStringLiteral("WHERE take_id = ?");)l",
        R"l(stream << "UPDATE takes " << "SET starred = 0";)l",
        R"l(statements << QStringLiteral("DELETE FROM takes") << QStringLiteral("Takes removed.");)l",
        R"l(const auto sql = u"SELECT * FROM meta"_s;)l",
        R"l(const auto sql = QString::fromUtf8(u8"SELECT value FROM meta WHERE key = ?");)l",
        "const auto sql = u8R\"x(\n    SELECT take_id\n    FROM takes\n)x\";",
        R"l(const wchar_t* sql = LR"(DELETE FROM assets)";)l",
        R"l(const char* sql = "SELECT * FROM shots WHERE shot_name = \"a\tb\"";)l",
        R"l(const char* sql = "-- the newest first\nSELECT * FROM takes ORDER BY created_date DESC";)l",
        R"l(const char* sql = "/* how many */ SELECT COUNT(*) FROM assets";)l",
        R"l(const char* sql = "DELETE FROM takes; DELETE FROM shots;";)l",
        // Slots of QString::arg and values joined to the text.
        R"l(const QString sql = QStringLiteral("SELECT * FROM shots WHERE shot_id = %1").arg(id);)l",
        R"l(const QString sql = QStringLiteral("SELECT * FROM %1").arg(table);)l",
        R"l(const QString sql = QStringLiteral("SELECT * FROM %1 WHERE shot_id = %2 LIMIT %3").arg(table).arg(id).arg(n);)l",
        R"l(const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, column, key);)l",
        R"l(const QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)").arg(name, table, columns);)l",
        R"l(const QString sql = QStringLiteral("SELECT * FROM takes WHERE shot_id IN (%1) AND take_type = '%L2'").arg(ids).arg(kind);)l",
        R"l(const QString sql = QStringLiteral("INSERT INTO shots (order_number, shot_name, section, description, location, year) VALUES (%1, %2, %3, %4, %5, %6)");)l",
        R"l(const QString sql = QStringLiteral("SELECT * FROM ") + table;)l",
        R"l(const QString sql = QStringLiteral("UPDATE shots SET ") + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE shot_id = ?");)l",
        R"l(const std::string sql = "PRAGMA table_info(" + quoted(name) + ")";)l",
        R"l(const QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS notes (") + columns + QLatin1Char(')');)l",
        R"l(const std::string sql = std::string("SELECT ") + COLUMNS + " FROM shots " + where;)l",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(
            misplaced_in(QStringLiteral("asset_library/gallery/AssetsPage.cpp"), QString::fromUtf8(line)).isEmpty());
        EXPECT_TRUE(
            misplaced_in(QStringLiteral("asset_library/media/asset_store.cpp"), QString::fromUtf8(line)).isEmpty());
    }
}

TEST(SqlPlacement, AStatementPlantedInAFileTheProductBuildsFailsTheScan)
{
    // The store's own SQL; SQL in a feature's source and in a feature's header that only an inline
    // function uses; and SQL in what the product does not build: a source no target compiles, a
    // test's source.
    testing_support::GuardTree tree;
    tree.write(QStringLiteral("core/store/notes.cpp"), "const char* notes_sql() { return \"DELETE FROM takes\"; }\n");
    tree.add_cmake(QStringLiteral("core"), "target_sources(zepra_core PRIVATE store/notes.cpp)\n");
    tree.plant(QStringLiteral("storyboard"), QStringLiteral("unused_page"),
               "const char* const order = \"begin\";\n"
               "const char* query() { return \"select take_id \"\n"
               "                            \"from takes\"; }\n"
               "int plant_unused_page() { return order[0] + query()[0]; }\n");
    tree.write(QStringLiteral("health/analysis/queries.h"), "#pragma once\ninline const char* orphan_query()\n{\n"
                                                            "    return \"SELECT take_id FROM takes\";\n}\n");
    tree.plant(QStringLiteral("health"), QStringLiteral("report"),
               "#include \"health/analysis/queries.h\"\nint plant_report() { return orphan_query()[0]; }\n");
    tree.write(QStringLiteral("storyboard/not_built.cpp"), "const char* q = \"DELETE FROM takes\";\n");
    tree.write(QStringLiteral("tests/notes_test.cpp"),
               "const char* q() { return \"DELETE FROM takes\"; }\nint main() { return q()[0] == 0; }\n");
    tree.write(QStringLiteral("tests/CMakeLists.txt"), "add_executable(notes_test notes_test.cpp)\n");
    tree.add_cmake(QString(), "add_subdirectory(tests)\n");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const Scan scan = scan_product_files(tree.records());
    EXPECT_EQ(scan.misplaced.join(QLatin1Char('\n')).toStdString(),
              "health/analysis/queries.h:4: SQL \"SELECT take_id FROM takes\"\n"
              "storyboard/unused_page.cpp:2: SQL \"select take_id\"");
}
