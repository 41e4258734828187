#pragma once

// How a C++ source is read for the texts its string literals make: the literals with their
// lines, the code around them with comments and literals emptied, and the pieces of the text an
// expression builds from a literal (the literals the compiler joins, those joined with "+", "%"
// or "<<", QString::arg slots, and holes where a value of the program stands).

#include "tests/support/cpp_lexer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace sql_placement
{

using testing_support::identifier_before;
using testing_support::is_identifier_char;
using testing_support::lex;
using testing_support::Lexed;

// C++ escapes of an ordinary literal turned into the characters the program holds.
inline QString unescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        const auto digits = [&](int base, int most) {
            uint value = 0;
            int count = 0;
            while (count < most && i + 1 < n) {
                bool ok = false;
                const uint digit = QString(text.at(i + 1)).toUInt(&ok, base);
                if (!ok) {
                    break;
                }
                value = value * uint(base) + digit;
                ++i;
                ++count;
            }
            return value;
        };
        static const QHash<QChar, QChar> simple = {
            {QLatin1Char('n'), QLatin1Char('\n')}, {QLatin1Char('t'), QLatin1Char('\t')},
            {QLatin1Char('r'), QLatin1Char('\r')}, {QLatin1Char('a'), QChar(7)},
            {QLatin1Char('b'), QChar(8)},          {QLatin1Char('f'), QChar(12)},
            {QLatin1Char('v'), QChar(11)},
        };
        if (simple.contains(e)) {
            out += simple.value(e);
        } else if (e == QLatin1Char('x') || e == QLatin1Char('u')) {
            out += QChar(char16_t(digits(16, 4)));
        } else if (e == QLatin1Char('U')) {
            const char32_t code_point = digits(16, 8);
            out += QString::fromUcs4(&code_point, 1);
        } else if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
            --i;
            out += QChar(char16_t(digits(8, 3)));
        } else if (e != QLatin1Char('\n')) { // a backslash before a line feed continues the line
            out += e;                        // \" \' \\ \?
        }
    }
    return out;
}

// The calls and constructors that wrap a literal into a string of another type: the text stays
// the same.
inline bool wraps_text(const QString& name)
{
    static const QSet<QString> wrappers = {
        QStringLiteral("QStringLiteral"),
        QStringLiteral("QLatin1String"),
        QStringLiteral("QLatin1StringView"),
        QStringLiteral("QStringView"),
        QStringLiteral("QString"),
        QStringLiteral("QByteArray"),
        QStringLiteral("QByteArrayLiteral"),
        QStringLiteral("QString::fromUtf8"),
        QStringLiteral("QString::fromLatin1"),
        QStringLiteral("QString::fromStdString"),
        QStringLiteral("std::string"),
        QStringLiteral("std::string_view"),
        QStringLiteral("QLatin1Char"),
        QStringLiteral("QChar"),
        QStringLiteral("tr"),
        QStringLiteral("QObject::tr"),
        QStringLiteral("QT_TR_NOOP"),
    };
    return wrappers.contains(name);
}

inline bool is_literal_prefix(const QString& name)
{
    static const QSet<QString> prefixes = {QStringLiteral("u8"), QStringLiteral("u"),  QStringLiteral("U"),
                                           QStringLiteral("L"),  QStringLiteral("R"),  QStringLiteral("u8R"),
                                           QStringLiteral("uR"), QStringLiteral("UR"), QStringLiteral("LR")};
    return prefixes.contains(name);
}

// A C++ name (letters, digits, "_" and "::") that begins at `p` of `code`; empty when none does.
inline QString name_at(const QString& code, qsizetype p)
{
    qsizetype end = p;
    while (end < code.size() &&
           (is_identifier_char(code.at(end)) ||
            (code.at(end) == QLatin1Char(':') && end + 1 < code.size() && code.at(end + 1) == QLatin1Char(':') &&
             end + 2 < code.size() && is_identifier_char(code.at(end + 2))))) {
        end += code.at(end) == QLatin1Char(':') ? 2 : 1;
    }
    return end > p && !code.at(p).isDigit() ? code.mid(p, end - p) : QString();
}

