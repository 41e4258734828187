#include "storyboard/images/report_text.h"

#include "core/base/json_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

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

// Indents a JSON text, each value written as the library's parsed tree holds it, in one pass over
// the text without building the tree: several times faster than the parse for a long workflow (an
// 8 MiB array of four million numbers took half a second to parse). Refuses what the parse refuses.
// Two forms only the tree gives are handed back to it: an object that repeats a name (the tree
// keeps the last value at the place of the first) and a number out of a double's range.
class Reformatter
{
public:
    enum class Outcome {
        Done,
        NotJson,
        TooLong,
        TakeTree,
    };

    Reformatter(const char* begin, const char* end, std::string& out, int indent_depth)
        : m_at(begin), m_end(end), m_out(out), m_indent_depth(indent_depth)
    {
    }

    Outcome run()
    {
        skip_space();
        if (!value(0)) {
            return m_outcome;
        }
        skip_space();
        return m_at == m_end ? Outcome::Done : Outcome::NotJson;
    }

    // The deepest level of indentation written (before the bound of the indentation).
    int deepest() const { return m_deepest; }

private:
    bool value(int depth)
    {
        if (m_at == m_end) {
            return stop(Outcome::NotJson);
        }
        switch (*m_at) {
        case '{':
            return container(depth, true);
        case '[':
            return container(depth, false);
        case '"': {
            std::string text;
            std::string printed;
            return string(text, printed) && write(printed);
        }
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool container(int depth, bool object)
    {
        if (depth + 1 > core::JSON_MAX_DEPTH) {
            return stop(Outcome::NotJson);
        }
        const char close = object ? '}' : ']';
        ++m_at;
        m_out += object ? '{' : '[';
        skip_space();
        if (m_at != m_end && *m_at == close) {
            ++m_at;
            return write(std::string_view(&close, 1));
        }
        std::unordered_set<std::string> names;
        for (bool first = true;; first = false) {
            skip_space();
            m_out += first ? "\n" : ",\n";
            indent(depth + 1);
            if (object) {
                std::string name;
                std::string printed;
                if (m_at == m_end || *m_at != '"' || !string(name, printed)) {
                    return stop(Outcome::NotJson);
                }
                if (!names.insert(std::move(name)).second) {
                    return stop(Outcome::TakeTree);
                }
                m_out += printed;
                m_out += ": ";
                skip_space();
                if (m_at == m_end || *m_at != ':') {
                    return stop(Outcome::NotJson);
                }
                ++m_at;
                skip_space();
            }
            if (!value(depth + 1)) {
                return false;
            }
            skip_space();
            if (m_at != m_end && *m_at == ',') {
                ++m_at;
                continue;
            }
            if (m_at != m_end && *m_at == close) {
                ++m_at;
                break;
            }
            return stop(Outcome::NotJson);
        }
        m_out += '\n';
        indent(depth);
        return write(std::string_view(&close, 1));
    }

    // A string at m_at: its text (escapes read) and its written form (the library's, with every
    // character outside ASCII escaped).
    bool string(std::string& text, std::string& printed)
    {
        const char* start = ++m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20 &&
               static_cast<unsigned char>(*m_at) < 0x7F) {
            ++m_at;
        }
        if (m_at != m_end && *m_at == '"') {
            // Printable ASCII without escapes (DEL is escaped): written as it stands.
            text.assign(start, m_at);
            printed.assign(start - 1, m_at + 1);
            ++m_at;
            return true;
        }
        text.assign(start, m_at);
        while (m_at != m_end && *m_at != '"') {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20) {
                return stop(Outcome::NotJson);
            }
            if (byte != '\\') {
                text += *m_at++;
                continue;
            }
            if (++m_at == m_end) {
                return stop(Outcome::NotJson);
            }
            const char escape = *m_at++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                text += escape;
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u':
                if (!unicode_escape(text)) {
                    return stop(Outcome::NotJson);
                }
                break;
            default:
                return stop(Outcome::NotJson);
            }
        }
        if (m_at == m_end) {
            return stop(Outcome::NotJson);
        }
        ++m_at;
        printed = core::Json(text).dump(-1, ' ', true, core::Json::error_handler_t::replace);
        return true;
    }

    // After "\u": four hex digits, a pair of them for a character beyond the first plane.
    bool unicode_escape(std::string& text)
    {
        const std::optional<char32_t> first = hex4();
        if (!first) {
            return false;
        }
        char32_t code = *first;
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') {
                return false;
            }
            m_at += 2;
            const std::optional<char32_t> second = hex4();
            if (!second || *second < 0xDC00 || *second > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
        }
        append_utf8(text, code);
        return true;
    }

    std::optional<char32_t> hex4()
    {
        if (m_end - m_at < 4) {
            return std::nullopt;
        }
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= char32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= char32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= char32_t(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return code;
    }

    static void append_utf8(std::string& text, char32_t code)
    {
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }

    // A number: an integer as the tree holds it (digits of a 64-bit value, signed when it is
    // negative), any other as the library writes the double it reads.
    bool number()
    {
        const char* start = m_at;
        if (m_at != m_end && *m_at == '-') {
            ++m_at;
        }
        if (m_at == m_end || !is_digit(*m_at)) {
            return stop(Outcome::NotJson);
        }
        if (*m_at == '0') {
            ++m_at;
        } else {
            skip_digits();
        }
        bool integer = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (m_at == m_end || !is_digit(*m_at)) {
                return stop(Outcome::NotJson);
            }
            skip_digits();
            integer = false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-')) {
                ++m_at;
            }
            if (m_at == m_end || !is_digit(*m_at)) {
                return stop(Outcome::NotJson);
            }
            skip_digits();
            integer = false;
        }
        char digits[24];
        if (integer) {
            // An integer out of 64 bits is a double in the tree.
            if (*start == '-') {
                std::int64_t value = 0;
                if (std::from_chars(start, m_at, value).ec == std::errc()) {
                    return write(
                        std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(start, m_at, value).ec == std::errc()) {
                    return write(
                        std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
                }
            }
        }
        double value = 0;
        if (std::from_chars(start, m_at, value).ec != std::errc()) {
            return stop(Outcome::TakeTree); // past a double's range: the tree's own reading decides
        }
        return write(core::Json(value).dump(-1, ' ', true, core::Json::error_handler_t::replace));
    }

    bool literal(std::string_view word)
    {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) {
            return stop(Outcome::NotJson);
        }
        m_at += word.size();
        return write(word);
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    void skip_digits()
    {
        while (m_at != m_end && is_digit(*m_at)) {
            ++m_at;
        }
    }
    void skip_space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')) {
            ++m_at;
        }
    }
    void indent(int depth)
    {
        m_deepest = std::max(m_deepest, depth);
        m_out.append(std::size_t(2 * std::min(depth, m_indent_depth)), ' ');
    }

    bool write(std::string_view text)
    {
        m_out += text;
        return qsizetype(m_out.size()) <= PRETTY_MAX || stop(Outcome::TooLong);
    }

    bool stop(Outcome outcome)
    {
        m_outcome = outcome;
        return false;
    }

    const char* m_at;
    const char* m_end;
    std::string& m_out;
    int m_indent_depth;
    int m_deepest = 0;
    Outcome m_outcome = Outcome::NotJson;
};

