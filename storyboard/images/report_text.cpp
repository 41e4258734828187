#include "storyboard/images/report_text.h"

#include "core/base/json_file.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace storyboard
{
namespace
{

QString cut_note(qsizetype total)
{
    return QStringLiteral("[... cut for display after %1 of its %2 characters]").arg(SHOWN_LINE_MAX).arg(total);
}

// The first SHOWN_LINE_MAX characters of a value or line of a report, and on the next line the note
// that it was cut, which says the report's buttons give all of it.
QString cut_for_report(QStringView text, qsizetype total)
{
    return text.left(SHOWN_LINE_MAX).toString() + QLatin1Char('\n') +
           QStringLiteral("[... cut for display after %1 of its %2 characters; Copy to Clipboard and Save Metadata "
                          "give all of it]")
               .arg(SHOWN_LINE_MAX)
               .arg(total);
}

// Writes the indented form into `out`; false as soon as it passes PRETTY_MAX characters (the
// output is ASCII, one byte a character).
class PrettyWriter
{
public:
    explicit PrettyWriter(std::string& out) : m_out(out) {}

    bool write(const core::Json& value, int depth)
    {
        if (value.is_object() || value.is_array()) {
            return write_container(value, depth);
        }
        write_scalar(value);
        return qsizetype(m_out.size()) <= PRETTY_MAX;
    }

private:
    bool write_container(const core::Json& value, int depth)
    {
        const bool object = value.is_object();
        if (value.empty()) {
            m_out += object ? "{}" : "[]";
            return true;
        }
        m_out += object ? "{\n" : "[\n";
        std::size_t left = value.size();
        for (auto it = value.begin(); it != value.end(); ++it) {
            indent(depth + 1);
            if (object) {
                m_out += core::Json(it.key()).dump(-1, ' ', true, core::Json::error_handler_t::replace);
                m_out += ": ";
            }
            if (!write(it.value(), depth + 1)) {
                return false;
            }
            m_out += --left > 0 ? ",\n" : "\n";
        }
        indent(depth);
        m_out += object ? '}' : ']';
        return qsizetype(m_out.size()) <= PRETTY_MAX;
    }

    void write_scalar(const core::Json& value)
    {
        // Integers as parsed, without the library's serializer for each of a long array's numbers.
        char digits[24];
        if (value.is_number_integer()) {
            const auto end = value.is_number_unsigned()
                                 ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                                 : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
            m_out.append(digits, end);
            return;
        }
        m_out += value.dump(-1, ' ', true, core::Json::error_handler_t::replace);
    }

    void indent(int depth) { m_out.append(std::size_t(2 * std::min(depth, PRETTY_INDENT_DEPTH)), ' '); }

    std::string& m_out;
};

} // namespace

void ReportBuilder::add(const QString& text)
{
    const qsizetype at = m_whole.size();
    m_whole += text;
    show(text, at);
}

void ReportBuilder::add_value(const QString& value)
{
    const qsizetype at = m_whole.size();
    m_whole += value;
    if (value.size() <= SHOWN_LINE_MAX) {
        show(value, at);
    } else {
        show(cut_for_report(value, value.size()), at);
    }
}

void ReportBuilder::add_lines(const QString& text)
{
    const qsizetype start = m_whole.size();
    m_whole += text;
    for (qsizetype from = 0; from < text.size() && m_stopped_at < 0;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        const qsizetype length = (end < 0 ? text.size() : end) - from;
        if (length <= SHOWN_LINE_MAX) {
            show(QStringView(text).mid(from, next - from), start + from);
        } else {
            const QString cut = cut_for_report(QStringView(text).mid(from), length);
            show(end < 0 ? cut : cut + QLatin1Char('\n'), start + from);
        }
        from = next;
    }
}

void ReportBuilder::show(QStringView piece, qsizetype whole_at)
{
    if (m_stopped_at >= 0) {
        return;
    }
    const qsizetype lines = piece.count(QLatin1Char('\n'));
    if (m_shown.size() + piece.size() > SHOWN_REPORT_MAX || m_shown_lines + lines > SHOWN_LINES_MAX) {
        m_stopped_at = whole_at;
        return;
    }
    m_shown += piece;
    m_shown_lines += lines;
}

MetadataReport ReportBuilder::finish() const
{
    MetadataReport report{m_whole, m_shown};
    if (m_stopped_at < 0) {
        return report;
    }
    const QStringView rest = QStringView(m_whole).mid(m_stopped_at);
    const qsizetype lines = rest.count(QLatin1Char('\n')) + (rest.endsWith(QLatin1Char('\n')) ? 0 : 1);
    if (!report.shown.isEmpty() && !report.shown.endsWith(QLatin1Char('\n'))) {
        report.shown += QLatin1Char('\n');
    }
    report.shown += QStringLiteral("[... cut for display: %1 more lines not shown; Copy to Clipboard and Save "
                                   "Metadata give the whole report]\n")
                        .arg(lines);
    return report;
}

MetadataReport error_report(const QString& error)
{
    ReportBuilder report;
    report.add(QStringLiteral("Error loading metadata:\n"));
    report.add_value(error);
    return report.finish();
}

QString value_for_display(const QString& value)
{
    if (value.size() <= SHOWN_LINE_MAX) {
        return value;
    }
    return value.left(SHOWN_LINE_MAX) + QLatin1Char(' ') + cut_note(value.size());
}

std::optional<QString> pretty_json(const QString& text)
{
    const core::JsonReadResult parsed = core::parse_json_bytes(text.toUtf8());
    if (!parsed.ok()) {
        return std::nullopt;
    }
    std::string out;
    if (!PrettyWriter(out).write(parsed.value, 0)) {
        return std::nullopt;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace storyboard
