#pragma once

// Helpers shared by the files of ShotDetailsWidget (fields tab, saving, take rows). Internal to
// shots/details.

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

#include <QSize>

class QImage;
class QLabel;
class QWidget;

namespace shots::details_internal
{

inline constexpr int PREVIEW_WIDTH = 400;
inline constexpr int PREVIEW_HEIGHT = 300;

// A failure with a message of its own (the text that follows "Error ...: ").
struct Failure : std::runtime_error
{
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Re-applies the style sheet after an object name change.
void restyle(QWidget* widget);
// A plain-text label with an object name.
QLabel* text_label(const QString& text, const char* object_name, bool wrap = false);
// The preview box of a take row in the pixels of the screen the widget is on: the size its picture
// is decoded at, so that the row keeps no more than it shows.
QSize preview_box(const QWidget* widget, int width = PREVIEW_WIDTH, int height = PREVIEW_HEIGHT);
// The preview picture of a take row, decoded for preview_box(), drawn at `ratio` screen pixels to a
// unit.
QLabel* picture_label(QImage picture, qreal ratio);
// Whether a take's file name ends in the extension of a picture kind the image library reads (any
// letter case): the row tries to show those.
bool is_picture_name(const QString& path);
// The status strip of a take row: state, file name, size.
QWidget* info_strip(const QString& path, bool exists, qint64 size, const QString& valid_text);
// The stored name of a shot by id, or no value.
std::optional<QString> stored_shot_name(const QString& db_path, qint64 shot_id);

} // namespace shots::details_internal
