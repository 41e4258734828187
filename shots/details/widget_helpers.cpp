/*
 * Small building blocks for the take rows: labels, the picture, the status strip, and lookups by
 * file name or shot id. preview_box() gives the size in screen pixels to decode a picture at, and
 * picture_label() shows that picture at the matching ratio. Widgets are made without a parent, so
 * the caller has to place them in a layout or delete them.
 */
#include "shots/details/widget_helpers.h"

#include "core/media/image_extensions.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QWidget>
#include <QtMath>

namespace shots::details_internal
{

void restyle(QWidget* widget)
{
    // Rules that select by object name are matched when a widget is polished, so a new name needs
    // both calls.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QLabel* text_label(const QString& text, const char* object_name, bool wrap)
{
    auto* label = new QLabel(text);
    // Without this Qt guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

QSize preview_box(const QWidget* widget, int width, int height)
{
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    // Rounded up so the picture is never a pixel short: 400 x 300 at ratio 1.25 gives 500 x 375.
    return QSize(qCeil(width * ratio), qCeil(height * ratio));
}

QLabel* picture_label(QImage picture, qreal ratio)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("image_label"));
    // Set before the conversion, which carries the ratio over: 800 x 600 pixels at ratio 2 take up
    // 400 x 300 units.
    picture.setDevicePixelRatio(ratio); // a picture the row alone holds: no copy
    label->setPixmap(QPixmap::fromImage(std::move(picture)));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    return label;
}

bool is_picture_name(const QString& path)
{
    const QString name = path.toLower();
    for (const QString& extension : core::IMAGE_EXTENSIONS + QStringList{QStringLiteral(".tif")}) {
        if (name.endsWith(extension)) {
            return true;
        }
    }
    return false;
}

QWidget* info_strip(const QString& path, bool exists, qint64 size, const QString& valid_text)
{
    auto* info_widget = new QWidget;
    auto* info_layout = new QHBoxLayout;
    QString icon;
    QString status;
    // Existence is tested first, because the size means nothing for a missing file; the strip then
    // shows 0 bytes.
    if (!exists) {
        icon = QStringLiteral("\u274C");
        status = QStringLiteral("File not found");
    } else if (size == 0) {
        icon = QStringLiteral("\u26A0\uFE0F");
        status = QStringLiteral("Empty placeholder file");
    } else {
        icon = QStringLiteral("\u2705");
        status = valid_text;
    }
    info_layout->addWidget(text_label(icon + QLatin1Char(' ') + status, "info_label"));
    auto* path_label = new QLabel(QStringLiteral("File: ") + QFileInfo(path).fileName());
    path_label->setTextFormat(Qt::PlainText);
    path_label->setWordWrap(true);
    info_layout->addWidget(path_label);
    info_layout->addWidget(new QLabel(QStringLiteral("Size: %1 bytes").arg(exists ? size : 0)));
    info_layout->addStretch();
    info_widget->setLayout(info_layout);
    return info_widget;
}

std::optional<QString> stored_shot_name(const QString& db_path, qint64 shot_id)
{
    if (const std::optional<core::Shot> shot = core::read_shot(db_path, shot_id)) {
        return shot->shot_name;
    }
    return std::nullopt;
}

} // namespace shots::details_internal
