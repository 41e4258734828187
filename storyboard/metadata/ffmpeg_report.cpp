/*
 * Turns the text ffmpeg writes about its input into optional numbers, with messages for the pieces
 * that do not read. report_lines breaks the text into lines, and each parser takes one line that
 * already holds its marker. A parser cuts out what follows the marker, splits it and reads the
 * pieces through the small number readers. Nothing is kept between calls, so each result depends
 * on its line alone.
 */
#include "storyboard/metadata/ffmpeg_report.h"

#include <QRegularExpression>

namespace storyboard::ffmpeg_report
{
namespace
{

QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

std::optional<int> read_int(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> read_double(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString not_a_number(const QString& text)
{
    return QStringLiteral("could not convert '%1' to a number").arg(text);
}

// The number before the first `marker` of the piece; `issue` when there is none or it is no number.
void read_rate(const QString& piece, const QString& marker, StreamLine::Problem problem, StreamLine& result)
{
    // The callers have checked that the piece holds the marker. For "1280x720 30 fps" the words
    // before it are "1280x720" and "30", and the last one is the rate.
    const QStringList before = words(piece.left(piece.indexOf(marker)));
    const QString word = before.isEmpty() ? QString() : before.last();
    if (const std::optional<double> rate = read_double(word)) {
        result.fps = rate;
    } else {
        result.issues.push_back(
            {problem, word.isEmpty() ? QStringLiteral("no number before '%1'").arg(marker) : not_a_number(word)});
    }
}

} // namespace

DurationLine parse_duration_line(const QString& line)
{
    DurationLine result;
    const QString marker = QStringLiteral("Duration:");
    QString text = line.mid(line.indexOf(marker) + marker.size());
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        text = text.left(comma);
    }
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // "N/A" gives a single part, so both seconds and error stay unset: no length was found, which
    // differs from one that did not read.
    if (parts.size() < 3) {
        return result;
    }
    const std::optional<int> hours = read_int(parts[0]);
    const std::optional<int> minutes = read_int(parts[1]);
    const std::optional<double> seconds = read_double(parts[2]);
    if (!hours || !minutes || !seconds) {
        const QString& bad = !hours ? parts[0] : (!minutes ? parts[1] : parts[2]);
        result.error = not_a_number(bad.trimmed());
        return result;
    }
    // "00:01:23.45" gives 0 + 60 + 23.45 = 83.45.
    result.seconds = *hours * 3600.0 + *minutes * 60.0 + *seconds;
    return result;
}

StreamLine parse_video_line(const QString& line)
{
    static const QRegularExpression size_word(QStringLiteral("^(\\d+)x(\\d+)$"));
    StreamLine result;
    const QString marker = QStringLiteral("Video:");
    const QStringList pieces = line.mid(line.indexOf(marker) + marker.size()).split(QLatin1Char(','));
    bool rate_from_fps = false;
    std::optional<QString> tbr_piece;
    for (const QString& raw : pieces) {
        const QString piece = raw.trimmed();
        const bool has_rate = piece.contains(QLatin1String("fps")) || piece.contains(QLatin1String("tbr"));
        const QStringList piece_words = words(piece);
        // An empty piece has no first word to take, and a default match counts as no match.
        const QRegularExpressionMatch size =
            piece_words.isEmpty() ? QRegularExpressionMatch() : size_word.match(piece_words.first());
        if (size.hasMatch()) {
            const std::optional<int> width = read_int(size.captured(1));
            const std::optional<int> height = read_int(size.captured(2));
            // Digits too large for an int fail to read, and then neither side is set from this
            // piece.
            if (width && height) {
                result.width = width;
                result.height = height;
            }
        } else if (has_rate && piece.contains(QLatin1Char('x'))) {
            // An "x" alone proves nothing, since a codec tag such as 0x31637661 has one too; only
            // a piece that also names a rate is reported.
            result.issues.push_back(
                {StreamLine::Problem::Resolution, QStringLiteral("no <width>x<height> in '%1'").arg(piece)});
            continue;
        }
        if (piece.contains(QLatin1String("fps"))) {
            read_rate(piece, QStringLiteral("fps"), StreamLine::Problem::Fps, result);
            // Set even when the number did not read, so a bad fps text stays an issue and is not
            // covered by the tbr value.
            rate_from_fps = true;
        } else if (piece.contains(QLatin1String("tbr")) && !tbr_piece) {
            // Held back until the loop ends, because an fps piece may still follow; the first tbr
            // piece is the one kept.
            tbr_piece = piece;
        }
    }
    // The stream's timebase rate stands in only where ffmpeg wrote no frame rate.
    if (!rate_from_fps && tbr_piece) {
        read_rate(*tbr_piece, QStringLiteral("tbr"), StreamLine::Problem::Tbr, result);
    }
    return result;
}

QStringList report_lines(const QString& text)
{
    QString normalised = text;
    // CR LF must go first: the next replacement would otherwise turn each pair into two breaks and
    // add empty lines.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.split(QLatin1Char('\n'));
}

} // namespace storyboard::ffmpeg_report
