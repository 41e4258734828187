#pragma once

// Whether a text that a C++ source makes is an SQL statement, as SQLite's own parser reads it on
// the project's schema.

#include "core/store/project_db.h"
#include "tests/core/store/cpp_literals.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace sql_placement
{

// True when the literal at `begin` of `code` is handed (through wrappers) to a call that runs or
// prepares SQL: exec, execAndGet, tryExec, sqlite3_exec, sqlite3_prepare*, or a SQLite::Statement
// constructed from it.
inline bool handed_to_sql_call(const QString& code, qsizetype begin)
{
    static const QSet<QString> calls = {
        QStringLiteral("exec"),
        QStringLiteral("execAndGet"),
        QStringLiteral("tryExec"),
        QStringLiteral("sqlite3_exec"),
        QStringLiteral("sqlite3_prepare"),
        QStringLiteral("sqlite3_prepare_v2"),
        QStringLiteral("sqlite3_prepare_v3"),
        QStringLiteral("Statement"),
    };
    static const QRegularExpression statement_before(QStringLiteral(R"(\bStatement\s*>?\s*$)"));
    int depth = 0;
    for (qsizetype k = begin - 1; k >= 0; --k) {
        const QChar c = code.at(k);
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            ++depth;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (depth > 0) {
                --depth;
                continue;
            }
            qsizetype name_begin = 0;
            const QString name = name_before(code, k, &name_begin);
            if (wraps_text(name)) {
                continue;
            }
            const QString last = name.section(QStringLiteral("::"), -1);
            // `Statement query(db, ...)`, `Statement{db, ...}`, make_unique<Statement>(db, ...)
            return calls.contains(last) || statement_before.match(code.left(name_begin)).hasMatch();
        } else if (c == QLatin1Char(';') && depth == 0) {
            return false;
        }
    }
    return false;
}

// What SQLite makes of a text, prepared (never run) on an in-memory database that holds the
// project's schema, made by the product's own schema statements.
class SqlJudge
{
public:
    enum class Verdict {
        None,      // no statement
        Weak,      // a statement that ordinary words also make ("Begin", "Release notes",
                   // "Select 2 images"): SQL only where it is handed to a call that runs SQL
        Statement, // SQL wherever it stands
    };

    // The name that fills a slot (%1, or a value joined to the text) where a table or a column
    // stands: a table of that name exists, and every table has a column of that name.
    static constexpr const char* kSlotName = "filled_slot";

    static const SqlJudge& instance()
    {
        static const SqlJudge judge;
        return judge;
    }

    // Beyond this many slots in one text, each filler is tried everywhere instead of every mix.
    static constexpr int kMostSlots = 4;

    SqlJudge(const SqlJudge&) = delete;
    SqlJudge& operator=(const SqlJudge&) = delete;

    // The verdict on the pieces of a text: each slot (a %N of QString::arg, a hole) is filled with
    // a value, the slot name, an assignment or nothing; the text counts as the best that a filling
    // makes. All fillings are tried up to kMostSlots slots, beyond that each filler everywhere.
    Verdict judge(const std::vector<Piece>& pieces) const
    {
        const Slotted slotted = split_at_slots(pieces);
        const int count = slotted.slot_count;
        if (!opens_with_statement_word(slotted.filled(std::vector<int>(size_t(count), kFillers - 1)))) {
            return Verdict::None;
        }
        Verdict best = Verdict::None;
        const auto consider = [&](const std::vector<int>& filling) {
            best = std::max(best, judge_text(slotted.filled(filling)));
            return best == Verdict::Statement;
        };
        if (count > kMostSlots) {
            for (int filler = 0; filler < kFillers && !consider(std::vector<int>(size_t(count), filler)); ++filler) {
            }
            return best;
        }
        // Every filling, counted as the digits of a number in base kFillers.
        for (std::vector<int> filling(size_t(count), 0); !consider(filling);) {
            size_t digit = 0;
            while (digit < filling.size() && ++filling[digit] == kFillers) {
                filling[digit++] = 0;
            }
            if (digit == filling.size()) {
                break;
            }
        }
        return best;
    }

private:
    // A value, a table or column name, an assignment or condition, nothing.
    static constexpr int kFillers = 4;
    static QString filler(int which)
    {
        const QString slot = QLatin1String(kSlotName);
        const QString fillers[kFillers] = {QStringLiteral("1"), slot, slot + QStringLiteral(" = ") + slot, QString()};
        return fillers[which];
    }

