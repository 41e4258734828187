/*
 * Checks the two texts a metadata report is built into, one whole and one shortened for display,
 * and how JSON in it is indented. The ReportBuilder tests add text through add, add_value,
 * add_lines or add_workflow, call finish, and compare whole and shown with what they expect. The
 * PrettyJson tests hold pretty_json against a reference, the parsed tree written by dump_json with
 * an indent of 2. The last of them draws its input from random_json with a fixed seed, so a
 * failing round comes back on the next run.
 */
#include "core/base/json_file.h"
#include "storyboard/images/report_text.h"
#include "tests/storyboard/images/workflow_texts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <string>

using storyboard::MetadataReport;
using storyboard::ReportBuilder;
using storyboard::SHOWN_LINE_MAX;
using storyboard::SHOWN_REPORT_MAX;

namespace
{

// The limit is a written number here, while the cases take it from SHOWN_LINE_MAX, so the two have
// to be kept in step. The %1 is the full length of the value or line, not the count of characters
// left out.
const QString VALUE_CUT = QStringLiteral("[... cut for display after 3000 of its %1 characters; Copy to Clipboard and "
                                         "Save Metadata give all of it]");

// Counts leading spaces, not levels: at two spaces a level, a line four levels deep gives 8. Empty
// text is one empty line and gives 0.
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
    // Exactly at the bound, so it is shown uncut; long_line, one character longer, is the shortest
    // that gets cut.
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
             // The note starts on a line of its own after the kept part, and the break added next
             // ends the note's line.
             r.add_value(long_value);
             r.add("\n");
         },
         "  k: " + long_value.left(SHOWN_LINE_MAX) + "\n" + VALUE_CUT.arg(SHOWN_LINE_MAX + 100) + "\n"},
        {"lines with one too long", [&](ReportBuilder& r) { r.add_lines("a\n" + long_line + "\nb"); },
         "a\n" + long_line.left(SHOWN_LINE_MAX) + "\n" + VALUE_CUT.arg(SHOWN_LINE_MAX + 1) + "\nb"},
        {"a last line too long",
         [&](ReportBuilder& r) {
             // The long line has no break after it here, so add_lines ends with the note and the
             // next add supplies the break.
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
        // The note belongs to the display alone; whole keeps the complete value even where shown
        // was cut.
        EXPECT_FALSE(report.whole.contains(QStringLiteral("[... cut")));
    }
}

// One case has many short lines, 50000 of 13 characters with their break, the other fewer long
// ones, 500 of 2501, so that the first runs into the bound on lines and the second into the bound
// on characters.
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
        // The 200 leaves room for the cut note, which comes on top of the bound.
        EXPECT_LE(report.shown.size(), SHOWN_REPORT_MAX + 200);
        const QStringList shown = report.shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(shown.size(), storyboard::SHOWN_LINES_MAX + 1);
        const qsizetype whole_lines = shown.size() - 2; // the heading and the cut line
        // The heading is at index 0, so index whole_lines is the last numbered line shown, and its
        // number is one less. With 5 numbered lines shown the list has 7 entries, whole_lines is
        // 5, and entry 5 must be number 4 at full width, which proves that the cut fell between
        // two lines.
        EXPECT_EQ(shown.at(whole_lines), QStringLiteral("%1").arg(whole_lines - 1, c.width, 10, QLatin1Char('0')));
        EXPECT_EQ(shown.last(), QStringLiteral("[... cut for display: %1 more lines not shown; Copy to Clipboard and "
                                               "Save Metadata give the whole report]")
                                    .arg(c.lines - whole_lines));
    }
}

