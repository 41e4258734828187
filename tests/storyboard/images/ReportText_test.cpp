#include "core/base/json_file.h"
#include "storyboard/images/report_text.h"
#include "tests/storyboard/images/workflow_texts.h"

#include <QStringList>

#include <gtest/gtest.h>

using storyboard::MetadataReport;
using storyboard::ReportBuilder;
using storyboard::SHOWN_LINE_MAX;
using storyboard::SHOWN_REPORT_MAX;

namespace
{

const QString VALUE_CUT = QStringLiteral("[... cut for display after 3000 of its %1 characters; Copy to Clipboard and "
                                         "Save Metadata give all of it]");

int deepest_indent(const QString& text)
{
    int deepest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' ')) {
            ++spaces;
        }
        deepest = std::max(deepest, spaces);
    }
    return deepest;
}

} // namespace

TEST(ReportBuilder, ShowsEachValueAndLineUpToItsBoundAndSaysWhereItCut)
{
    const QString long_value(SHOWN_LINE_MAX + 100, QLatin1Char('v'));
    const QString fitting(SHOWN_LINE_MAX, QLatin1Char('f'));
    const QString long_line(SHOWN_LINE_MAX + 1, QLatin1Char('l'));
    const struct
    {
        const char* name;
        std::function<void(ReportBuilder&)> build;
        QString shown;
    } cases[] = {
        {"a short value",
         [](ReportBuilder& r) {
             r.add("  k: ");
             r.add_value("v");
             r.add("\n");
         },
         "  k: v\n"},
        {"a value that just fits", [&](ReportBuilder& r) { r.add_value(fitting); }, fitting},
        {"a long value",
         [&](ReportBuilder& r) {
             r.add("  k: ");
             r.add_value(long_value);
             r.add("\n");
         },
         "  k: " + long_value.left(SHOWN_LINE_MAX) + "\n" + VALUE_CUT.arg(SHOWN_LINE_MAX + 100) + "\n"},
        {"lines with one too long", [&](ReportBuilder& r) { r.add_lines("a\n" + long_line + "\nb"); },
         "a\n" + long_line.left(SHOWN_LINE_MAX) + "\n" + VALUE_CUT.arg(SHOWN_LINE_MAX + 1) + "\nb"},
        {"a last line too long",
         [&](ReportBuilder& r) {
             r.add_lines("a\n" + long_line);
             r.add("\n");
         },
         "a\n" + long_line.left(SHOWN_LINE_MAX) + "\n" + VALUE_CUT.arg(SHOWN_LINE_MAX + 1) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportBuilder builder;
        c.build(builder);
        const MetadataReport report = builder.finish();
        EXPECT_EQ(report.shown, c.shown);
        EXPECT_FALSE(report.whole.contains(QStringLiteral("[... cut")));
    }
}

TEST(ReportBuilder, StopsShowingAtTheReportBoundsOnALineAndCountsTheLinesLeft)
{
    const struct
    {
        const char* name;
        int lines;
        int width; // characters of each line, its number included
    } cases[] = {
        {"past the lines shown", 50000, 12},
        {"past the characters shown", 500, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString lines;
        for (int i = 0; i < c.lines; ++i) {
            lines += QStringLiteral("%1\n").arg(i, c.width, 10, QLatin1Char('0'));
        }
        ReportBuilder builder;
        builder.add(QStringLiteral("Workflow/Prompt Data:\n"));
        builder.add_lines(lines);
        const MetadataReport report = builder.finish();
        EXPECT_EQ(report.whole, QStringLiteral("Workflow/Prompt Data:\n") + lines);
        EXPECT_LE(report.shown.size(), SHOWN_REPORT_MAX + 200);
        const QStringList shown = report.shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(shown.size(), storyboard::SHOWN_LINES_MAX + 1);
        const qsizetype whole_lines = shown.size() - 2; // the heading and the cut line
        EXPECT_EQ(shown.at(whole_lines), QStringLiteral("%1").arg(whole_lines - 1, c.width, 10, QLatin1Char('0')));
        EXPECT_EQ(shown.last(), QStringLiteral("[... cut for display: %1 more lines not shown; Copy to Clipboard and "
                                               "Save Metadata give the whole report]")
                                    .arg(c.lines - whole_lines));
    }
}

TEST(PrettyJson, KeepsTheWrittenFormAndStopsIndentingAtTheDepthBound)
{
    // Within the bound: the form of the JSON writer, order and escapes included.
    const QString workflow = QString::fromUtf8(workflow_texts::generator_workflow(20000));
    const auto pretty = storyboard::pretty_json(workflow + QStringLiteral("  "));
    ASSERT_TRUE(pretty);
    EXPECT_EQ(pretty->toStdString(), core::dump_json(core::Json::parse(workflow.toStdString()), 2));
    const QString escaped = R"({"t": "caf\u00e9 \u2603", "e": {}, "n": [1.0, -2, 18446744073709551615, null, true]})";
    EXPECT_EQ(storyboard::pretty_json(QString::fromUtf8("{\"t\": \"caf\xC3\xA9 \xE2\x98\x83\", \"e\": {}, \"n\": [1.0, "
                                                        "-2, 18446744073709551615, null, true]}"))
                  ->toStdString(),
              core::dump_json(core::Json::parse(escaped.toStdString()), 2));
    EXPECT_FALSE(storyboard::pretty_json(QStringLiteral("a red fox, {dusk")));

    // 102 KB of arrays 510 levels deep: indented at most 32 levels, so the form stays near the text's
    // own size times 66 instead of 510 times.
    const QByteArray nested = workflow_texts::nested_arrays(510, 102 * 1024);
    const auto deep = storyboard::pretty_json(QString::fromLatin1(nested));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deepest_indent(*deep), 2 * storyboard::PRETTY_INDENT_DEPTH);
    EXPECT_LT(deep->size(), nested.size() * 70);
    QString compact = *deep;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    EXPECT_EQ(compact, QString::fromLatin1(nested));
}
