// What the built objects use of the database, read from their symbols (nm), so that no spelling
// hides it (a macro, a type alias, a statement built with +=, the C API):
// - only the objects of core/store and of the *_store files use the SQLite library (SQLite::...,
//   sqlite3_...); feature code holds a core::Connection, whose closing is core's own;
// - only core/store opens a connection: the raw opener core::open_database, the store's writer
//   open, a SQLite::Database constructed, sqlite3_open*. Features read through core::open_reader
//   and write through core::open_for_writing, which checks that this process holds the project.
// The objects are those of every product source in the build's compile_commands.json: the static
// libraries' members (nm on the archive), and the objects of the executables.

#include "tests/support/TempProject.h"

#include "core/base/json_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

const QString SOURCE_DIR = QStringLiteral(ZEPRA_SOURCE_DIR);
const QString BUILD_DIR = QStringLiteral(ZEPRA_BUILD_DIR);
constexpr int TOOL_TIMEOUT_MS = 240000;

// One product source of the build: its path relative to the source folder, its object and the
// command that compiles it.
struct CompiledSource
{
    QString relative;
    QString object; // absolute
    QStringList arguments;
    qsizetype object_argument = -1; // index of the object after "-o"
    qsizetype source_argument = -1; // index of the source after "-c"
};

bool is_product_source(const QString& relative)
{
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) || !relative.contains('/'))
        return false;
    const QString top = relative.section(QLatin1Char('/'), 0, 0);
    return top != QLatin1String("tests") && top != QLatin1String("bench") && top != QLatin1String("build") &&
           QFileInfo::exists(QDir(SOURCE_DIR).filePath(top + QStringLiteral("/CMakeLists.txt")));
}

