// What the built objects use of the database, read from their symbols (nm), so that no spelling
// hides it (a macro, a type alias, a statement built with +=, the C API):
// - only the objects of core/store and of the *_store files use the SQLite library (SQLite::...,
//   sqlite3_...); feature code holds a core::Connection, whose closing is core's own;
// - only core/store opens a connection: the raw opener core::open_database, the store's writer
//   open, a SQLite::Database constructed, sqlite3_open*. Features read through core::open_reader
//   and write through core::open_for_writing, which checks that this process holds the project;
// - the product uses that one database library: no object reaches Qt's SQL module (QSqlDatabase,
//   QSqlQuery, ...), no target compiles or links against it, and only the first-frame loader of
//   core/media loads a library at run time (dlopen, dlsym, QLibrary, QPluginLoader), so that none
//   reaches SQLite that way.
// An object is judged by the module of the target that compiles it: a store's source compiled into
// another module's library is that module's, not the store's. The objects are those of the build's
// own records (tests/support/build_records.h): every product compile, and every object that a
// product library or executable takes in without compiling it.

#include "tests/support/TempProject.h"
#include "tests/support/guard_tree.h"
#include "tests/support/module_guards.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

const QString BUILD_DIR = QStringLiteral(ZEPRA_BUILD_DIR);
constexpr int TOOL_TIMEOUT_MS = 240000;

// How an object is judged: the path of its source in the tree, the module of the target that links
// it, and whether that source is the module's own.
struct Judged
{
    QString relative;
    QString module;
    bool own = true;
};

// A symbol of the SQLite library: anything in its namespace (functions, their typeinfo, vtables,
// variables), and the C API.
bool is_library_symbol(const QString& symbol)
{
    static const QRegularExpression library(
        QStringLiteral(R"(^(_Z(T[VTIS]|GV|Th[^_]*_|Tv[^_]*_[^_]*_)?Z?N[rVKRO]*6SQLite|sqlite3_))"));
    return library.match(symbol).hasMatch();
}

// A symbol that opens a connection: core's raw opener and the store's writer open, a
// SQLite::Database constructed, the C API's opens.
bool is_opening_symbol(const QString& symbol)
{
    static const QRegularExpression opening(QStringLiteral(
        R"(^(_ZN4core13open_database|_ZN4core12store_detail11open_writer|_ZN6SQLite8DatabaseC[12]|sqlite3_open))"));
    return opening.match(symbol).hasMatch();
}

// Whether the mangled `symbol` names a class whose name starts with `prefix` (as <length><name>),
// or one of `names` whole.
bool names_class(const QString& symbol, const QRegularExpression& pattern, const QStringList& names)
{
    for (auto it = pattern.globalMatch(symbol); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int length = match.captured(1).toInt();
        const QString name = match.captured(2).left(length);
        if (name.size() == length && (names.isEmpty() || names.contains(name)))
            return true;
    }
    return false;
}

// A symbol of Qt's SQL module: any of its classes (QSqlDatabase, QSqlQuery, QSqlError, ...).
bool is_qt_sql_symbol(const QString& symbol)
{
    static const QRegularExpression sql(QStringLiteral(R"((?<![0-9])([1-9][0-9]?)(QSql[A-Za-z0-9_]*))"));
    return names_class(symbol, sql, {});
}

// A symbol that loads a library at run time or looks a symbol up in one.
bool is_loading_symbol(const QString& symbol)
{
    static const QStringList functions = {QStringLiteral("dlopen"), QStringLiteral("dlmopen"), QStringLiteral("dlsym"),
                                          QStringLiteral("dlvsym")};
    static const QRegularExpression qt(QStringLiteral(R"((?<![0-9])([1-9][0-9]?)(Q[A-Za-z0-9_]*))"));
    return functions.contains(symbol) ||
           names_class(symbol, qt, {QStringLiteral("QLibrary"), QStringLiteral("QPluginLoader")});
}

bool may_use_library(const Judged& judged)
{
    return judged.own && (judged.relative.startsWith(QLatin1String("core/store/")) ||
                          QFileInfo(judged.relative).fileName().endsWith("_store.cpp"));
}