// The indented form of a JSON text (UTF-8 bytes) in pure ASCII, indented down to `indent_depth`
// levels, or no value when the text is not JSON or its form would pass PRETTY_MAX characters
// (`too_long` then tells which). `deepest`: the deepest level of indentation written, up to where
// the form was given up when it was.
std::optional<std::string> indent_json(const QByteArray& bytes, int indent_depth, int* deepest = nullptr,
                                       bool* too_long = nullptr)
{
    if (too_long) {
        *too_long = false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return std::nullopt; // the program's rule for JSON files: a byte-order mark means "not JSON"
    }
    std::string out;
    Reformatter first(bytes.constData(), bytes.constData() + bytes.size(), out, indent_depth);
    Reformatter::Outcome outcome = first.run();
    int deepest_level = first.deepest();
    if (outcome == Reformatter::Outcome::TakeTree) {
        // The parsed tree's compact form has neither a repeated name nor a number out of range.
        const core::JsonReadResult parsed = core::parse_json_bytes(bytes);
        if (!parsed.ok()) {
            return std::nullopt;
        }
        const std::string compact = core::dump_json(parsed.value, -1);
        out.clear();
        Reformatter again(compact.data(), compact.data() + compact.size(), out, indent_depth);
        outcome = again.run();
        deepest_level = again.deepest();
    }
    if (deepest) {
        *deepest = deepest_level;
    }
    if (outcome != Reformatter::Outcome::Done) {
        if (too_long) {
            *too_long = outcome == Reformatter::Outcome::TooLong;
        }
        return std::nullopt;
    }
    return out;
}

} // namespace

