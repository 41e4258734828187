/*
 * Turns one metadata record into display texts and puts them into rows of labels and a JSON view.
 * Functions in video_display look up a member of the record, check that its value is usable and
 * otherwise return a fixed text, so an incomplete record still fills the rows. The constructor
 * builds three group boxes and keeps the value widgets in members. update_metadata() relies on
 * those members and overwrites each of them, so nothing of the record shown before stays visible.
 */
#include "storyboard/metadata/VideoMetadataDisplay.h"

#include "storyboard/metadata/video_metadata.h"

#include <QDate>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

namespace storyboard
{
namespace
{

namespace key = metadata_key;

const QString NOT_AVAILABLE = QStringLiteral("N/A");

// A member shown as it stands: a text as it is, anything else in its JSON form.
QString as_text(const core::Json& value)
{
    // Indent -1 keeps the JSON form on one line, which suits a label: the number 1920 reads 1920,
    // a null reads null.
    return value.is_string() ? core::to_q(value.get<std::string>()) : core::to_q(core::dump_json(value, -1));
}

// Returns a copy of the member, or nothing when the record lacks it. A member that is present but
// null comes back as a JSON null, so callers that need a number or a string still check the type.
std::optional<core::Json> member(const MediaMetadata& record, const char* name)
{
    const auto it = record.json().find(name);
    if (it == record.json().end()) {
        return std::nullopt;
    }
    return *it;
}

// Adds a caption and an empty value label in one row and returns the value label for
// update_metadata() to fill. The labels get no parent here: the widget that carries the grid takes
// them over and deletes them.
QLabel* add_row(QGridLayout* grid, int row, const QString& caption, bool word_wrap = false)
{
    grid->addWidget(new QLabel(caption), row, 0);
    auto* value = new QLabel;
    value->setTextFormat(Qt::PlainText); // file names are shown as written, never as markup
    value->setWordWrap(word_wrap);
    grid->addWidget(value, row, 1);
    return value;
}

} // namespace

namespace video_display
{

QString file_size_text(const MediaMetadata& record)
{
    const std::optional<core::Json> size = member(record, key::FILE_SIZE);
    if (!size || !size->is_number()) {
        return NOT_AVAILABLE;
    }
    // 1048576 is 1024 * 1024, so 1572864 bytes read "1.50 MB".
    return QString::number(size->get<double>() / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

// The date and time as written in the value (its own zone, no conversion), fractions dropped.
QString modified_text(const MediaMetadata& record)
{
    // Groups 1 to 3 hold the date, 4 to 6 the time. Minutes need hours and seconds need minutes,
    // while fraction and zone are matched but not captured: "2024-03-05T14:07:09.123+02:00" gives
    // 14:07:09. Being static, the pattern is built once.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,]\\d{1,9})?)?)?"
                       "(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const std::optional<core::Json> value = member(record, key::MODIFIED_TIME);
    if (!value || !value->is_string()) {
        return NOT_AVAILABLE;
    }
    const QRegularExpressionMatch match = iso.match(core::to_q(value->get<std::string>()));
    if (!match.hasMatch()) {
        return NOT_AVAILABLE;
    }
    // A time part that was left out counts as 0, so "2024-03-05" alone is shown with 00:00:00.
    const auto field = [&match](int index) {
        return match.captured(index).isEmpty() ? 0 : match.captured(index).toInt();
    };
    const QDate date(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    // The pattern checks only the number of digits; a date such as 2024-02-30 or an hour of 25 is
    // turned away here.
    if (!date.isValid() || !time.isValid()) {
        return NOT_AVAILABLE;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString resolution_text(const MediaMetadata& record)
{
    const std::optional<core::Json> width = member(record, key::WIDTH);
    const std::optional<core::Json> height = member(record, key::HEIGHT);
    // The type checks must come before get<double>(), which throws on a value that is not a
    // number.
    if (!width || !height || !width->is_number() || !height->is_number() || width->get<double>() <= 0 ||
        height->get<double>() <= 0) {
        return NOT_AVAILABLE;
    }
    return as_text(*width) + QStringLiteral(" x ") + as_text(*height);
}

QString fps_text(const MediaMetadata& record)
{
    const double fps = record.number(key::FPS, 0.0);
    // The default 0.0 stands for no rate, so zero, a negative value and NaN end as N/A. A rate of
    // 30000/1001 reads "29.97 fps".
    return fps > 0 ? QString::number(fps, 'f', 2) + QStringLiteral(" fps") : NOT_AVAILABLE;
}

QString duration_text(const MediaMetadata& record)
{
    const double duration = record.number(key::DURATION, 0.0);
    // Written as a negation so that NaN is refused too, since it fails every comparison.
    if (!(duration > 0)) {
        return NOT_AVAILABLE;
    }
    // The ready-made text is used only with a positive duration, and then as it stands; the number
    // itself is formatted only when that member is absent.
    if (const std::optional<core::Json> formatted = member(record, key::DURATION_FORMATTED)) {
        return as_text(*formatted);
    }
    return video_metadata::format_duration(duration);
}

QString codec_text(const MediaMetadata& record)
{
    const std::optional<core::Json> codec = member(record, key::CODEC);
    // Upper-casing comes last and so covers the fallback as well: "h264" reads "H264".
    return (codec ? as_text(*codec) : QStringLiteral("unknown")).toUpper();
}

QString json_text(const MediaMetadata& record)
{
    return core::to_q(core::dump_json(record.json(), 2));
}

} // namespace video_display

VideoMetadataDisplay::VideoMetadataDisplay()
{
    setup_ui();
}

// Must run before update_metadata(), because the builders set the widget pointers it writes
// through. The closing stretch takes spare height, so the groups stay together at the top.
void VideoMetadataDisplay::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_basic_group());
    layout->addWidget(build_video_group());
    layout->addWidget(build_advanced_group());
    layout->addStretch();
}

QWidget* VideoMetadataDisplay::build_basic_group()
{
    auto* group = new QGroupBox(QStringLiteral("Basic Information"));
    auto* grid = new QGridLayout(group);
    // Name and path may be long, so these two rows wrap instead of widening the panel.
    m_file_name_value = add_row(grid, 0, QStringLiteral("File Name:"), true);
    m_file_path_value = add_row(grid, 1, QStringLiteral("File Path:"), true);
    m_file_size_value = add_row(grid, 2, QStringLiteral("File Size:"));
    m_modified_value = add_row(grid, 3, QStringLiteral("Modified:"));
    return group;
}

QWidget* VideoMetadataDisplay::build_video_group()
{
    auto* group = new QGroupBox(QStringLiteral("Video Properties"));
    auto* grid = new QGridLayout(group);
    m_resolution_value = add_row(grid, 0, QStringLiteral("Resolution:"));
    m_fps_value = add_row(grid, 1, QStringLiteral("Frame Rate:"));
    m_duration_value = add_row(grid, 2, QStringLiteral("Duration:"));
    m_codec_value = add_row(grid, 3, QStringLiteral("Codec:"));
    return group;
}

QWidget* VideoMetadataDisplay::build_advanced_group()
{
    auto* group = new QGroupBox(QStringLiteral("Advanced Metadata"));
    auto* layout = new QVBoxLayout(group);
    m_metadata_text = new QTextEdit;
    m_metadata_text->setReadOnly(true);
    m_metadata_text->setFont(QFont(QStringLiteral("Courier"), 9));
    layout->addWidget(m_metadata_text);
    return group;
}

void VideoMetadataDisplay::update_metadata(const MediaMetadata& metadata)
{
    // The kept copy is what metadata() returns, so callers read the same record that the rows
    // show.
    m_metadata = metadata;
    const std::optional<core::Json> name = member(metadata, video_metadata_key::FILE_NAME);
    const std::optional<core::Json> path = member(metadata, video_metadata_key::FILE_PATH);
    m_file_name_value->setText(name ? as_text(*name) : NOT_AVAILABLE);
    m_file_path_value->setText(path ? as_text(*path) : NOT_AVAILABLE);
    m_file_size_value->setText(video_display::file_size_text(metadata));
    m_modified_value->setText(video_display::modified_text(metadata));
    m_resolution_value->setText(video_display::resolution_text(metadata));
    m_fps_value->setText(video_display::fps_text(metadata));
    m_duration_value->setText(video_display::duration_text(metadata));
    m_codec_value->setText(video_display::codec_text(metadata));
    // Set as plain text, so markup inside a record's value appears literally.
    m_metadata_text->setPlainText(video_display::json_text(metadata));
}

} // namespace storyboard