TEST(ReportBuilder, GivesAWorkflowIndentedAtEveryLevelAndShowsItIndentedDownToTheBound)
{
    const auto indented = [](const QByteArray& json, int levels = core::JSON_MAX_DEPTH) {
        // Dereferences the result unchecked, so call it only with JSON whose form at the given
        // levels pretty_json does give.
        return *storyboard::pretty_json(QString::fromLatin1(json), levels);
    };
    const QByteArray shallow = R"({"a": [1, {"b": null}]})";
    const QByteArray deep = workflow_texts::nested_arrays(40, 4000);
    const struct
    {
        const char* name;
        QByteArray workflow;
        QString whole;
        QString shown;
    } cases[] = {
        {"plain text", "a red fox, {dusk", "a red fox, {dusk\n", "a red fox, {dusk\n"},
        {"shallow JSON", shallow, indented(shallow) + "\n", indented(shallow) + "\n"},
        {"40 levels deep", deep, indented(deep) + "\n",
         workflow_texts::indented_at_most(indented(deep), storyboard::PRETTY_INDENT_DEPTH) + "\n"},
    };
    // Guards the 40-level case: the full form must really put a number behind 80 spaces, or whole
    // and shown could be equal and the case would prove nothing.
    EXPECT_TRUE(indented(deep).contains(QString(2 * 40, QLatin1Char(' ')) + QLatin1Char('0')));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportBuilder builder;
        builder.add_workflow(QString::fromLatin1(c.workflow));
        const MetadataReport report = builder.finish();
        // Compared with == inside EXPECT_TRUE so that a failure prints at most 300 characters, not
        // two long texts. For shown these are the last ones, where a cut note would stand.
        EXPECT_TRUE(report.whole == c.whole) << report.whole.left(300).toStdString();
        EXPECT_TRUE(report.shown == c.shown) << report.shown.right(300).toStdString();
    }

    // Indented at every level its form would pass PRETTY_MAX: given as it is, and shown indented
    // down to the bound until the display is full, with the count of that form's lines left out.
    const QByteArray deepest = workflow_texts::nested_arrays(510, 150 * 1024);
    // Makes sure that the text is too large at full depth; otherwise the checks below would test
    // the ordinary path.
    ASSERT_FALSE(storyboard::pretty_json(QString::fromLatin1(deepest), core::JSON_MAX_DEPTH));
    const QString deepest_shown = indented(deepest, storyboard::PRETTY_INDENT_DEPTH);
    ReportBuilder builder;
    builder.add_workflow(QString::fromLatin1(deepest));
    const MetadataReport report = builder.finish();
    EXPECT_TRUE(report.whole == QString::fromLatin1(deepest) + "\n");
    // Each shown line and the note end with a break, so the breaks less one are the lines shown: 4
    // lines and the note make 5 breaks.
    const qsizetype shown_lines = report.shown.count(QLatin1Char('\n')) - 1;
    ASSERT_GT(shown_lines, 1000);
    // The form has no break at its end, so it has one line more than breaks. A form of 10 lines
    // holds 9, and with 4 shown the note must say 6 more.
    EXPECT_TRUE(report.shown ==
                deepest_shown.section(QLatin1Char('\n'), 0, int(shown_lines) - 1) +
                    QStringLiteral("\n[... cut for display: %1 more lines not shown; Copy to Clipboard and Save "
                                   "Metadata give the whole report]\n")
                        .arg(deepest_shown.count(QLatin1Char('\n')) + 1 - shown_lines))
        << report.shown.right(300).toStdString();
}

TEST(PrettyJson, KeepsTheWrittenFormAndStopsIndentingAtTheDepthBound)
{
    // Within the bound: the form of the JSON writer, order and escapes included.
    const QString workflow = QString::fromUtf8(workflow_texts::generator_workflow(20000));
    // The two trailing spaces must be accepted and leave no trace in the form.
    const auto pretty = storyboard::pretty_json(workflow + QStringLiteral("  "));
    ASSERT_TRUE(pretty);
    EXPECT_EQ(pretty->toStdString(), core::dump_json(core::Json::parse(workflow.toStdString()), 2));
    // Spells as escapes the characters that the call below gets as UTF-8, so both spellings must
    // end in one form. 18446744073709551615 is the largest unsigned 64-bit number and would lose
    // digits if read as a double.
    const QString escaped = R"({"t": "caf\u00e9 \u2603", "e": {}, "n": [1.0, -2, 18446744073709551615, null, true]})";
    EXPECT_EQ(storyboard::pretty_json(QString::fromUtf8("{\"t\": \"caf\xC3\xA9 \xE2\x98\x83\", \"e\": {}, \"n\": [1.0, "
                                                        "-2, 18446744073709551615, null, true]}"))
                  ->toStdString(),
              core::dump_json(core::Json::parse(escaped.toStdString()), 2));
    EXPECT_FALSE(storyboard::pretty_json(QStringLiteral("a red fox, {dusk")));
    // A name repeated in an object: the form of the parsed tree, whose last value stands at the
    // place of the first; the forms that are no JSON for the program's files give none either.
    const QString repeated = QStringLiteral(R"({"a": 1, "b": [2, {"c": 3, "c": 4}], "a": 5})");
    // The expected form is that of {"a": 5, "b": [2, {"c": 4}]}.
    EXPECT_EQ(storyboard::pretty_json(repeated)->toStdString(),
              core::dump_json(core::parse_json_bytes(repeated.toUtf8()).value, 2));
    // In turn a byte order mark, a second document after the first, nothing but blanks, and a
    // comma before the closing bracket.
    for (const QString& bad :
         {QStringLiteral("\uFEFF{}"), QStringLiteral("{} {}"), QStringLiteral("  "), QStringLiteral("[1,]")}) {
        EXPECT_FALSE(storyboard::pretty_json(bad)) << bad.toStdString();
    }

    // 102 KB of arrays 510 levels deep: indented at most 32 levels, so the form stays near the text's
    // own size times 66 instead of 510 times.
    const QByteArray nested = workflow_texts::nested_arrays(510, 102 * 1024);
    const auto deep = storyboard::pretty_json(QString::fromLatin1(nested));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deepest_indent(*deep), 2 * storyboard::PRETTY_INDENT_DEPTH);
    // A deepest line takes 66 characters, namely 64 spaces, one character and the break, so 70
    // leaves a small margin.
    EXPECT_LT(deep->size(), nested.size() * 70);
    // Taking out blanks and breaks undoes the layout, so the input must come back: nothing may get
    // lost below the depth bound.
    QString compact = *deep;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    EXPECT_EQ(compact, QString::fromLatin1(nested));
}

