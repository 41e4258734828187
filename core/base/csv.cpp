#include "core/base/csv.h"

#include "core/base/json_file.h"

#include <QFile>
#include <QStringDecoder>

namespace core
{

CsvData parse_csv(const QByteArray& bytes)
{
    CsvData data;
    if (!is_valid_utf8(bytes)) {
        data.error = QStringLiteral("the file is not valid UTF-8 text");
        return data;
    }
    // A leading byte-order mark stays in the text (inside the first header cell).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    std::vector<QStringList> all;
    QStringList row;
    QString cell;
    bool in_quotes = false;
    bool cell_started = false; // the row has content (so a blank line is not a row)
    bool cell_begun = false;   // the current cell has content or an opened quote
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (in_quotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    cell.append(QLatin1Char('"'));
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                cell.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('"') && !cell_begun) {
            // Only a quote at the very start of a cell opens a quoted cell; one further inside
            // (12" vinyl) is an ordinary character, so it cannot swallow the commas and lines after it.
            in_quotes = true;
            cell_started = true;
            cell_begun = true;
        } else if (c == QLatin1Char(',')) {
            row.append(cell);
            cell.clear();
            cell_started = true;
            cell_begun = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            if (cell_started || !cell.isEmpty()) {
                row.append(cell);
                all.push_back(row);
            }
            row.clear();
            cell.clear();
            cell_started = false;
            cell_begun = false;
        } else {
            cell.append(c);
            cell_started = true;
            cell_begun = true;
        }
    }
    if (in_quotes) {
        data.error = QStringLiteral("unexpected end of data: a quoted field is not closed");
        return data;
    }
    if (cell_started || !cell.isEmpty()) {
        row.append(cell);
        all.push_back(row);
    }
    data.ok = true;
    if (!all.empty()) {
        data.header = all.front();
        data.rows.assign(all.begin() + 1, all.end());
    }
    return data;
}

QByteArray drop_utf8_byte_order_mark(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

CsvData read_csv_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CsvData data;
        data.error = file.errorString();
        return data;
    }
    return parse_csv(file.readAll());
}

namespace
{

QString quote_cell(const QString& cell)
{
    const bool needs = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                       cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
    if (!needs) {
        return cell;
    }
    QString escaped = cell;
    escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void append_row(QByteArray& out, const QStringList& row, const QByteArray& line_end)
{
    if (row.size() == 1 && row.front().isEmpty()) {
        // A lone empty cell is written quoted: an empty line would be skipped when read back.
        out.append("\"\"");
        out.append(line_end);
        return;
    }
    QStringList cells;
    cells.reserve(row.size());
    for (const QString& c : row) {
        cells.append(quote_cell(c));
    }
    out.append(cells.join(QLatin1Char(',')).toUtf8());
    out.append(line_end);
}

} // namespace

QByteArray format_csv(const QStringList& header, const std::vector<QStringList>& rows, const QByteArray& line_end)
{
    QByteArray out;
    append_row(out, header, line_end);
    for (const QStringList& r : rows) {
        append_row(out, r, line_end);
    }
    return out;
}

bool write_csv_file(const QString& path, const QStringList& header, const std::vector<QStringList>& rows,
                    QString* error, const QByteArray& line_end)
{
    return write_file_atomic(path, format_csv(header, rows, line_end), error);
}

} // namespace core