bool may_open(const Judged& judged)
{
    return judged.own && judged.module == QLatin1String("core") &&
           judged.relative.startsWith(QLatin1String("core/store/"));
}

// The first-frame loader, which loads OpenCV's module beside the executable.
bool may_load(const Judged& judged)
{
    return judged.own && judged.module == QLatin1String("core") &&
           judged.relative == QLatin1String("core/media/video_frames.cpp");
}

// "<relative>: opens a connection: <symbol>", "<relative>: uses the SQLite library: <symbol>",
// "...: uses Qt's SQL module: ...", "...: loads a library at run time: ...": one line for the first
// such symbol of each kind.
QStringList misplaced_uses(const Judged& judged, const QStringList& symbols)
{
    struct Kind
    {
        const char* what;
        bool (*is)(const QString&);
        bool allowed;
        bool seen = false;
    };
    Kind kinds[] = {
        {"opens a connection", is_opening_symbol, may_open(judged)},
        {"uses the SQLite library", is_library_symbol, may_use_library(judged)},
        {"uses Qt's SQL module", is_qt_sql_symbol, false},
        {"loads a library at run time", is_loading_symbol, may_load(judged)},
    };
    const QString name =
        judged.own ? judged.relative : QStringLiteral("%1 (in a target of %2)").arg(judged.relative, judged.module);
    QStringList found;
    for (const QString& symbol : symbols) {
        for (Kind& kind : kinds) {
            if (!kind.seen && !kind.allowed && kind.is(symbol)) {
                kind.seen = true;
                found << QStringLiteral("%1: %2: %3")
                             .arg(name, QString::fromLatin1(kind.what), testing_support::demangled(symbol));
            }
        }
    }
    return found;
}

QStringList all_symbols(const testing_support::ObjectSymbols& symbols)
{
    QStringList all(symbols.defined.cbegin(), symbols.defined.cend());
    all += QStringList(symbols.undefined.cbegin(), symbols.undefined.cend());
    all.sort(); // the first of each kind is the same in every run
    return all;
}

// Compiles and links against Qt's SQL module, as the build records show it: a product target with a
// compile that has its definition or its headers' folder (a target that links Qt6::Sql gets both),
// and a product link command that names its library (a link by file shows only there). One line
// per target.
QStringList qt_sql_in_commands(const testing_support::BuildRecords& records)
{
    QStringList found;
    QSet<QString> compiling;
    for (const testing_support::BuiltObject& object : records.objects) {
        if (!testing_support::is_product_place(object.module) || compiling.contains(object.target))
            continue;
        for (const QString& argument : object.command) {
            if (argument == QLatin1String("-DQT_SQL_LIB") || argument.endsWith(QLatin1String("/QtSql"))) {
                compiling.insert(object.target);
                found << QStringLiteral("%1 (%2): compiles %3 against Qt's SQL module (%4)")
                             .arg(object.target, object.module, records.relative(object.source), argument);
                break;
            }
        }
    }
    static const QRegularExpression library(QStringLiteral(R"(^(lib|-l)Qt\d*Sql\b)"));
    for (const testing_support::BuiltArtifact& artifact : records.artifacts) {
        if (!testing_support::is_product_place(artifact.module))
            continue;
        for (const QString& input : artifact.inputs) {
            if (library.match(QFileInfo(input).fileName()).hasMatch() || library.match(input).hasMatch()) {
                found << QStringLiteral("%1 (%2): links Qt's SQL module (%3)")
                             .arg(artifact.target, artifact.module, input);
                break;
            }
        }
    }
    found.sort();
    return found;
}

struct Scan
{
    int objects = 0;
    int library_users = 0; // objects that reference the library (the stores)
    QStringList misplaced;
    QStringList problems; // what could not be read
};