    // A text split at its slots: parts[0], slot, parts[1], slot, ... The same %N is the same slot.
    struct Slotted
    {
        QStringList parts{QString()};
        std::vector<int> slot_of_gap;
        int slot_count = 0;

        QString filled(const std::vector<int>& filling) const
        {
            QString text = parts.at(0);
            for (size_t gap = 0; gap < slot_of_gap.size(); ++gap) {
                text += filler(filling[size_t(slot_of_gap[gap])]) + parts.at(qsizetype(gap) + 1);
            }
            return text;
        }
    };

    static Slotted split_at_slots(const std::vector<Piece>& pieces)
    {
        static const QRegularExpression arg(QStringLiteral(R"(%L?([1-9][0-9]?))"));
        Slotted slotted;
        QHash<QString, int> numbered;
        for (const Piece& piece : pieces) {
            if (piece.hole) {
                slotted.slot_of_gap.push_back(slotted.slot_count++);
                slotted.parts << QString();
                continue;
            }
            qsizetype at = 0;
            for (auto it = arg.globalMatch(piece.text); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                slotted.parts.last() += piece.text.mid(at, match.capturedStart() - at);
                at = match.capturedEnd();
                const QString number = match.captured(1);
                if (!numbered.contains(number)) {
                    numbered.insert(number, slotted.slot_count++);
                }
                slotted.slot_of_gap.push_back(numbered.value(number));
                slotted.parts << QString();
            }
            slotted.parts.last() += piece.text.mid(at);
        }
        return slotted;
    }

