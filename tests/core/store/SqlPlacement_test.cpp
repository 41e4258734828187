// SQL text stands only in core/store and in files named *_store.cpp / *_store.h. This reads the
// product sources (every top-level module folder with a CMakeLists.txt, tests and benchmarks left
// out) and lists each line that holds an SQL statement elsewhere.

#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace
{

// A string literal that opens with an SQL keyword, as the pre-stop check of the repository reads it.
bool holds_sql(const QString& line)
{
    static const QRegularExpression statement(
        QStringLiteral(R"re("(SELECT|INSERT|UPDATE|DELETE|CREATE|PRAGMA|ALTER|BEGIN|COMMIT|ROLLBACK)\b)re"));
    return statement.match(line).hasMatch();
}

// True for a source path (relative to the source folder, forward slashes) where SQL may stand.
bool may_hold_sql(const QString& relative)
{
    const QString name = QFileInfo(relative).fileName();
    return relative.startsWith(QLatin1String("core/store/")) || name.endsWith(QLatin1String("_store.cpp")) ||
           name.endsWith(QLatin1String("_store.h"));
}

// The product's module folders: top-level folders with their own CMakeLists.txt (a build folder
// has none), tests and benchmarks left out.
QStringList module_folders(const QDir& source)
{
    QStringList folders;
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String("tests") && name != QLatin1String("bench") &&
            QFileInfo::exists(source.filePath(name + QStringLiteral("/CMakeLists.txt")))) {
            folders << name;
        }
    }
    return folders;
}

struct Scan
{
    int files = 0;
    QStringList misplaced; // "path:line: text"
};

Scan scan_product_sources(const QString& source_dir)
{
    const QDir source(source_dir);
    Scan scan;
    for (const QString& folder : module_folders(source)) {
        scan.files += testing_support::read_source_lines(
            source, folder, [&scan](const QString& relative, int number, const QString& line) {
                if (number == 0 || (!may_hold_sql(relative) && holds_sql(line))) {
                    scan.misplaced << QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(line.trimmed());
                }
            });
    }
    return scan;
}

} // namespace

TEST(SqlPlacement, TheCheckReadsSqlStatementsAndTheFilesWhereTheyMayStand)
{
    const std::pair<const char*, bool> lines[] = {
        {R"l(SQLite::Statement query(db, "SELECT shot_id FROM shots");)l", true},
        {R"l(db.exec("ALTER TABLE takes ADD COLUMN starred INTEGER DEFAULT 0");)l", true},
        {R"l(statements << QStringLiteral("CREATE INDEX IF NOT EXISTS i ON takes(shot_id)");)l", true},
        {R"l(db.exec("BEGIN IMMEDIATE");)l", true},
        {R"l(label->setText(tr("Selected shots"));)l", false},
        {R"l(button->setText("UPDATED");)l", false},
        {R"l(// SELECT the shot first, then UPDATE it)l", false},
    };
    for (const auto& [line, sql] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(holds_sql(QString::fromUtf8(line)), sql);
    }
    const std::pair<const char*, bool> paths[] = {
        {"core/store/take_store.cpp", true},
        {"core/store/ShotNameMapping.cpp", true},
        {"cleanup/engine/cleanup_store.cpp", true},
        {"storyboard/images/starring_store.h", true},
        {"storyboard/images/starring_reports.cpp", false},
        {"core/base/database.cpp", false},
        {"storyboard/videos/store_access.cpp", false},
    };
    for (const auto& [path, allowed] : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(may_hold_sql(QString::fromLatin1(path)), allowed);
    }
}

TEST(SqlPlacement, NoProductFileOutsideTheStoresHoldsAnSqlStatement)
{
    const Scan scan = scan_product_sources(QStringLiteral(ZEPRA_SOURCE_DIR));
    // The product has hundreds of source files: a scan that read few looked in the wrong place.
    EXPECT_GT(scan.files, 200);
    EXPECT_TRUE(scan.misplaced.isEmpty()) << "SQL outside core/store and the *_store files:\n"
                                          << scan.misplaced.join(QLatin1Char('\n')).toStdString();
}