std::vector<CompiledSource> compiled_sources()
{
    QFile file(QDir(BUILD_DIR).filePath(QStringLiteral("compile_commands.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const core::Json entries = core::Json::parse(file.readAll().toStdString(), nullptr, false);
    std::vector<CompiledSource> sources;
    if (!entries.is_array())
        return sources;
    const QDir source_dir(QFileInfo(SOURCE_DIR).canonicalFilePath());
    for (const core::Json& entry : entries) {
        const QString path = QString::fromStdString(entry.value("file", std::string()));
        const QString relative = source_dir.relativeFilePath(QFileInfo(path).canonicalFilePath());
        if (!is_product_source(relative))
            continue;
        CompiledSource compiled{relative, QString(),
                                QProcess::splitCommand(QString::fromStdString(entry.value("command", std::string())))};
        for (qsizetype i = 0; i + 1 < compiled.arguments.size(); ++i) {
            if (compiled.arguments.at(i) == QLatin1String("-o"))
                compiled.object_argument = i + 1;
            else if (compiled.arguments.at(i) == QLatin1String("-c"))
                compiled.source_argument = i + 1;
        }
        if (compiled.object_argument < 0)
            continue;
        const QDir directory(QString::fromStdString(entry.value("directory", std::string())));
        compiled.object = QDir::cleanPath(directory.absoluteFilePath(compiled.arguments.at(compiled.object_argument)));
        sources.push_back(compiled);
    }
    return sources;
}

// Every symbol (defined or referenced) of each object nm lists in `file` (an object or an archive),
// by the member's name ("x.cpp.o" for the object x.cpp.o and for the archive member x.cpp.o).
QHash<QString, QStringList> symbols_by_member(const QString& file, QString* error)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-A"), QStringLiteral("-P"), file});
    if (!nm.waitForFinished(TOOL_TIMEOUT_MS) || nm.exitStatus() != QProcess::NormalExit || nm.exitCode() != 0) {
        *error = QStringLiteral("nm %1 failed: %2").arg(file, QString::fromLocal8Bit(nm.readAllStandardError()));
        return {};
    }
    // "<archive>[<member>]: <symbol> <type> ..." or "<object>: <symbol> <type> ..."
    static const QRegularExpression line(QStringLiteral(R"(^(.*?)(?:\[([^\]]+)\])?: (\S+) \S)"));
    QHash<QString, QStringList> symbols;
    for (const QByteArray& raw : nm.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            continue;
        const QString member =
            match.captured(2).isEmpty() ? QFileInfo(match.captured(1)).fileName() : match.captured(2);
        symbols[member] << match.captured(3);
    }
    return symbols;
}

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

bool may_use_library(const QString& relative)
{
    return relative.startsWith(QLatin1String("core/store/")) || QFileInfo(relative).fileName().endsWith("_store.cpp");
}

bool may_open(const QString& relative)
{
    return relative.startsWith(QLatin1String("core/store/"));
}

QString demangled(const QString& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : symbol;
}

// "<relative>: opens a connection: <symbol>" / "<relative>: uses the SQLite library: <symbol>", one
// line for the first such symbol of each kind.
QStringList misplaced_uses(const QString& relative, const QStringList& symbols)
{
    QStringList found;
    bool library = false;
    bool opening = false;
    for (const QString& symbol : symbols) {
        if (!opening && !may_open(relative) && is_opening_symbol(symbol)) {
            opening = true;
            found << relative + QStringLiteral(": opens a connection: ") + demangled(symbol);
        }
        if (!library && !may_use_library(relative) && is_library_symbol(symbol)) {
            library = true;
            found << relative + QStringLiteral(": uses the SQLite library: ") + demangled(symbol);
        }
    }
    return found;
}

// The static library an object was archived into: <target folder>/lib<target>.a beside the
// CMakeFiles/<target>.dir/ that holds the object; empty for the objects of an executable.
QString archive_of(const QString& object)
{
    static const QRegularExpression target(QStringLiteral(R"(^(.*)/CMakeFiles/([^/]+)\.dir/)"));
    const QRegularExpressionMatch match = target.match(object);
    if (!match.hasMatch())
        return QString();
    const QString archive = QStringLiteral("%1/lib%2.a").arg(match.captured(1), match.captured(2));
    return QFileInfo::exists(archive) ? archive : QString();
}

struct Scan
{
    int objects = 0;
    int library_users = 0; // objects that reference the library (the stores)
    QStringList misplaced;
    QStringList problems; // what could not be read
};

Scan scan_build()
{
    Scan scan;
    const std::vector<CompiledSource> sources = compiled_sources();
    // The archives' members by archive, then each source's symbols by its object.
    QHash<QString, std::vector<const CompiledSource*>> by_archive;
    std::vector<const CompiledSource*> loose;
    for (const CompiledSource& source : sources) {
        const QString archive = archive_of(source.object);
        if (archive.isEmpty())
            loose.push_back(&source);
        else
            by_archive[archive].push_back(&source);
    }
    const auto judge = [&scan](const CompiledSource& source, const QStringList& symbols) {
        ++scan.objects;
        for (const QString& symbol : symbols) {
            if (is_library_symbol(symbol)) {
                ++scan.library_users;
                break;
            }
        }
        scan.misplaced << misplaced_uses(source.relative, symbols);
    };
    for (auto it = by_archive.cbegin(); it != by_archive.cend(); ++it) {
        QString error;
        const QHash<QString, QStringList> members = symbols_by_member(it.key(), &error);
        if (!error.isEmpty()) {
            scan.problems << error;
            continue;
        }
        QHash<QString, int> named;
        for (const CompiledSource* source : it.value())
            ++named[QFileInfo(source->object).fileName()];
        for (const CompiledSource* source : it.value()) {
            const QString member = QFileInfo(source->object).fileName();
            if (named.value(member) > 1)
                scan.problems << QStringLiteral("%1: two sources of %2 give the member %3")
                                     .arg(source->relative, it.key(), member);
            else if (!members.contains(member))
                scan.problems << QStringLiteral("%1: not in %2 (not built?)").arg(source->relative, it.key());
            else
                judge(*source, members.value(member));
        }
    }
    for (const CompiledSource* source : loose) {
        if (!QFileInfo::exists(source->object)) {
            scan.problems << source->relative + QStringLiteral(": no object (not built?)");
            continue;
        }
        QString error;
        const QHash<QString, QStringList> symbols = symbols_by_member(source->object, &error);
        if (!error.isEmpty())
            scan.problems << error;
        else
            judge(*source, symbols.value(QFileInfo(source->object).fileName()));
    }
    return scan;
}

// Compiles `code` as the build compiles storyboard/videos/VideoCard.cpp, in `folder`, into
// <folder>/<name>.o; the process is started and left to run.
std::unique_ptr<QProcess> start_compile(const CompiledSource& like, const testing_support::TempProject& folder,
                                        const QString& name, const QByteArray& code)
{
    folder.write(name + QStringLiteral(".cpp"), code);
    QStringList arguments = like.arguments;
    arguments[like.object_argument] = folder.file(name + QStringLiteral(".o"));
    arguments[like.source_argument] = folder.file(name + QStringLiteral(".cpp"));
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
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <string>
)cpp";

} // namespace

TEST(StoreSymbols, TheCheckFindsEveryPlantedUseAndPassesTheDoors)
{
    struct Row
    {
        const char* name;
        const char* source; // the path the object is judged as
        const char* code;
        bool misplaced;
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
    };
    const std::vector<CompiledSource> sources = compiled_sources();
    const CompiledSource* like = nullptr;
    for (const CompiledSource& source : sources) {
        if (source.relative == QLatin1String("storyboard/videos/VideoCard.cpp"))
            like = &source;
    }
    ASSERT_NE(like, nullptr) << "no compile command for storyboard/videos/VideoCard.cpp in compile_commands.json";
    ASSERT_GE(like->source_argument, 0);
    testing_support::TempProject folder;
    // A few compiles at a time: each waited for starts the one COMPILES_AT_ONCE rows on.
    constexpr size_t COMPILES_AT_ONCE = 4;
    std::vector<std::unique_ptr<QProcess>> compiles(std::size(rows));
    const auto start = [&](size_t i) {
        if (i < std::size(rows))
            compiles[i] = start_compile(*like, folder, QString::fromLatin1(rows[i].name),
                                        QByteArray(PRELUDE) + rows[i].code + '\n');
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
        QString error;
        const QString object = folder.file(QString::fromLatin1(row.name) + QStringLiteral(".o"));
        const QStringList symbols = symbols_by_member(object, &error).value(QFileInfo(object).fileName());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_FALSE(symbols.isEmpty());
        const QStringList found = misplaced_uses(QString::fromLatin1(row.source), symbols);
        EXPECT_EQ(!found.isEmpty(), row.misplaced) << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(StoreSymbols, OnlyTheStoresUseTheLibraryAndOnlyCoreStoreOpensAConnection)
{
    const Scan scan = scan_build();
    EXPECT_TRUE(scan.problems.isEmpty()) << scan.problems.join(QLatin1Char('\n')).toStdString();
    // The product has hundreds of sources, and the stores' objects use the library: a scan that
    // read few, or saw no use at all, read the wrong files.
    EXPECT_GT(scan.objects, 300);
    EXPECT_GT(scan.library_users, 15);
    EXPECT_TRUE(scan.misplaced.isEmpty()) << "Outside the stores:\n"
                                          << scan.misplaced.join(QLatin1Char('\n')).toStdString();
}