Scan scan_build(const testing_support::BuildRecords& records)
{
    Scan scan;
    scan.problems = records.problems;
    const QHash<QString, testing_support::ObjectSymbols> symbols =
        testing_support::read_product_symbols(records, testing_support::product_build_tools(), &scan.problems);
    // What a product library or executable takes in without compiling it is judged as that target's,
    // and never as a store's: a store's object is its own target's.
    for (const testing_support::ProductObject& object : testing_support::product_objects(records)) {
        ++scan.objects;
        const QStringList names = all_symbols(symbols.value(object.file));
        if (std::any_of(names.cbegin(), names.cend(), is_library_symbol))
            ++scan.library_users;
        scan.misplaced << misplaced_uses({object.relative, object.module, object.own}, names);
    }
    scan.misplaced << qt_sql_in_commands(records);
    return scan;
}

// The compile command of the build's object for `relative`, without the options that write a
// dependency file beside the build's own object.
QStringList compile_command_of(const testing_support::BuildRecords& records, const QString& relative)
{
    for (const testing_support::BuiltObject& object : records.objects) {
        if (records.relative(object.source) != relative)
            continue;
        QStringList command;
        for (qsizetype i = 0; i < object.command.size(); ++i) {
            const QString& argument = object.command.at(i);
            if (argument == QLatin1String("-MT") || argument == QLatin1String("-MF"))
                ++i;
            else if (argument != QLatin1String("-MD") && argument != QLatin1String("-MMD"))
                command << argument;
        }
        return command;
    }
    return {};
}

// Compiles `code` with `like` (a compile command of the build) in `folder`, into
// <folder>/<name>.o; the process is started and left to run.
std::unique_ptr<QProcess> start_compile(const QStringList& like, const testing_support::TempProject& folder,
                                        const QString& name, const QByteArray& code)
{
    folder.write(name + QStringLiteral(".cpp"), code);
    QStringList arguments = like;
    arguments[arguments.indexOf(QStringLiteral("-o")) + 1] = folder.file(name + QStringLiteral(".o"));
    arguments[arguments.indexOf(QStringLiteral("-c")) + 1] = folder.file(name + QStringLiteral(".cpp"));
    auto compiler = std::make_unique<QProcess>();
    compiler->setProcessChannelMode(QProcess::MergedChannels);
    compiler->setWorkingDirectory(BUILD_DIR);
    compiler->start(arguments.first(), arguments.mid(1));
    return compiler;
}

const char* const PRELUDE = R"cpp(
#include "core/base/database.h"
#include "core/store/take_store.h"
#include "core/store/transactions.h"
#include "core/store/write_access.h"
#include <QLibrary>
#include <QPluginLoader>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <SQLiteCpp/SQLiteCpp.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <string>
)cpp";

// The rows that load libraries need no Qt or store header, which take most of a compile's time.
const char* const LOADING_PRELUDE = "#include <dlfcn.h>\n";

} // namespace

