// SQL text stands only in core/store and in files named *_store.cpp / *_store.h, and so does the
// library's own transaction; a SQLite::Database is constructed in core/store alone. Feature code
// writes through the store's write entry and its one kind of write transaction
// (core::ImmediateTransaction), and reads through core::open_reader (with core::ReadTransaction for
// one snapshot over several statements). This reads the product sources (every top-level module
// folder with a CMakeLists.txt, tests and benchmarks left out) and lists each line that holds an SQL
// statement, a SQLite::Transaction or a SQLite::Database constructed elsewhere. Ordinary text that
// opens with the same words ("select the takes from the list", "delete from disk?") is no
// statement. What the built objects use of the library, whatever its spelling, is StoreSymbols'.

#include "tests/support/product_sources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace
{

// A C++ source split into its string literals and its code, comments left out.
struct Lexed
{
    struct Literal
    {
        int line = 1;    // where it opens
        QString text;    // its characters between the quotes (escapes as written)
        qsizetype begin; // its place in `code` (an empty "" stands there)
        qsizetype end;
    };
    std::vector<Literal> literals;
    QString code; // the source with every comment and literal emptied, line feeds kept
};

bool is_identifier_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The identifier that stands right before `end` in `code` (a literal's prefix such as R or u8R).
QString identifier_before(const QString& code, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && is_identifier_char(code.at(begin - 1))) {
        --begin;
    }
    return code.mid(begin, end - begin);
}

Lexed lex(const QString& text)
{
    Lexed lexed;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto take_until = [&](qsizetype stop, qsizetype skip) {
        // Line feeds inside a comment or a literal stay in the code so line numbers hold.
        for (qsizetype k = i; k < stop && k < n; ++k) {
            if (text.at(k) == QLatin1Char('\n')) {
                ++line;
                lexed.code += QLatin1Char('\n');
            }
        }
        i = std::min(n, stop + skip);
    };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('/')) {
            const qsizetype stop = text.indexOf(QLatin1Char('\n'), i);
            take_until(stop < 0 ? n : stop, 0);
        } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype stop = text.indexOf(QLatin1String("*/"), i + 2);
            take_until(stop < 0 ? n : stop, 2);
        } else if (c == QLatin1Char('"')) {
            const QString prefix = identifier_before(lexed.code, lexed.code.size());
            const bool raw = prefix.endsWith(QLatin1Char('R')) &&
                             (prefix.size() == 1 || prefix == QLatin1String("u8R") || prefix == QLatin1String("uR") ||
                              prefix == QLatin1String("UR") || prefix == QLatin1String("LR"));
            Lexed::Literal literal{line, QString(), lexed.code.size(), lexed.code.size() + 2};
            qsizetype stop = n;
            qsizetype content = i + 1;
            qsizetype skip = 1;
            if (raw) {
                const qsizetype open = text.indexOf(QLatin1Char('('), i + 1);
                const QString close = QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
                content = open + 1;
                stop = open < 0 ? n : text.indexOf(close, content);
                skip = close.size();
            } else {
                for (qsizetype k = content; k < n; ++k) {
                    if (text.at(k) == QLatin1Char('\\')) {
                        ++k;
                    } else if (text.at(k) == QLatin1Char('"')) {
                        stop = k;
                        break;
                    } else if (text.at(k) == QLatin1Char('\n')) {
                        stop = k; // unterminated: the line feed stays in the code
                        skip = 0;
                        break;
                    }
                }
            }
            if (stop < 0) {
                stop = n;
            }
            literal.text = text.mid(content, stop - content);
            lexed.code += QStringLiteral("\"\"");
            i = content;
            take_until(stop, skip);
            literal.end = lexed.code.size();
            lexed.literals.push_back(literal);
        } else if (c == QLatin1Char('\'') && (i == 0 || !text.at(i - 1).isLetterOrNumber())) {
            // A character literal (a quote after a digit separates digits instead).
            qsizetype k = i + 1;
            while (k < n && text.at(k) != QLatin1Char('\'') && text.at(k) != QLatin1Char('\n')) {
                k += text.at(k) == QLatin1Char('\\') ? 2 : 1;
            }
            lexed.code += QStringLiteral("''");
            i = k < n && text.at(k) == QLatin1Char('\n') ? k : std::min(n, k + 1);
        } else {
            if (c == QLatin1Char('\n')) {
                ++line;
            }
            lexed.code += c;
            ++i;
        }
    }
    return lexed;
}

// One SQL statement kind: its opening keyword and what must follow it, matched in any letter case
// from the start of a literal (leading white space allowed).
struct StatementRule
{
    QRegularExpression pattern; // the keyword in the named group "keyword"
};

