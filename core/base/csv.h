#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// CSV with a header row, comma-separated, double-quote quoting (RFC 4180).
// The reader returns every row's cells as text with the row's own length; callers apply their
// own rules for short rows, empty cells and a byte-order mark (kept inside the first cell).
// A quote opens a quoted cell only at the cell's start; further inside a cell it is kept as text.
namespace core
{

struct CsvData
{
    bool ok = false;
    QString error;                 // why reading failed: not UTF-8, a quote left open, unreadable
    QStringList header;            // the first row
    std::vector<QStringList> rows; // the rows after the header; blank lines are skipped
};

CsvData parse_csv(const QByteArray& bytes);

// The bytes without one UTF-8 byte-order mark at their very start (spreadsheets write it for
// "CSV UTF-8"); any other bytes are returned as they are.
QByteArray drop_utf8_byte_order_mark(const QByteArray& bytes);
CsvData read_csv_file(const QString& path);

// Writes a header and rows; a cell is quoted when it holds a comma, a quote or a line break.
QByteArray format_csv(const QStringList& header, const std::vector<QStringList>& rows,
                      const QByteArray& line_end = "\n");
bool write_csv_file(const QString& path, const QStringList& header, const std::vector<QStringList>& rows,
                    QString* error = nullptr, const QByteArray& line_end = "\n");

} // namespace core
