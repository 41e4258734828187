#include "tests/support/style_report.h"

#include "tests/support/cpp_lexer.h"
#include "tests/support/product_sources.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace testing_support
{

namespace
{

// The code of `text` with its comments and literals emptied and every preprocessor line (with the
// lines a backslash continues it on) blanked, line feeds kept.
QString code_of(const QString& text)
{
    QString code = lex(text).code;
    bool line_start = true;
    bool directive = false;
    QChar previous;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('\n')) {
            directive = directive && previous == QLatin1Char('\\');
            line_start = true;
        } else {
            if (line_start && !c.isSpace()) {
                line_start = false;
                directive = directive || c == QLatin1Char('#');
            }
            if (directive)
                code[i] = QLatin1Char(' ');
        }
        previous = c;
    }
    return code;
}

// The line (from 1) of each place of a text.
class LineIndex
{
public:
    explicit LineIndex(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\n'))
                m_feeds.push_back(i);
        }
    }
    int at(qsizetype place) const
    {
        return int(std::lower_bound(m_feeds.cbegin(), m_feeds.cend(), place) - m_feeds.cbegin()) + 1;
    }

private:
    std::vector<qsizetype> m_feeds;
};

// The place of the brace that closes the one at `open`, or the end of the code.
qsizetype closing_brace(const QString& code, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code.at(i) == QLatin1Char('{'))
            ++depth;
        else if (code.at(i) == QLatin1Char('}') && --depth == 0)
            return i;
    }
    return code.size() - 1;
}

// `head` with what stands before a declaration blanked, places kept: access labels and template
// parameter lists.
QString without_prefixes(QString head)
{
    static const QRegularExpression label(
        QStringLiteral(R"(^\s*(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:))"));
    static const QRegularExpression templ(QStringLiteral(R"(^\s*template\s*<)"));
    for (bool changed = true; changed;) {
        changed = false;
        if (const QRegularExpressionMatch match = label.match(head); match.hasMatch()) {
            head.replace(0, match.capturedEnd(), QString(match.capturedEnd(), QLatin1Char(' ')));
            changed = true;
        } else if (const QRegularExpressionMatch open = templ.match(head); open.hasMatch()) {
            qsizetype end = open.capturedEnd();
            for (int depth = 1; end < head.size() && depth > 0; ++end)
                depth += head.at(end) == QLatin1Char('<') ? 1 : head.at(end) == QLatin1Char('>') ? -1 : 0;
            head.replace(0, end, QString(end, QLatin1Char(' ')));
            changed = true;
        }
    }
    return head;
}

// What a brace opens, read from the declaration before it.
struct Opening
{
    enum class Kind {
        Scope,    // a namespace, a class or a linkage block: its declarations are read
        Skipped,  // an initializer, an enum, a member's initializer, an expression: passed over whole
        Function, // a function's body
    };
    Kind kind = Kind::Skipped;
    QString name;
    qsizetype name_at = 0; // in the head

    static Opening of(Kind kind)
    {
        Opening opening;
        opening.kind = kind;
        return opening;
    }
};

// The parts of the head outside every parenthesis: the groups at the top level, and whether a
// parenthesis is still open at its end.
struct Groups
{
    std::vector<std::pair<qsizetype, qsizetype>> top; // open and close of each
    bool open_at_end = false;
};

Groups groups_of(const QString& head)
{
    Groups groups;
    int depth = 0;
    qsizetype open = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head.at(i) == QLatin1Char('(') && depth++ == 0)
            open = i;
        else if (head.at(i) == QLatin1Char(')') && depth > 0 && --depth == 0)
            groups.top.emplace_back(open, i);
    }
    groups.open_at_end = depth > 0;
    return groups;
}

// `head` with every parenthesised part blanked, places kept.
QString top_level(const QString& head, const Groups& groups)
{
    QString top = head;
    for (const auto& [open, close] : groups.top)
        top.replace(open, close - open + 1, QString(close - open + 1, QLatin1Char(' ')));
    return top;
}

