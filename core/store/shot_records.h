#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

// Rows of the project database's shots, takes and assets tables: typed records for the program's
// logic, and column-ordered records and tables for views that show whatever is stored.
namespace core
{

// The take kinds of the takes table's take_type column.
inline constexpr const char* TAKE_BASE_IMAGE = "base_image";
inline constexpr const char* TAKE_FINAL_VIDEO = "final_video";
inline constexpr const char* TAKE_VIDEO_WORKFLOW = "video_workflow";

// The nine descriptive text columns of a shot. A NULL column is a null QString.
struct ShotFields
{
    QString section;
    QString description;
    QString image_prompt;
    QString colour_scheme_image;
    QString time_of_day;
    QString location;
    QString country;
    QString year;
    QString video_prompt;
};

// One row of `shots`. A NULL text column is a null QString, a NULL or non-integer order number no value.
struct Shot
{
    qint64 shot_id = 0;
    std::optional<qint64> order_number;
    QString shot_name;
    ShotFields fields;
    QString created_date;
};

// One row of `takes`. `starred` is the stored value, no value for NULL.
struct Take
{
    QString take_id;
    qint64 shot_id = 0;
    QString take_type;
    QString file_path; // relative to the project folder with forward slashes, or absolute
    std::optional<qint64> starred;
    QString created_date;
};

// One row of `assets`.
struct Asset
{
    QString id_key;
    QString asset_name;
    QString asset_type;
    QString file_path;
    std::optional<qint64> starred;
    QString created_date;
};

// One row as stored: column name -> value, in the table's column order. NULL columns are present
// with a null QVariant (integers come as qlonglong, reals as double, texts as QString, blobs as
// QByteArray).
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

// The take as a row of the takes table: its six columns in the table's order, a null text or no
// starred value as NULL.
Record take_record(const Take& take);

// Rows of a query with the statement's column names; a NULL value is a null QVariant, an integer
// a qint64, a real the text SQLite gives it or a double (as the reader was asked), text and blobs
// a QString.
struct DataTable
{
    QStringList columns;
    std::vector<QVariantList> rows;

    bool empty() const { return columns.isEmpty() && rows.empty(); }
    int column_index(const QString& name) const { return int(columns.indexOf(name)); }
};

// How a table read gives real numbers.
enum class RealValues {
    AsText,   // as SQLite writes them, so that an export writes what is stored
    AsNumber, // as double, for a table that sorts them
};

// The text form of a stored value: integers in decimal, reals as SQLite writes them, NULL as "".
QString value_text(const QVariant& value);

// Every row's values in their text form (value_text).
std::vector<QStringList> text_rows(const DataTable& table);

// Removes a column by name, when present.
void drop_column(DataTable& table, const QString& name);

} // namespace core
