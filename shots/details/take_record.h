#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace shots
{

// One row of a table as read from the project database: column name -> stored value, in the
// table's column order. NULL columns are present with a null QVariant (integers come as qlonglong,
// reals as double, texts as QString, blobs as QByteArray). Used for the shot record and the take
// records of the shot details editor.
class Record
{
public:
    Record() = default;

    void append(const QString& column, const QVariant& value);
    bool contains(const QString& column) const;
    // The stored value, or an invalid QVariant when the column is absent.
    QVariant value(const QString& column) const;
    // Text of the value; `fallback` when the column is absent or NULL.
    QString text(const QString& column, const QString& fallback = QString()) const;
    QStringList keys() const;
    int size() const { return static_cast<int>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    void set(const QString& column, const QVariant& value);

    bool operator==(const Record& other) const { return m_entries == other.m_entries; }

private:
    std::vector<std::pair<QString, QVariant>> m_entries;
};

using RecordList = QList<Record>;

// True when the take record counts as starred: a `starred` entry present, not NULL-as-zero and
// not equal to 0. (A NULL value counts as starred, as any value other than 0 does.)
bool record_is_starred(const Record& take);

// The shot's takes ordered for display: starred first, then by take_id in code-point order;
// stable. A record without take_id sorts as empty text.
RecordList sort_takes_for_display(const RecordList& takes);

} // namespace shots
