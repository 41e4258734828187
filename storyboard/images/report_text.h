#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The metadata reports of the image and video dialogs, built twice at once: whole, as Copy and Save
// give it, and bounded for display. A text box lays out a long line or a long text on the GUI
// thread, and a generator's workflow can run to megabytes on one line, so the display shows at most
// SHOWN_LINE_MAX characters of a value or line and SHOWN_REPORT_MAX characters or SHOWN_LINES_MAX
// lines of the whole, and says where it cut and how much is left.
//
//     ReportBuilder report;
//     report.add(QStringLiteral("  prompt: "));
//     report.add_value(chunk_text);     // cut for display past SHOWN_LINE_MAX
//     report.add(QStringLiteral("\n"));
//     report.add_lines(workflow);       // each line cut past SHOWN_LINE_MAX
//     report.add_workflow(workflow);    // JSON indented (shown down to PRETTY_INDENT_DEPTH levels)
//     const MetadataReport texts = report.finish();
//
// Any thread; never throws.
namespace storyboard
{

// Characters of one value or line shown. A line of some ten thousand characters takes the text box a
// noticeable time to lay out, and a wrapped line taller than the box scrolls past in one step.
inline constexpr qsizetype SHOWN_LINE_MAX = 3000;
// Characters and lines of a report shown (about, with the cut line at the end); the text box spends
// a few microseconds on every line it is given.
inline constexpr qsizetype SHOWN_REPORT_MAX = 1024 * 1024;
inline constexpr qsizetype SHOWN_LINES_MAX = 20000;
// Levels of JSON nesting whose members the display indents further; deeper levels keep that
// indentation there (a form indented at every level grows with the square of the depth), while
// Copy and Save indent every level.
inline constexpr int PRETTY_INDENT_DEPTH = 32;
// Characters of a pretty-printed JSON text at most; a text that would print longer is given as it is.
inline constexpr qsizetype PRETTY_MAX = 64LL * 1024 * 1024;

struct MetadataReport
{
    QString whole; // what Copy and Save give
    QString shown; // what the text box shows: `whole`, or its bounded form with the cut lines
};

class ReportBuilder final
{
public:
    // Text of the report's own (titles, headings, labels and facts): shown as it is.
    void add(const QString& text);
    // A value read from the file: shown up to SHOWN_LINE_MAX characters, then on the next line the
    // note of how long it is.
    void add_value(const QString& value);
    // Lines read from the file (a workflow): each shown up to SHOWN_LINE_MAX characters, with the
    // note after a line that was cut.
    void add_lines(const QString& text);
    // A workflow or prompt and its line break: JSON indented by two spaces per level, whole for
    // Copy and Save and down to PRETTY_INDENT_DEPTH levels for display (pretty_json); other text,
    // or JSON whose form would pass PRETTY_MAX, as it is. Shown line by line as add_lines does.
    void add_workflow(const QString& workflow);
    // Both forms; past SHOWN_REPORT_MAX characters or SHOWN_LINES_MAX lines the shown form ends at a
    // line boundary with the line saying how many lines were left out.
    MetadataReport finish() const;

private:
    void show_lines(QStringView text);
    // Shows `piece`, the display form of `source`, or once the display is full counts the lines of
    // `source` that it leaves out.
    void show(QStringView piece, QStringView source);
    void left_out(QStringView source);

    QString m_whole;
    QString m_shown;
    qsizetype m_shown_lines = 0;
    bool m_stopped = false;             // the display is full
    qsizetype m_left_out_breaks = 0;    // line breaks of what the display left out
    bool m_left_out_ends_a_line = true; // what was left out last ends with its line break
};

// The report of a file that could not be read: "Error loading metadata:" and the reason on the next
// line.
MetadataReport error_report(const QString& error);

// A value that fits on one line of a small box (the viewer dialog's summary): as it is, or its first
// SHOWN_LINE_MAX characters and the note of how long it is.
QString value_for_display(const QString& value);

// JSON text indented by two spaces per level down to `indent_depth` levels (deeper levels keep that
// indentation), members in the order written, non-ASCII characters as \u escapes; no value when
// the text is not JSON or its printed form would pass PRETTY_MAX characters (the reports then give
// the text as it is). With core::JSON_MAX_DEPTH every level is indented.
std::optional<QString> pretty_json(const QString& text, int indent_depth = PRETTY_INDENT_DEPTH);

} // namespace storyboard