// The C++ name that ends at `end` of `code` (white space before `end` skipped), and where it begins.
inline QString name_before(const QString& code, qsizetype end, qsizetype* begin = nullptr)
{
    while (end > 0 && code.at(end - 1).isSpace()) {
        --end;
    }
    qsizetype start = end;
    while (start > 0 && (is_identifier_char(code.at(start - 1)) || code.at(start - 1) == QLatin1Char(':'))) {
        --start;
    }
    if (begin) {
        *begin = start;
    }
    return code.mid(start, end - start);
}

inline qsizetype skip_space(const QString& code, qsizetype p)
{
    while (p < code.size() && code.at(p).isSpace()) {
        ++p;
    }
    return p;
}

// One part of the text that an expression makes: the characters of a literal, or a hole where a
// value of the program (a variable, a call) stands.
struct Piece
{
    QString text;
    bool hole = false;
};

// The literals of a source, found by where they stand in its code.
class LiteralIndex
{
public:
    explicit LiteralIndex(const Lexed& lexed) : m_lexed(lexed) {}

    // The literal whose emptied quotes begin at `p`, or -1.
    qsizetype at(qsizetype p) const
    {
        const auto& literals = m_lexed.literals;
        const auto it = std::lower_bound(literals.begin(), literals.end(), p,
                                         [](const Lexed::Literal& l, qsizetype place) { return l.begin < place; });
        return it != literals.end() && it->begin == p ? it - literals.begin() : -1;
    }
    // The literal that begins at `p` after its prefix (u8, R, ...), or -1.
    qsizetype at_or_after_prefix(qsizetype p) const
    {
        const QString prefix = name_at(m_lexed.code, p);
        if (!prefix.isEmpty() && is_literal_prefix(prefix)) {
            return at(p + prefix.size());
        }
        return at(p);
    }
    const Lexed& lexed() const { return m_lexed; }

private:
    const Lexed& m_lexed;
};

inline QString characters_of(const Lexed::Literal& literal)
{
    return literal.raw ? literal.text : unescaped(literal.text);
}

// The end of a literal operand that begins with literal `k` inside `opened` wrapper calls: the
// literals right beside it (the compiler joins them), a suffix (_s, _L1), the wrappers' closing
// brackets and member calls such as .arg(...). Adds the characters to `text`; -1 when the wrappers
// do not close there.
inline qsizetype end_of_literal_operand(const LiteralIndex& index, qsizetype k, int opened, QString* text)
{
    const Lexed& lexed = index.lexed();
    const QString& code = lexed.code;
    *text += characters_of(lexed.literals[size_t(k)]);
    qsizetype p = lexed.literals[size_t(k)].end;
    for (qsizetype next = index.at_or_after_prefix(skip_space(code, p));
         next >= 0 && !lexed.literals[size_t(k)].character && !lexed.literals[size_t(next)].character;
         next = index.at_or_after_prefix(skip_space(code, p))) {
        *text += characters_of(lexed.literals[size_t(next)]);
        p = lexed.literals[size_t(next)].end;
    }
    while (p < code.size() && is_identifier_char(code.at(p))) {
        ++p; // a user-defined literal's suffix
    }
    for (int i = 0; i < opened; ++i) {
        p = skip_space(code, p);
        if (p >= code.size() || code.at(p) != QLatin1Char(')')) {
            return -1;
        }
        ++p;
    }
    // Member calls on the text: .arg(...), .toStdString(), ->c_str() ...
    for (;;) {
        qsizetype q = skip_space(code, p);
        if (code.mid(q, 1) == QLatin1String(".")) {
            q += 1;
        } else if (code.mid(q, 2) == QLatin1String("->")) {
            q += 2;
        } else {
            break;
        }
        const QString member = name_at(code, skip_space(code, q));
        q = skip_space(code, skip_space(code, q) + member.size());
        if (member.isEmpty() || code.mid(q, 1) != QLatin1String("(")) {
            break;
        }
        int depth = 0;
        for (; q < code.size(); ++q) {
            if (code.at(q) == QLatin1Char('(')) {
                ++depth;
            } else if (code.at(q) == QLatin1Char(')') && --depth == 0) {
                break;
            }
        }
        p = std::min(code.size(), q + 1);
    }
    return p;
}