TEST(StoreSymbols, TheCheckFindsEveryPlantedUseAndPassesTheDoors)
{
    struct Row
    {
        const char* name;
        const char* source; // the path the object is judged as
        const char* code;
        bool misplaced;
        const char* module = nullptr; // of the target that compiles it: the source's own if none
        const char* prelude = PRELUDE;
    };
    const Row rows[] = {
        // The wrong doors: the raw opener, read-write and creating.
        {"read_write_open", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { auto db = core::open_database(p, core::DbOpen::ReadWrite); }", true},
        {"creating_open", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { auto db = core::open_database(p, core::DbOpen::CreateIfMissing); }", true},
        // The library, however it is spelled.
        {"statement", "storyboard/videos/VideoCard.cpp",
         "int f(const QString& p) { auto db = core::open_reader(p);\n"
         "  SQLite::Statement q(*db, \"SELECT COUNT(*) FROM takes\"); q.executeStep(); return q.getColumn(0).getInt(); "
         "}",
         true},
        {"macro", "storyboard/videos/VideoCard.cpp",
         "#define RUN(db, text) (db).exec(text)\n"
         "void f(const QString& p) { auto db = core::open_reader(p); RUN(*db, \"DELETE FROM takes\"); }",
         true},
        {"plus_equals", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { auto db = core::open_reader(p); std::string sql = \"DEL\";\n"
         "  sql += \"ETE FROM takes\"; db->exec(sql); }",
         true},
        {"c_api", "storyboard/videos/VideoCard.cpp",
         "void f(const char* p) { sqlite3* raw = nullptr; sqlite3_open_v2(p, &raw, SQLITE_OPEN_READWRITE, nullptr);\n"
         "  sqlite3_exec(raw, \"DELETE FROM takes\", nullptr, nullptr, nullptr); sqlite3_close(raw); }",
         true},
        {"type_alias", "storyboard/videos/VideoCard.cpp",
         "using Db = SQLite::Database;\n"
         "void f(const std::string& p) { Db db(p, SQLite::OPEN_READWRITE); db.exec(\"DELETE FROM takes\"); }",
         true},
        {"library_error", "storyboard/videos/VideoCard.cpp",
         "bool f(const std::exception& e) { return dynamic_cast<const SQLite::Exception*>(&e) != nullptr; }", true},
        {"transaction", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { auto db = core::open_for_writing_or_throw(p); SQLite::Transaction t(*db);\n"
         "  t.commit(); }",
         true},
        {"made_unique", "storyboard/videos/VideoCard.cpp",
         "auto f(const std::string& p) { return std::make_unique<SQLite::Database>(p, SQLite::OPEN_READONLY); }", true},
        {"made_new", "shots/page/ShotsPage.cpp",
         "SQLite::Database* f(const std::string& p) { return new SQLite::Database(p); }", true},
        {"global_connection", "storyboard/videos/VideoCard.cpp",
         "namespace { SQLite::Database shared_db(\":memory:\"); }\nint f() { return shared_db.tableExists(\"a\"); }",
         true},
        {"store_transaction", "storyboard/videos/video_store.cpp",
         "void f(SQLite::Database& db) { SQLite::Transaction t(db); t.commit(); }", false},
        {"store_made_unique", "storyboard/videos/video_store.cpp",
         "auto f(const std::string& p) { return std::make_unique<SQLite::Database>(p, SQLite::OPEN_READONLY); }", true},
        {"unique_ptr_of_the_library", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { std::unique_ptr<SQLite::Database> db(core::open_reader(p).release()); }", true},
        // A store may use the library, but it opens nothing itself.
        {"store_opens", "storyboard/videos/video_store.cpp",
         "void f(const std::string& p) { SQLite::Database db(p, SQLite::OPEN_READWRITE); }", true},
        // The doors and what a feature does with them.
        {"reader", "storyboard/videos/VideoCard.cpp",
         "std::size_t f(const QString& p) { const core::Connection db = core::open_reader(p); return "
         "core::all_takes(*db).size(); }",
         false},
        {"reader_or_null", "storyboard/videos/VideoCard.cpp",
         "bool f(const QString& p) { QString error; try { auto db = core::try_open_reader(p, &error);\n"
         "  return db && !core::all_takes(*db).empty(); } catch (const std::exception& e) { return "
         "core::is_database_error(e); } }",
         false},
        {"writer", "storyboard/videos/VideoCard.cpp",
         "void f(const QString& p) { auto db = core::open_for_writing_or_throw(p); core::ImmediateTransaction t(*db);\n"
         "  t.commit(); }",
         false},
        {"sql_in_a_label", "storyboard/videos/VideoCard.cpp",
         "const char* f() { return \"SQLite::Database db(path); sqlite3_open(p)\"; }", false},
        {"store_reads", "storyboard/videos/video_store.cpp",
         "int f(SQLite::Database& db) { SQLite::Statement q(db, \"SELECT COUNT(*) FROM takes\"); q.executeStep();\n"
         "  return q.getColumn(0).getInt(); }",
         false},
        {"core_store_opens", "core/store/take_store.cpp",
         "void f(const std::string& p) { SQLite::Database db(p, SQLite::OPEN_READWRITE); }", false},
        // A store's source compiled into another module's library is that module's.
        {"store_source_in_a_feature", "core/store/take_store.cpp",
         "void f(const std::string& p) { SQLite::Database db(p, SQLite::OPEN_READWRITE); }", true, "storyboard"},
        {"feature_store_in_another_feature", "storyboard/videos/video_store.cpp",
         "int f(SQLite::Database& db) { SQLite::Statement q(db, \"SELECT COUNT(*) FROM takes\"); q.executeStep();\n"
         "  return q.getColumn(0).getInt(); }",
         true, "shots"},
        // The library loaded at run time, and Qt's SQL module, anywhere.
        {"dlopen_sqlite", "storyboard/videos/VideoCard.cpp",
         "bool f() { void* h = dlopen(\"libsqlite3.so.0\", RTLD_NOW); return h && dlsym(h, \"sqlite3_open_v2\"); }",
         true, nullptr, LOADING_PRELUDE},
        {"dlvsym", "storyboard/videos/VideoCard.cpp", "void* f(void* h) { return dlvsym(h, \"sqlite3_exec\", \"\"); }",
         true, nullptr, LOADING_PRELUDE},
        {"qlibrary", "storyboard/videos/VideoCard.cpp",
         "bool f() { QLibrary sqlite(QStringLiteral(\"sqlite3\")); return sqlite.resolve(\"sqlite3_open\"); }", true},
        {"qlibrary_static", "storyboard/videos/VideoCard.cpp",
         "bool f() { return QLibrary::resolve(QStringLiteral(\"sqlite3\"), \"sqlite3_open\") != nullptr; }", true},
        {"plugin_loader", "storyboard/videos/VideoCard.cpp",
         "bool f() { QPluginLoader loader(QStringLiteral(\"qsqlite\")); return loader.load(); }", true},
        {"qt_sql_database", "storyboard/videos/VideoCard.cpp",
         "bool f() { QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral(\"QSQLITE\")); return db.open(); }",
         true},
        {"qt_sql_query", "storyboard/videos/VideoCard.cpp",
         "bool f() { QSqlQuery q; return q.exec(QStringLiteral(\"DELETE FROM takes\")); }", true},
        {"qt_sql_in_the_store", "core/store/take_store.cpp",
         "bool f() { QSqlQuery q; return q.exec(QStringLiteral(\"DELETE FROM takes\")); }", true},
        {"loader_elsewhere_in_core", "core/media/video_thumbnails.cpp",
         "void* f(const char* m) { void* h = dlopen(m, RTLD_NOW | RTLD_LOCAL); return h ? dlsym(h, \"f\") : nullptr; }",
         true, nullptr, LOADING_PRELUDE},
        {"frame_loader_in_a_feature", "core/media/video_frames.cpp",
         "void* f(const char* m) { void* h = dlopen(m, RTLD_NOW | RTLD_LOCAL); return h ? dlsym(h, \"f\") : nullptr; }",
         true, "storyboard", LOADING_PRELUDE},
        // The first-frame loader loads OpenCV's module.
        {"frame_loader", "core/media/video_frames.cpp",
         "void* f(const char* m) { void* h = dlopen(m, RTLD_NOW | RTLD_LOCAL); return h ? dlsym(h, \"f\") : nullptr; }",
         false, nullptr, LOADING_PRELUDE},
    };
    const testing_support::BuildRecords records = testing_support::product_build_records();
    QStringList like = compile_command_of(records, QStringLiteral("storyboard/videos/VideoCard.cpp"));
    ASSERT_FALSE(like.isEmpty()) << "no compile of storyboard/videos/VideoCard.cpp in the build's records";
    ASSERT_TRUE(like.contains(QStringLiteral("-o")) && like.contains(QStringLiteral("-c")));
    // The compiler itself, without a launcher such as ccache in front of it, and without debugging
    // information, which the symbols do not need.
    if (QFileInfo(like.first()).fileName() == QLatin1String("ccache"))
        like.removeFirst();
    like.removeAll(QStringLiteral("-g"));
    testing_support::TempProject folder;
    // A few compiles at a time: each waited for starts the one COMPILES_AT_ONCE rows on.
    constexpr size_t COMPILES_AT_ONCE = 4;
    std::vector<std::unique_ptr<QProcess>> compiles(std::size(rows));
    const auto start = [&](size_t i) {
        if (i < std::size(rows))
            compiles[i] = start_compile(like, folder, QString::fromLatin1(rows[i].name),
                                        QByteArray(rows[i].prelude) + rows[i].code + '\n');
    };
    for (size_t i = 0; i < COMPILES_AT_ONCE; ++i)
        start(i);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        QProcess& compiler = *compiles[i];
        const bool finished = compiler.waitForFinished(TOOL_TIMEOUT_MS);
        start(i + COMPILES_AT_ONCE);
        ASSERT_TRUE(finished);
        ASSERT_EQ(compiler.exitCode(), 0) << compiler.readAll().toStdString();
        QStringList problems;
        const QString object = folder.file(QString::fromLatin1(row.name) + QStringLiteral(".o"));
        const QStringList symbols =
            all_symbols(testing_support::read_symbols({object}, QStringLiteral(ZEPRA_NM), &problems).value(object));
        ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(symbols.isEmpty());
        const QString source = QString::fromLatin1(row.source);
        const QString module = row.module ? QString::fromLatin1(row.module) : source.section(QLatin1Char('/'), 0, 0);
        const QStringList found =
            misplaced_uses({source, module, source.section(QLatin1Char('/'), 0, 0) == module}, symbols);
        EXPECT_EQ(!found.isEmpty(), row.misplaced) << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(StoreSymbols, OnlyTheStoresUseTheLibraryAndOnlyCoreStoreOpensAConnection)
{
    const Scan scan = scan_build(testing_support::product_build_records());
    EXPECT_TRUE(scan.problems.isEmpty()) << scan.problems.join(QLatin1Char('\n')).toStdString();
    // The product has hundreds of sources, and the stores' objects use the library: a scan that
    // read few, or saw no use at all, read the wrong files.
    EXPECT_GT(scan.objects, 300);
    EXPECT_GT(scan.library_users, 15);
    EXPECT_TRUE(scan.misplaced.isEmpty()) << "Outside the stores:\n"
                                          << scan.misplaced.join(QLatin1Char('\n')).toStdString();
}

TEST(StoreSymbols, TheCheckFindsATargetThatCompilesOrLinksQtSql)
{
    // A storyboard library that links Qt6::Sql (its compiles and the program's link show it), and
    // storyboard executables that link its library by file and by name; one that links Qt Core.
    testing_support::GuardTree tree;
    tree.plant(QStringLiteral("storyboard"), QStringLiteral("qt_sql"), "int plant_qt_sql() { return 1; }\n",
               "find_package(Qt6 6.4 REQUIRED COMPONENTS Core Sql GLOBAL)\ntarget_link_libraries(@ PRIVATE Qt6::Sql)");
    tree.write(QStringLiteral("storyboard/tool.cpp"), "int main() { return 0; }\n");
    tree.add_cmake(QStringLiteral("storyboard"),
                   "add_executable(zepra_storyboard_sql_file tool.cpp)\n"
                   "target_link_libraries(zepra_storyboard_sql_file PRIVATE "
                   "$<TARGET_FILE:Qt6::Sql>)\n"
                   "add_executable(zepra_storyboard_sql_name tool.cpp)\n"
                   "target_link_libraries(zepra_storyboard_sql_name PRIVATE -lQt6Sql)\n"
                   "add_executable(zepra_storyboard_core_tool tool.cpp)\n"
                   "target_link_libraries(zepra_storyboard_core_tool PRIVATE Qt6::Core)\n");
    const QString error = tree.build();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const testing_support::BuildRecords records = tree.records();
    ASSERT_TRUE(records.problems.isEmpty()) << records.problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found = qt_sql_in_commands(records);
    EXPECT_EQ(testing_support::finding_targets(found).join(QLatin1Char('\n')).toStdString(),
              "zepra\nzepra_storyboard_qt_sql\nzepra_storyboard_sql_file\nzepra_storyboard_sql_name")
        << found.join(QLatin1Char('\n')).toStdString();
}
