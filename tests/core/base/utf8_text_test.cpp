/*
 * Checks that a leading byte order mark is kept as the character U+FEFF when UTF-8 bytes become a
 * QString, both in direct conversion and through an SQLite column. Dropping it would make two
 * different names equal.
 */
#include "core/base/database.h"
#include "core/base/json_file.h"
#include "core/base/utf8_text.h"
#include "tests/support/TempProject.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

TEST(Utf8Text, AnInitialByteOrderMarkStaysACharacterOfTheText)
{
    const struct
    {
        const char* name;
        // The literals below are split after the mark because "A" is a hex digit and would
        // otherwise be read as part of the \xBF escape.
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain", "A", QStringLiteral("A")},
        {"initial mark",
         "\xEF\xBB\xBF"
         "A",
         QStringLiteral("\uFEFFA")},
        {"two marks",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A",
         QStringLiteral("\uFEFF\uFEFFA")},
        {"only a mark", "\xEF\xBB\xBF", QStringLiteral("\uFEFF")},
        {"mark inside", "A\xEF\xBB\xBF", QStringLiteral("A\uFEFF")},
        {"invalid bytes after a mark", "\xEF\xBB\xBF\xFF", QStringLiteral("\uFEFF\uFFFD")},
        {"empty", "", QString()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(core::text_from_utf8(test.bytes), test.text);
        // Both conversions must agree, also on the invalid byte that becomes U+FFFD.
        EXPECT_EQ(core::to_q(test.bytes.toStdString()), test.text);
    }
}

TEST(Utf8Text, AColumnNamedWithAnInitialMarkDiffersFromTheSameNameWithout)
{
    const testing_support::TempProject dir;
    SQLite::Database db(dir.file(QStringLiteral("t.db")).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (name TEXT)");
    SQLite::Statement insert(db, "INSERT INTO t VALUES (?)");
    for (const QString& name : {QStringLiteral("\uFEFFA"), QStringLiteral("A")}) {
        core::bind_text(insert, 1, name);
        insert.exec();
        // SQLite requires a reset before a statement that has run can be bound again.
        insert.reset();
    }
    // Ordering by rowid returns the names in the order they were inserted.
    SQLite::Statement query(db, "SELECT name FROM t ORDER BY rowid");
    QStringList names;
    while (query.executeStep()) {
        names << core::column_text(query.getColumn(0));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("\uFEFFA"), QStringLiteral("A")}));
}
