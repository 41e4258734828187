/*
 * Implements Value, which holds one of several kinds of data, and Record, a list of keyed values
 * in insertion order, with lenient lookups and a printed text form. The scalar accessors answer a
 * kind mismatch with a default, while as_list(), as_record() and at() throw. Lists and records are
 * held by shared pointer, so even a const Value hands out a changeable reference to them. Nested
 * values are printed by printed_form and inner_form calling each other.
 */
#include "health/analysis/routing_record.h"

#include <stdexcept>

namespace health
{

// Holding the list by pointer lets a Value contain a List whose elements are Values again.
Value::Value(List list) : m_data(std::make_shared<List>(std::move(list))) {}

Value::Value(Record record) : m_data(std::make_shared<Record>(std::move(record))) {}

bool Value::to_bool() const
{
    const bool* value = std::get_if<bool>(&m_data);
    return value && *value;
}

// The kind must match exactly: a real 3.0 gives 0, not 3. A stored 0 and a mismatch look the same
// here, so callers that care ask is_int() first.
qint64 Value::to_int() const
{
    const qint64* value = std::get_if<qint64>(&m_data);
    return value ? *value : 0;
}

double Value::to_real() const
{
    const double* value = std::get_if<double>(&m_data);
    return value ? *value : 0.0;
}

QString Value::text() const
{
    const QString* value = std::get_if<QString>(&m_data);
    return value ? *value : QString();
}

QDateTime Value::date_time() const
{
    const QDateTime* value = std::get_if<QDateTime>(&m_data);
    return value ? *value : QDateTime();
}

List& Value::as_list() const
{
    const auto* list = std::get_if<std::shared_ptr<List>>(&m_data);
    if (!list) {
        throw std::logic_error("the value is not a list");
    }
    return **list;
}

Record& Value::as_record() const
{
    const auto* record = std::get_if<std::shared_ptr<Record>>(&m_data);
    if (!record) {
        throw std::logic_error("the value is not a record");
    }
    return **record;
}

// Lists and records are compared by content, since comparing the variant would compare the
// pointers and call two equal lists different. Kinds are not converted: the integer 1 and the real
// 1.0 are unequal.
bool Value::operator==(const Value& other) const
{
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
    case Kind::List:
        return as_list() == other.as_list();
    case Kind::Record:
        return as_record() == other.as_record();
    default:
        return m_data == other.m_data;
    }
}

Record::Record(std::initializer_list<Entry> entries)
{
    m_entries.reserve(entries.size());
    for (const Entry& entry : entries) {
        // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 becomes
        // a=3, b=2.
        if (Value* present = find(entry.first)) {
            *present = entry.second;
        } else {
            m_entries.push_back(entry);
        }
    }
}

const Value* Record::find(const QString& key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first.size() == key.size() && entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

// The search is linear, with the cheap size test first. The returned pointer must not be kept
// across a set() that adds a key, as the entries may move.
Value* Record::find(const QString& key)
{
    for (Entry& entry : m_entries) {
        if (entry.first.size() == key.size() && entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

Value Record::get(const QString& key, const Value& fallback) const
{
    const Value* value = find(key);
    return value ? *value : fallback;
}

Value& Record::at(const QString& key)
{
    Value* value = find(key);
    if (!value) {
        throw std::out_of_range("no entry '" + key.toStdString() + "'");
    }
    return *value;
}

const Value& Record::at(const QString& key) const
{
    // The cast only shares the lookup and its exception; the other overload changes nothing in the
    // record.
    return const_cast<Record*>(this)->at(key);
}

void Record::set(const QString& key, Value value)
{
    // Replacing a value leaves the key where it is, so the printed order stays the same; a new key
    // goes to the end.
    if (Value* present = find(key)) {
        *present = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
}

QStringList Record::keys() const
{
    QStringList keys;
    keys.reserve(size());
    for (const Entry& entry : m_entries) {
        keys.append(entry.first);
    }
    return keys;
}

// The fallback also covers an entry of another kind, such as a real or a text holding digits.
qint64 int_entry(const Value& record, const QString& key, qint64 fallback)
{
    if (!record.is_record()) {
        return fallback;
    }
    const Value* value = record.as_record().find(key);
    return value && value->is_int() ? value->to_int() : fallback;
}

// The empty list given for a missing or mismatched entry is a new one, so what is added to it does
// not reach the record.
Value list_entry(const Value& record, const QString& key)
{
    if (record.is_record()) {
        const Value* value = record.as_record().find(key);
        if (value && value->is_list()) {
            return *value;
        }
    }
    return Value(List{});
}

Value record_entry(const Value& record, const QString& key)
{
    if (record.is_record()) {
        const Value* value = record.as_record().find(key);
        if (value && value->is_record()) {
            return *value;
        }
    }
    return Value(Record{});
}

// Only the empty text is false, so "0" and "False" count as true. A real NaN is true as well,
// because it differs from 0.0.
bool is_truthy(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
        return false;
    case Value::Kind::Bool:
        return value.to_bool();
    case Value::Kind::Int:
        return value.to_int() != 0;
    case Value::Kind::Real:
        return value.to_real() != 0.0;
    case Value::Kind::Text:
        return !value.text().isEmpty();
    case Value::Kind::DateTime:
        return value.date_time().isValid();
    case Value::Kind::List:
        return !value.as_list().empty();
    case Value::Kind::Record:
        return !value.as_record().empty();
    }
    return false;
}

namespace
{

QString quoted(const QString& text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\'':
            out += QStringLiteral("\\'");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // Other control characters become two hexadecimal digits, so 7 is written \x07.
            // Characters above 0x7f stay as they are.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    return out + QLatin1Char('\'');
}

QString date_time_text(const QDateTime& time)
{
    if (!time.isValid()) {
        return QStringLiteral("None");
    }
    // The literal 000 after the milliseconds makes six decimals: 5 ms prints as .005000, and a
    // whole second prints no fraction.
    return time.toString(time.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString number_text(double value)
{
    // 17 significant digits are enough to read the same double back. So 0.1 prints as
    // 0.10000000000000001, and 2.0 as 2, just like the integer.
    return QString::number(value, 'g', 17);
}

// The form of a value inside a list or record.
QString inner_form(const Value& value)
{
    // Texts are quoted only inside a container: the text a prints bare on its own, but as ['a', 1]
    // in a list with the integer 1.
    switch (value.kind()) {
    case Value::Kind::Text:
        return quoted(value.text());
    case Value::Kind::DateTime:
        return quoted(date_time_text(value.date_time()));
    default:
        return printed_form(value);
    }
}

} // namespace

QString printed_form(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::None:
        return QStringLiteral("None");
    case Value::Kind::Bool:
        return value.to_bool() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Int:
        return QString::number(value.to_int());
    case Value::Kind::Real:
        return number_text(value.to_real());
    case Value::Kind::Text:
        return value.text();
    case Value::Kind::DateTime:
        return date_time_text(value.date_time());
    case Value::Kind::List: {
        QStringList items;
        for (const Value& item : value.as_list()) {
            items.append(inner_form(item));
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Value::Kind::Record: {
        QStringList items;
        for (const Record::Entry& entry : value.as_record().entries()) {
            items.append(quoted(entry.first) + QStringLiteral(": ") + inner_form(entry.second));
        }
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QString();
}

QString lookup_key(const Value& value)
{
    // The kind number in front keeps apart values that print alike, such as the integer 1 and the
    // text "1".
    return QString::number(int(value.kind())) + QLatin1Char(':') + printed_form(value);
}

} // namespace health