// The function a head declares: the first parenthesised group that a name stands before and that
// only qualifiers, a trailing return type or a constructor's initializers follow.
Opening function_of(const QString& head, const Groups& groups, QChar before_brace)
{
    static const QRegularExpression tail(
        QStringLiteral(R"(^\s*(?:(?:const|volatile|noexcept|override|final|mutable|&&|&)\s*|noexcept\s*\([^()]*\)\s*)*)"
                       R"((->[\s\S]*|requires[\s\S]*|try\s*|:(?!:)[\s\S]*)?$)"));
    static const QRegularExpression name(
        QStringLiteral(R"(((?:(?:~\s*)?[A-Za-z_]\w*(?:\s*<[^<>]*>)?\s*::\s*)*)"
                       R"((?:operator\s*(?:\(\s*\)|\[\s*\]|[^\w\s()]+|\w[\w\s:<>*&]*?)|(?:~\s*)?[A-Za-z_]\w*))\s*$)"));
    static const QStringList keywords = {
        QStringLiteral("if"),      QStringLiteral("for"),          QStringLiteral("while"),  QStringLiteral("switch"),
        QStringLiteral("catch"),   QStringLiteral("return"),       QStringLiteral("sizeof"), QStringLiteral("decltype"),
        QStringLiteral("alignas"), QStringLiteral("static_assert")};
    for (const auto& [open, close] : groups.top) {
        const QRegularExpressionMatch after = tail.match(head.mid(close + 1));
        const QRegularExpressionMatch named = name.match(head.left(open));
        if (!after.hasMatch() || !named.hasMatch() || keywords.contains(named.captured(1).trimmed()))
            continue;
        Opening opening;
        const bool initializers = after.captured(1).startsWith(QLatin1Char(':'));
        // A brace right after a member's name in the initializers is that member's.
        const bool member =
            before_brace.isLetterOrNumber() || before_brace == QLatin1Char('_') || before_brace == QLatin1Char('>');
        opening.kind = initializers && member ? Opening::Kind::Skipped : Opening::Kind::Function;
        opening.name = named.captured(1).simplified().remove(QLatin1Char(' '));
        opening.name_at = named.capturedStart(1);
        return opening;
    }
    return {};
}

Opening opening_of(const QString& raw_head, QChar before_brace)
{
    static const QRegularExpression name_space(QStringLiteral(R"(\bnamespace\b)"));
    static const QRegularExpression linkage(QStringLiteral(R"(^\s*extern\s*""\s*$)"));
    static const QRegularExpression assignment(QStringLiteral(R"((?<![=<>!])=(?!=))"));
    static const QRegularExpression operator_name(QStringLiteral(R"(\boperator\b)"));
    static const QRegularExpression class_key(QStringLiteral(R"(\b(class|struct|union|enum)\b)"));
    const QString head = without_prefixes(raw_head);
    const Groups groups = groups_of(head);
    if (groups.open_at_end)
        return {}; // a lambda or a braced list inside an expression
    const QString top = top_level(head, groups);
    if (name_space.match(top).hasMatch() || linkage.match(top).hasMatch())
        return Opening::of(Opening::Kind::Scope);
    if (assignment.match(top).hasMatch() && !operator_name.match(top).hasMatch())
        return {};
    if (const QRegularExpressionMatch key = class_key.match(top); key.hasMatch())
        return Opening::of(key.captured(1) == QLatin1String("enum") ? Opening::Kind::Skipped : Opening::Kind::Scope);
    return function_of(head, groups, before_brace);
}

QChar last_visible(const QString& code, qsizetype before)
{
    while (before > 0 && code.at(before - 1).isSpace())
        --before;
    return before > 0 ? code.at(before - 1) : QChar();
}

} // namespace

std::vector<FunctionSpan> function_spans(const QString& text)
{
    const QString code = code_of(text);
    const LineIndex lines(code);
    std::vector<FunctionSpan> spans;
    qsizetype head = 0; // where the declaration before the next brace begins
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('}')) {
            head = i + 1;
            continue;
        }
        if (c != QLatin1Char('{'))
            continue;
        const Opening opening = opening_of(code.mid(head, i - head), last_visible(code, i));
        if (opening.kind == Opening::Kind::Scope) {
            head = i + 1;
        } else if (opening.kind == Opening::Kind::Skipped) {
            i = closing_brace(code, i); // the declaration goes on after it
        } else {
            const qsizetype end = closing_brace(code, i);
            spans.push_back({opening.name, lines.at(head + opening.name_at), lines.at(end)});
            i = end;
            head = end + 1;
        }
    }
    return spans;
}

int line_count(const QString& text)
{
    return int(text.count(QLatin1Char('\n'))) + (text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? 0 : 1);
}

StyleReport style_report(const QDir& source)
{
    StyleReport report;
    std::vector<std::tuple<QString, int, QString>> functions; // file, line, entry
    for (const QString& module : module_folders(source)) {
        report.files += read_source_texts(source, module, is_cpp_source, [&](const QString& file, const QString& text) {
            for (const FunctionSpan& span : function_spans(text)) {
                if (span.lines() > LONGEST_FUNCTION_LINES)
                    functions.emplace_back(file, span.name_line,
                                           QStringLiteral("%1:%2: %3: %4 lines")
                                               .arg(file)
                                               .arg(span.name_line)
                                               .arg(span.name)
                                               .arg(span.lines()));
            }
            if (file.endsWith(QLatin1String(".cpp")) && line_count(text) > LONGEST_CPP_LINES)
                report.long_files << QStringLiteral("%1: %2 lines").arg(file).arg(line_count(text));
        });
    }
    std::sort(functions.begin(), functions.end());
    for (const auto& function : functions)
        report.long_functions << std::get<2>(function);
    report.long_files.sort();
    return report;
}

} // namespace testing_support