// The end of an operand that is no literal: up to the next "+", "%" or "<<" at its own bracket
// depth, or to what ends the expression there.
inline qsizetype end_of_hole(const QString& code, qsizetype p)
{
    int depth = 0;
    for (; p < code.size(); ++p) {
        const QChar c = code.at(p);
        const QChar next = p + 1 < code.size() ? code.at(p + 1) : QChar();
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth-- == 0) {
                return p;
            }
        } else if (depth == 0) {
            if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
                ++p;
            } else if (QStringLiteral(",;?:=+%").contains(c) || (c == QLatin1Char('<') && next == c) ||
                       (c == QLatin1Char('&') && next == c) || (c == QLatin1Char('|') && next == c)) {
                return p;
            }
        }
    }
    return p;
}

// The length of a joining operator ("+", "%" of QStringBuilder, "<<" of a stream) at `p`, or 0.
inline int joining_operator_at(const QString& code, qsizetype p)
{
    const QString two = code.mid(p, 3);
    if (two.startsWith(QLatin1String("<<")) && !two.endsWith(QLatin1Char('='))) {
        return 2;
    }
    if ((two.startsWith(QLatin1Char('+')) || two.startsWith(QLatin1Char('%'))) && two.size() >= 2 &&
        two.at(1) != QLatin1Char('=') && two.at(1) != QLatin1Char('+')) {
        return 1;
    }
    return 0;
}

// How many wrapper calls the literal at `begin` of `code` stands in: QStringLiteral(,
// QString::fromUtf8( ...
inline int wrappers_around(const QString& code, qsizetype begin)
{
    int opened = 0;
    qsizetype back = begin - identifier_before(code, begin).size();
    for (;;) {
        qsizetype q = back;
        while (q > 0 && code.at(q - 1).isSpace()) {
            --q;
        }
        qsizetype name_begin = 0;
        if (q == 0 || code.at(q - 1) != QLatin1Char('(') || !wraps_text(name_before(code, q - 1, &name_begin))) {
            return opened;
        }
        ++opened;
        back = name_begin;
    }
}

// The operand that begins at `p`: wrappers, then a literal or any other value (a hole). Answers
// where it ends.
inline qsizetype read_operand(const LiteralIndex& index, qsizetype p, Piece* piece)
{
    const QString& code = index.lexed().code;
    qsizetype q = p;
    int wrapped = 0;
    for (;;) {
        const QString name = name_at(code, q);
        const qsizetype after = skip_space(code, q + name.size());
        if (name.isEmpty() || !wraps_text(name) || code.mid(after, 1) != QLatin1String("(")) {
            break;
        }
        ++wrapped;
        q = skip_space(code, after + 1);
    }
    const qsizetype literal = index.at_or_after_prefix(q);
    if (literal >= 0) {
        const qsizetype end = end_of_literal_operand(index, literal, wrapped, &piece->text);
        if (end >= 0) {
            return end;
        }
    }
    *piece = Piece{QString(), true};
    return end_of_hole(code, p);
}

// The pieces of the text that the expression beginning with literal `first` makes: the literal
// with those joined to it by the compiler, "+", "%" or "<<", and holes for the values between.
// At most kMostPieces pieces are read.
inline constexpr int kMostPieces = 32;

inline std::vector<Piece> pieces_from(const LiteralIndex& index, size_t first)
{
    const Lexed& lexed = index.lexed();
    const QString& code = lexed.code;
    std::vector<Piece> pieces(1);
    qsizetype p = end_of_literal_operand(index, qsizetype(first), wrappers_around(code, lexed.literals[first].begin),
                                         &pieces[0].text);
    while (p >= 0 && int(pieces.size()) < kMostPieces) {
        const qsizetype op = skip_space(code, p);
        const int length = joining_operator_at(code, op);
        if (length == 0) {
            break;
        }
        Piece piece;
        p = read_operand(index, skip_space(code, op + length), &piece);
        pieces.push_back(piece);
    }
    return pieces;
}

} // namespace sql_placement
