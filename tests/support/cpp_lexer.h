#pragma once

// A C++ source read as the compiler's first phases see it: its string and character literals with
// their lines, and the code around them with every comment and literal emptied, line feeds kept, so
// that what is read of the code stands on the lines of the source.

#include <QString>

#include <algorithm>
#include <vector>

namespace testing_support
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
        bool raw = false;       // R"(...)": its characters stand as they are, with no escapes
        bool character = false; // a character literal ('(' ...), emptied to '' in `code`
    };
    std::vector<Literal> literals; // string and character literals, in the order they stand
    QString code;                  // the source with every comment and literal emptied, line feeds kept
};

inline bool is_identifier_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The identifier that stands right before `end` in `code` (a literal's prefix such as R or u8R).
inline QString identifier_before(const QString& code, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && is_identifier_char(code.at(begin - 1))) {
        --begin;
    }
    return code.mid(begin, end - begin);
}

inline Lexed lex(const QString& text)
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
            Lexed::Literal literal{line, QString(), lexed.code.size(), lexed.code.size() + 2, raw};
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
            lexed.literals.push_back(
                {line, text.mid(i + 1, std::min(k, n) - i - 1), lexed.code.size(), lexed.code.size() + 2, false, true});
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

} // namespace testing_support