const std::vector<StatementRule>& statement_rules()
{
    static const std::vector<StatementRule> rules = [] {
        const char* const patterns[] = {
            R"((?<keyword>SELECT)\s+(DISTINCT\s+|ALL\s+)?(\*|[\w.]+\s*\(|[\w.]+\s*,|[^;]*?\bFROM\b))",
            R"((?<keyword>INSERT)\s+(OR\s+\w+\s+)?INTO\b)",
            R"((?<keyword>REPLACE)\s+INTO\b)",
            R"((?<keyword>UPDATE)\s+(OR\s+\w+\s+)?[\w."`\[\]]+\s+SET\b)",
            R"((?<keyword>DELETE)\s+FROM\b)",
            R"((?<keyword>DROP)\s+(TABLE|INDEX|VIEW|TRIGGER)\b)",
            R"((?<keyword>CREATE)\s+((UNIQUE|TEMP|TEMPORARY|VIRTUAL)\s+)?(TABLE|INDEX|VIEW|TRIGGER)\b)",
            R"((?<keyword>ALTER)\s+TABLE\b)",
            R"((?<keyword>PRAGMA)\s+[\w.]+\s*([=(;]|$))",
            R"((?<keyword>WITH)\s+(RECURSIVE\s+)?\w+\s*(\([^)]*\)\s*)?AS\s*\()",
            R"((?<keyword>SAVEPOINT)(\s+\w*)?\s*;?\s*$)",
            R"((?<keyword>RELEASE)(\s+SAVEPOINT)?\s+\w*\s*;?\s*$)",
            R"((?<keyword>BEGIN)(\s+(DEFERRED|IMMEDIATE|EXCLUSIVE))?(\s+TRANSACTION)?\s*;?\s*$)",
            R"((?<keyword>COMMIT|END)(\s+TRANSACTION)?\s*;?\s*$)",
            R"((?<keyword>ROLLBACK)(\s+TRANSACTION)?(\s+TO(\s+SAVEPOINT)?(\s+\w*)?)?\s*;?\s*$)",
        };
        std::vector<StatementRule> made;
        for (const char* pattern : patterns) {
            made.push_back({QRegularExpression(QStringLiteral(R"(^\s*)") + QString::fromLatin1(pattern),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption)});
        }
        return made;
    }();
    return rules;
}

// Text that reads as an English sentence although it opens with an SQL keyword ("select the takes
// from the list", "delete from disk?"): outside its quotes it holds a word that SQL never uses
// ("the", "an", "this", "these", "those", "your"), or its last word is closed by "?", "!" or "." as
// a sentence ends (in SQL a "?" stands apart, after an operator, a comma or a bracket).
bool reads_as_a_sentence(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral(R"('[^']*'|"[^"]*")"));
    static const QRegularExpression english(QStringLiteral(R"(\b(the|an|this|these|those|your)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sentence_end(QStringLiteral(R"(\w[?!.]\s*$)"));
    QString bare = text;
    bare.replace(quoted, QStringLiteral(" "));
    return english.match(bare).hasMatch() || sentence_end.match(bare).hasMatch();
}

// An SQL statement at the start of `text`. A keyword written as an English word is ("Select",
// "Update", "Delete": capitalised, the rest in lower case) counts only when the text also shows
// SQL of its own: "*", "=", an identifier with "_" or a keyword in capitals. Text that reads as a
// sentence is no statement.
bool opens_with_sql(const QString& text)
{
    if (reads_as_a_sentence(text)) {
        return false;
    }
    static const QRegularExpression sql_sign(QStringLiteral(
        R"([*=]|\b[A-Za-z]\w*_\w+\b|\b(FROM|WHERE|SET|INTO|VALUES|TABLE|INDEX|VIEW|TRIGGER|JOIN|ORDER|GROUP|LIMIT|AS|SAVEPOINT|TRANSACTION|IMMEDIATE|DEFERRED|EXISTS|NULL)\b)"));
    for (const StatementRule& rule : statement_rules()) {
        const QRegularExpressionMatch match = rule.pattern.match(text);
        if (!match.hasMatch()) {
            continue;
        }
        const QString keyword = match.captured(QStringLiteral("keyword"));
        if (keyword == keyword.toUpper() || keyword == keyword.toLower() ||
            sql_sign.match(text, match.capturedEnd(QStringLiteral("keyword"))).hasMatch()) {
            return true;
        }
    }
    return false;
}

// True when only white space, "+", "<<", "%", parentheses and the string wrappers stand between
// two literals, so that the program joins them into one text.
bool joins(const QString& between)
{
    static const QRegularExpression glue(QStringLiteral(
        R"(^(\s|\+|<<|%|\(|\)|QStringLiteral|QLatin1String|QLatin1StringView|QByteArrayLiteral|QString::fromUtf8|QString::fromLatin1|u8R|uR|UR|LR|R|u8|u|U|L)*$)"));
    return glue.match(between).hasMatch();
}

// The library's own transaction, in code (comments and literals emptied).
bool uses_library_transaction(const QString& code_line)
{
    static const QRegularExpression transaction(QStringLiteral(R"(\bSQLite\s*::\s*Transaction\b)"));
    return transaction.match(code_line).hasMatch();
}

// A connection constructed in code: a variable, a temporary, make_unique/make_shared or new.
bool constructs_connection(const QString& code_line)
{
    static const QRegularExpression connection(QStringLiteral(
        R"(\bSQLite\s*::\s*Database\s*(\w+\s*)?[({]|make_(unique|shared)\s*<\s*SQLite\s*::\s*Database\s*>|\bnew\s+SQLite\s*::\s*Database\b)"));
    return connection.match(code_line).hasMatch();
}

// True for a source path (relative to the source folder, forward slashes) where SQL may stand.
bool may_hold_sql(const QString& relative)
{
    const QString name = QFileInfo(relative).fileName();
    return relative.startsWith(QLatin1String("core/store/")) || name.endsWith(QLatin1String("_store.cpp")) ||
           name.endsWith(QLatin1String("_store.h"));
}

// Connections are opened in core/store alone (core::open_database, core/store/database.cpp, under
// the doors of the features); the feature stores work on the connection they are given.
bool may_open_connections(const QString& relative)
{
    return relative.startsWith(QLatin1String("core/store/"));
}

// "line: what" for each SQL statement, SQLite::Transaction or constructed SQLite::Database of the
// file `relative` with the content `text` that may not stand there.
QStringList misplaced_in(const QString& relative, const QString& text)
{
    QStringList found;
    const Lexed lexed = lex(text);
    if (!may_hold_sql(relative)) {
        const auto& literals = lexed.literals;
        for (size_t first = 0; first < literals.size(); ++first) {
            // The text the program makes of this literal and those joined to it.
            QString joined = literals[first].text;
            for (size_t next = first + 1;
                 next < literals.size() &&
                 joins(lexed.code.mid(literals[next - 1].end, literals[next].begin - literals[next - 1].end));
                 ++next) {
                joined += literals[next].text;
            }
            if (opens_with_sql(joined)) {
                found << QStringLiteral("%1: SQL \"%2\"").arg(literals[first].line).arg(literals[first].text.trimmed());
            }
        }
    }
    const QStringList lines = lexed.code.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!may_hold_sql(relative) && uses_library_transaction(lines.at(i))) {
            found << QStringLiteral("%1: SQLite::Transaction").arg(i + 1);
        }
        if (!may_open_connections(relative) && constructs_connection(lines.at(i))) {
            found << QStringLiteral("%1: SQLite::Database constructed").arg(i + 1);
        }
    }
    return found;
}

struct Scan
{
    int files = 0;
    QStringList misplaced; // "path:line: what"
};

Scan scan_product_sources(const QString& source_dir)
{
    const QDir source(source_dir);
    Scan scan;
    for (const QString& folder : testing_support::module_folders(source)) {
        scan.files += testing_support::read_source_texts(
            source, folder, testing_support::is_cpp_source, [&scan](const QString& relative, const QString& text) {
                if (text.isNull()) {
                    scan.misplaced << relative + QStringLiteral(": unreadable");
                    return;
                }
                for (const QString& what : misplaced_in(relative, text)) {
                    scan.misplaced << relative + QLatin1Char(':') + what;
                }
            });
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
        // The library's own transactions and connections.
        {R"l(SQLite::Transaction transaction(*db);)l", true},
        {R"l(SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);)l", true},
        {R"l(SQLite::Database other{path, SQLite::OPEN_READONLY};)l", true},
        {R"l(auto db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);)l", true},
        {R"l(return SQLite::Database(path.toStdString());)l", true},
        {R"l(auto* db = new SQLite::Database(path.toStdString());)l", true},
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
    EXPECT_EQ(misplaced_in(QStringLiteral("shots/x.cpp"), QStringLiteral("// one\n/* two\n */\nx(\"DELETE FROM t\");")),
              QStringList{QStringLiteral("4: SQL \"DELETE FROM t\"")});
    EXPECT_EQ(
        misplaced_in(QStringLiteral("shots/x.cpp"), QStringLiteral("x(R\"(\n\n)\");\nSQLite::Transaction t(db);")),
        QStringList{QStringLiteral("4: SQLite::Transaction")});
    // Connections are constructed in core/store alone: a feature's store works on the one it is given.
    const QString construct = QStringLiteral("auto db = std::make_unique<SQLite::Database>(p, flags, ms);");
    EXPECT_TRUE(misplaced_in(QStringLiteral("core/store/database.cpp"), construct).isEmpty());
    EXPECT_FALSE(misplaced_in(QStringLiteral("storyboard/videos/video_store.cpp"), construct).isEmpty());
    EXPECT_FALSE(misplaced_in(QStringLiteral("core/base/app_paths.cpp"), construct).isEmpty());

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
    const Scan scan = scan_product_sources(QStringLiteral(ZEPRA_SOURCE_DIR));
    // The product has hundreds of source files: a scan that read few looked in the wrong place.
    EXPECT_GT(scan.files, 200);
    EXPECT_TRUE(scan.misplaced.isEmpty()) << "SQL, transactions or connections outside core/store and the *_store "
                                             "files:\n"
                                          << scan.misplaced.join(QLatin1Char('\n')).toStdString();
}