void ReportBuilder::add(const QString& text)
{
    m_whole += text;
    show(text, text);
}

void ReportBuilder::add_value(const QString& value)
{
    m_whole += value;
    if (value.size() <= SHOWN_LINE_MAX || m_stopped) {
        show(value, value);
    } else {
        show(cut_for_report(value, value.size()), value);
    }
}

void ReportBuilder::add_lines(const QString& text)
{
    m_whole += text;
    show_lines(text);
}

void ReportBuilder::add_workflow(const QString& workflow)
{
    const QByteArray bytes = workflow.toUtf8(); // valid UTF-8: Qt writes a lone surrogate as '?'
    // Copy and Save give the workflow indented at every level; the display stops indenting at
    // PRETTY_INDENT_DEPTH, where a deep one would grow with the square of its depth. A workflow
    // whose whole form would pass PRETTY_MAX is given as it is, and shown indented down to the
    // bound when it went past the bound before its form grew too long (else the shown form would
    // be as long).
    int deepest = 0;
    bool too_long = false;
    const std::optional<std::string> whole = indent_json(bytes, core::JSON_MAX_DEPTH, &deepest, &too_long);
    if (whole && deepest <= PRETTY_INDENT_DEPTH) {
        const qsizetype start = m_whole.size();
        m_whole += QLatin1StringView(whole->data(), qsizetype(whole->size()));
        show_lines(QStringView(m_whole).mid(start));
    } else if (whole || (too_long && deepest > PRETTY_INDENT_DEPTH)) {
        if (whole) {
            m_whole += QLatin1StringView(whole->data(), qsizetype(whole->size()));
        } else {
            m_whole += workflow;
        }
        const std::optional<std::string> shown = indent_json(bytes, PRETTY_INDENT_DEPTH);
        show_lines(shown ? QString::fromLatin1(shown->data(), qsizetype(shown->size())) : workflow);
    } else {
        add_lines(workflow);
    }
    add(QStringLiteral("\n"));
}

void ReportBuilder::show_lines(QStringView text)
{
    for (qsizetype from = 0; from < text.size();) {
        if (m_stopped) {
            left_out(text.mid(from));
            return;
        }
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        const qsizetype length = (end < 0 ? text.size() : end) - from;
        const QStringView line = text.mid(from, next - from);
        if (length <= SHOWN_LINE_MAX) {
            show(line, line);
        } else {
            const QString cut = cut_for_report(text.mid(from), length);
            show(end < 0 ? cut : cut + QLatin1Char('\n'), line);
        }
        from = next;
    }
}

void ReportBuilder::show(QStringView piece, QStringView source)
{
    if (!m_stopped) {
        const qsizetype lines = piece.count(QLatin1Char('\n'));
        if (m_shown.size() + piece.size() <= SHOWN_REPORT_MAX && m_shown_lines + lines <= SHOWN_LINES_MAX) {
            m_shown += piece;
            m_shown_lines += lines;
            return;
        }
        m_stopped = true;
    }
    left_out(source);
}

void ReportBuilder::left_out(QStringView source)
{
    if (source.isEmpty()) {
        return;
    }
    m_left_out_breaks += source.count(QLatin1Char('\n'));
    m_left_out_ends_a_line = source.endsWith(QLatin1Char('\n'));
}

MetadataReport ReportBuilder::finish() const
{
    MetadataReport report{m_whole, m_shown};
    if (!m_stopped) {
        return report;
    }
    const qsizetype lines = m_left_out_breaks + (m_left_out_ends_a_line ? 0 : 1);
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

std::optional<QString> pretty_json(const QString& text, int indent_depth)
{
    const std::optional<std::string> out = indent_json(text.toUtf8(), indent_depth);
    if (!out) {
        return std::nullopt;
    }
    return QString::fromLatin1(out->data(), qsizetype(out->size()));
}

} // namespace storyboard
