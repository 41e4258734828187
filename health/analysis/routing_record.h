#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

// The values of the health analysis's result record and of the Routing page's node records: no
// value, a boolean, an integer, a real, a text, a local date-time, a list or a record (an ordered
// map keyed by text).
//
// Lists and records are held by reference: a copy of a Value refers to the same list or record, so
// a change made through one copy is seen through all of them. The Routing page relies on this: it
// keeps the result it was handed and writes its marks into it, and its category nodes hold the very
// lists of the result. A result is built on the analysis thread and handed over whole through a
// queued signal; from then on only the receiving thread uses it.
namespace health
{

class Value;
class Record;
using List = std::vector<Value>;

class Value final
{
public:
    enum class Kind {
        None,
        Bool,
        Int,
        Real,
        Text,
        DateTime,
        List,
        Record,
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : m_data(value) {}
    Value(int value) : m_data(qint64(value)) {}
    Value(long value) : m_data(qint64(value)) {}
    Value(long long value) : m_data(qint64(value)) {}
    Value(double value) : m_data(value) {}
    Value(const QString& value) : m_data(value) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(const QDateTime& value) : m_data(value) {}
    Value(List list);
    Value(Record record);

    Kind kind() const { return Kind(m_data.index()); }
    bool is_none() const { return kind() == Kind::None; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_text() const { return kind() == Kind::Text; }
    bool is_list() const { return kind() == Kind::List; }
    bool is_record() const { return kind() == Kind::Record; }

    // The value of its own kind; false, 0, an empty text or an invalid date-time for another kind.
    bool to_bool() const;
    qint64 to_int() const;
    double to_real() const;
    QString text() const;
    QDateTime date_time() const;

    // The list or record itself (shared by every copy); throws std::logic_error for another kind.
    List& as_list() const;
    Record& as_record() const;

    // Same kind and same content (lists and records compared entry by entry).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    std::variant<std::monostate, bool, qint64, double, QString, QDateTime, std::shared_ptr<List>,
                 std::shared_ptr<Record>>
        m_data;
};

// An ordered map keyed by text: entries keep the order in which their keys were first set.
class Record final
{
public:
    using Entry = std::pair<QString, Value>;

    Record() = default;
    Record(std::initializer_list<Entry> entries);

    bool contains(const QString& key) const { return find(key) != nullptr; }
    const Value* find(const QString& key) const;
    Value* find(const QString& key);
    // The value under `key`, or `fallback` when the key is absent (a present no-value stays none).
    Value get(const QString& key, const Value& fallback = Value()) const;
    // The value under `key`; throws std::out_of_range naming the key when it is absent.
    Value& at(const QString& key);
    const Value& at(const QString& key) const;
    // Replaces the value of a present key in its place, or appends the key.
    void set(const QString& key, Value value);

    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList keys() const;
    int size() const { return int(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }

    bool operator==(const Record& other) const { return m_entries == other.m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The integer under `key` of a record value; `fallback` when the value is no record, or the key is
// absent or holds no integer.
qint64 int_entry(const Value& record, const QString& key, qint64 fallback = 0);
// The list under `key` of a record value; a new empty list when absent or not a list.
Value list_entry(const Value& record, const QString& key);
// The record under `key` of a record value; a new empty record when absent or not a record.
Value record_entry(const Value& record, const QString& key);

// Whether a value counts as true: a true boolean, a non-zero number, a non-empty text, list or
// record, a valid date-time.
bool is_truthy(const Value& value);

// The printed form of a value (also its usual text form): a text unchanged, a whole number in
// decimal, true and false as "True" and "False", no value as "None", a date-time as
// "YYYY-MM-DD HH:MM:SS" (with microseconds when it has a fraction); a list reads "[a, b]" and a
// record "{'key': value, ...}" in its own order, and inside them a text or date-time is put in
// single quotes with backslashes doubled and quotes and control characters escaped.
QString printed_form(const Value& value);

// A text that tells values apart by kind and printed form, for hash look-ups of ids: 12 and "12"
// have different keys.
QString lookup_key(const Value& value);

} // namespace health

Q_DECLARE_METATYPE(health::Value)