    SqlJudge()
    {
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        m_db.reset(db);
        if (opened != SQLITE_OK) {
            throw std::runtime_error("cannot open an in-memory database");
        }
        // Double-quoted text that names no column is a string, as in the library's default build.
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
        const QStringList statements =
            core::schema_table_statements() + core::schema_index_statements() + core::video_page_index_statements();
        const QString slot = QLatin1String(kSlotName);
        for (const QString& statement : statements) {
            run(statement);
        }
        // The slot name is a column of every table, and a table with every column of the schema,
        // so that it fits wherever a table or a column is left to a slot.
        QStringList columns{slot};
        for (const QString& table : tables()) {
            for (const QString& column : columns_of(table)) {
                if (!columns.contains(column)) {
                    columns << column;
                }
            }
            run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, slot));
        }
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(slot, columns.join(QStringLiteral(", "))));
        sqlite3_set_authorizer(m_db.get(), &SqlJudge::authorize, this);
    }

    void run(const QString& statement)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db.get(), statement.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message =
                "schema statement failed: " + statement.toStdString() + ": " + (error ? error : "");
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    // The first column of each row that `sql` gives.
    QStringList first_column(const QString& sql) const
    {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
        return values;
    }
    QStringList tables() const
    {
        return first_column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    }
    QStringList columns_of(const QString& table) const
    {
        return first_column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    }

    static int authorize(void* self, int action, const char* first, const char*, const char*, const char*)
    {
        auto* judge = static_cast<SqlJudge*>(self);
        if ((action == SQLITE_READ && first && *first) || action == SQLITE_FUNCTION) {
            judge->m_touched = true;
        }
        return SQLITE_OK;
    }

    // The statement's first word (after white space and SQL comments), in capitals, and where it
    // ends; EXPLAIN and QUERY PLAN are passed over.
    struct Opening
    {
        QString word;
        qsizetype end = 0;
    };
    static Opening opening_of(const QString& text)
    {
        static const QRegularExpression leading_words(
            QStringLiteral(
                R"(^(?:\s+|--[^\n]*(?:\n|$)|/\*.*?(?:\*/|$))*(?:EXPLAIN\s+(?:QUERY\s+PLAN\s+)?)?([A-Za-z]+))"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = leading_words.match(text);
        return match.hasMatch() ? Opening{match.captured(1).toUpper(), match.capturedEnd(1)} : Opening{};
    }

    static bool opens_with_statement_word(const QString& text)
    {
        static const QSet<QString> words = {
            QStringLiteral("SELECT"),  QStringLiteral("VALUES"),   QStringLiteral("WITH"),
            QStringLiteral("INSERT"),  QStringLiteral("REPLACE"),  QStringLiteral("UPDATE"),
            QStringLiteral("DELETE"),  QStringLiteral("CREATE"),   QStringLiteral("DROP"),
            QStringLiteral("ALTER"),   QStringLiteral("PRAGMA"),   QStringLiteral("ATTACH"),
            QStringLiteral("DETACH"),  QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),
            QStringLiteral("END"),     QStringLiteral("ROLLBACK"), QStringLiteral("SAVEPOINT"),
            QStringLiteral("RELEASE"), QStringLiteral("VACUUM"),   QStringLiteral("ANALYZE"),
            QStringLiteral("REINDEX"),
        };
        return words.contains(opening_of(text).word);
    }

    // The verdict on one complete text (its first statement).
    Verdict judge_text(const QString& text) const
    {
        const Opening opening = opening_of(text);
        const QString& word = opening.word;
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt* statement = nullptr;
        m_touched = false;
        const int rc = sqlite3_prepare_v2(m_db.get(), utf8.constData(), int(utf8.size()), &statement, nullptr);
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK) {
            // The schema's own objects already stand: a statement that adds one of them again
            // (an older project's missing column or index) is read to its end all the same.
            static const QRegularExpression exists(QStringLiteral(
                R"(^(duplicate column name: |(table|index|view|trigger) \S+ already exists|there is already an? \w+ named ))"));
            const bool adds_again = (word == QLatin1String("ALTER") || word == QLatin1String("CREATE")) &&
                                    exists.match(QString::fromUtf8(sqlite3_errmsg(m_db.get()))).hasMatch();
            return adds_again ? Verdict::Statement : Verdict::None;
        }
        if (statement == nullptr) {
            return Verdict::None; // white space and comments alone
        }
        static const QSet<QString> always = {
            QStringLiteral("WITH"),   QStringLiteral("INSERT"), QStringLiteral("REPLACE"), QStringLiteral("UPDATE"),
            QStringLiteral("DELETE"), QStringLiteral("CREATE"), QStringLiteral("DROP"),    QStringLiteral("ALTER"),
            QStringLiteral("PRAGMA"), QStringLiteral("ATTACH"),
        };
        if (always.contains(word)) {
            return Verdict::Statement;
        }
        if (word == QLatin1String("SELECT") || word == QLatin1String("VALUES")) {
            // A query that reads a table or calls a function; "Select 2 images" does neither.
            return m_touched ? Verdict::Statement : Verdict::Weak;
        }
        // BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE, DETACH, VACUUM, ANALYZE, REINDEX: a
        // word that only SQL uses after them makes a statement of their own.
        static const QRegularExpression sql_word(
            QStringLiteral(R"(\b(TRANSACTION|IMMEDIATE|DEFERRED|EXCLUSIVE|SAVEPOINT|DATABASE)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        return sql_word.match(text, opening.end).hasMatch() ? Verdict::Statement : Verdict::Weak;
    }

    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> m_db{nullptr, &sqlite3_close};
    mutable bool m_touched = false; // a table read or a function called by the statement prepared last
};

} // namespace sql_placement