namespace
{

// A random JSON text (nested to `depth` at most), written in the varied forms files hold: spaces and
// line breaks, escapes, characters of every plane, numbers of every form, repeated names.
std::string random_json(std::mt19937& random, int depth)
{
    // Gives 0 to n - 1. Where it indexes a table, n is the table's length, so a table that grows
    // or shrinks needs its pick changed too.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const auto space = [&] {
        static const char* spaces[] = {"", " ", "\n  ", "\t", "\r\n"};
        return std::string(spaces[pick(5)]);
    };
    const auto string = [&] {
        // The pieces are JSON source, already escaped, so they can follow each other in any order
        // and still form a valid string. The surrogate pair is one piece because its halves must
        // not be drawn apart.
        static const char* pieces[] = {
            "a",   "Zz",   " ",          "caf\xC3\xA9", "\xE2\x98\x83", "\xF0\x9F\x8E\xAC", "\\\"",    "\\\\",
            "\\/", "\\n",  "\\t",        "\\u0041",     "\\u00e9",      "\\uD83C\\uDFAC",   "\\u0000", "\\u001f",
            "\\b", "\x7F", "quote\\\"d", "key"};
        std::string text = "\"";
        for (int i = pick(4); i > 0; --i) {
            text += pieces[pick(20)];
        }
        return text + "\"";
    };
    // At depth 0 the draw ends at case 3, which calls nothing deeper, and so the recursion stops.
    // Above that, two chances in seven give an object and one gives an array.
    switch (depth <= 0 ? pick(4) : pick(7)) {
    case 0: {
        // Holds the ends of the 64-bit integer ranges and the first number past each, where a
        // parser has to change to another number type.
        static const char* numbers[] = {"0",
                                        "-0",
                                        "7",
                                        "-12",
                                        "18446744073709551615",
                                        "18446744073709551616",
                                        "-9223372036854775808",
                                        "-9223372036854775809",
                                        "1.5",
                                        "-0.0",
                                        "1e5",
                                        "2.5E-3",
                                        "0.1",
                                        "123456789.123456789",
                                        "1e-7",
                                        "3.0e+2"};
        return numbers[pick(16)];
    }
    case 1:
        return string();
    case 2: {
        static const char* words[] = {"true", "false", "null"};
        return words[pick(3)];
    }
    case 3:
        return pick(2) ? "{}" : "[ ]";
    case 4:
    case 5: {
        std::string text = "{" + space();
        const int members = pick(4);
        for (int i = 0; i < members; ++i) {
            // One member in eight is named key outright, which makes repeated names within an
            // object turn up over many rounds.
            text += (i ? "," + space() : std::string()) + (pick(8) ? string() : std::string("\"key\"")) + space() +
                    ":" + space() + random_json(random, depth - 1);
        }
        return text + space() + "}";
    }
    default: {
        std::string text = "[" + space();
        const int items = pick(4);
        for (int i = 0; i < items; ++i) {
            text += (i ? "," + space() : std::string()) + random_json(random, depth - 1);
        }
        return text + space() + "]";
    }
    }
}

} // namespace

TEST(PrettyJson, GivesTheParsedTreesFormForAnyTextAndRefusesWhatTheParseRefuses)
{
    std::mt19937 random(20261227);
    for (int round = 0; round < 3000; ++round) {
        std::string text = random_json(random, 6);
        // One round in three is broken: round 2 gets a byte put in, round 5 loses one. The result
        // can still be valid JSON, for instance when a blank goes, so the parse decides what to
        // expect.
        if (round % 3 == 2 && !text.empty()) {
            // A broken copy: one byte gone, or one put in.
            const std::size_t at = random() % text.size();
            text = round % 2 ? text.erase(at, 1) : text.insert(at, 1, "{]:,\"\\x"[random() % 7]);
        }
        SCOPED_TRACE(text);
        // As the reports hand it over: a text, in which bytes that are no UTF-8 read as U+FFFD.
        const QString given = QString::fromUtf8(QByteArray::fromStdString(text));
        // Parses the converted text, not the original bytes, so that both sides judge the same
        // input.
        const core::JsonReadResult parsed = core::parse_json_bytes(given.toUtf8());
        const std::optional<QString> pretty = storyboard::pretty_json(given);
        ASSERT_EQ(pretty.has_value(), parsed.ok());
        if (pretty) {
            ASSERT_EQ(pretty->toStdString(), core::dump_json(parsed.value, 2));
        }
    }
}
