/*
 * Walks a JSON value depth first and appends its text to one shared byte buffer. snapshot_json()
 * starts the walk at depth 0, and append_value() picks the form by the value's type, calling
 * itself one level deeper for members and elements. Strings and member names go through
 * append_string(), reals through append_number(). The helpers only append, so the order of the
 * calls is the order of the text.
 */
#include "project/exports/snapshot_json.h"

#include "project/exports/value_forms.h"

#include "core/base/utf8_text.h"

#include <QString>

#include <cmath>

namespace project::exports
{

namespace
{

void append_string(QByteArray& out, const std::string& utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : core::text_from_utf8(utf8)) {
        const char16_t u = c.unicode();
        // A unit with a short escape goes straight on to the next one through continue; only the
        // default case reaches the code after the switch.
        switch (u) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (u >= 0x20 && u < 0x7f) {
            out += static_cast<char>(u);
        } else {
            out += "\\u";
            out += hex[(u >> 12) & 0xf];
            out += hex[(u >> 8) & 0xf];
            out += hex[(u >> 4) & 0xf];
            out += hex[u & 0xf];
        }
    }
    out += '"';
}

void append_number(QByteArray& out, double value)
{
    // NaN and the infinities must be caught before float_text(), which would spell them in lower
    // case as nan and inf.
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
    } else {
        out += float_text(value).toLatin1();
    }
}

// `depth` is the level of the value itself: at depth 1 its members get 4 blanks and its closing
// bracket 2. The opening bracket gets no indent here, because the caller has already written what
// precedes it on the line.
void append_value(QByteArray& out, const core::Json& value, int depth)
{
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    switch (value.type()) {
    case core::Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += ",\n";
            }
            first = false;
            out += indent;
            append_string(out, it.key());
            out += ": ";
            append_value(out, it.value(), depth + 1);
        }
        out += '\n' + closing + '}';
        return;
    }
    case core::Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const core::Json& element : value) {
            if (!first) {
                out += ",\n";
            }
            first = false;
            out += indent;
            append_value(out, element, depth + 1);
        }
        out += '\n' + closing + ']';
        return;
    }
    case core::Json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case core::Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case core::Json::value_t::number_integer:
        out += QByteArray::number(static_cast<qlonglong>(value.get<std::int64_t>()));
        return;
    // Kept apart from the signed case, since a value above the signed 64-bit maximum would come
    // out negative there.
    case core::Json::value_t::number_unsigned:
        out += QByteArray::number(static_cast<qulonglong>(value.get<std::uint64_t>()));
        return;
    case core::Json::value_t::number_float:
        append_number(out, value.get<double>());
        return;
    case core::Json::value_t::null:
    case core::Json::value_t::binary:
    case core::Json::value_t::discarded:
        break;
    }
    out += "null";
}

} // namespace

QByteArray snapshot_json(const core::Json& value)
{
    QByteArray out;
    append_value(out, value, 0);
    return out;
}

} // namespace project::exports
