/*
 * Builds the two tab pages of a shot's takes during construction: the constructor stores its
 * arguments, then setup_ui() fills a vertical layout per page and hands each matching take to an
 * add function that appends a tile. The pages differ in order, as base images go through
 * sort_takes_for_display() while final videos keep the order of the records. Takes of other types
 * appear on neither page.
 */
#include "shots/details/MediaTabWidget.h"

#include "shots/details/MediaPreviewWidget.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace shots
{
namespace
{

QLabel* named_label(const QString& text, const char* object_name)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    return label;
}

} // namespace

MediaTabWidget::MediaTabWidget(const RecordList& takes_info, const QString& shot_name, const QString& project_path,
                               ShotDetailsManager* details_manager, ui::FloatingViewers viewers, QWidget* parent)
    : QTabWidget(parent), m_takes_info(takes_info), m_shot_name(shot_name), m_project_path(project_path),
      m_details_manager(details_manager), m_viewers(std::move(viewers))
{
    setup_ui();
}

void MediaTabWidget::setup_ui()
{
    auto* base_images_widget = new QWidget(this);
    m_base_images_layout = new QVBoxLayout;
    // The layout is installed before the loop because add_image_take_to_tab() asks it for
    // parentWidget(), which is null until then.
    base_images_widget->setLayout(m_base_images_layout);
    m_base_images_layout->addWidget(named_label(QStringLiteral("Base Images"), "header_label"));
    for (const Record& take : sort_takes_for_display(m_takes_info)) {
        if (!take.contains(QStringLiteral("take_type"))) {
            // This leaves through the constructor, so one record without a type prevents the whole
            // widget from being built.
            throw std::invalid_argument("take record without take_type");
        }
        if (take.text(QStringLiteral("take_type")) == QLatin1String("base_image")) {
            add_image_take_to_tab(take);
        }
    }

    auto* final_videos_widget = new QWidget(this);
    m_final_videos_layout = new QVBoxLayout;
    // Kept as a member because this page's layout is installed after the loop, so the tiles can't
    // get their parent from the layout.
    m_final_videos_widget = final_videos_widget;
    m_final_videos_layout->addWidget(named_label(QStringLiteral("Final Videos"), "header_label"));
    for (const Record& take : m_takes_info) {
        if (!take.contains(QStringLiteral("take_type"))) {
            throw std::invalid_argument("take record without take_type");
        }
        if (take.text(QStringLiteral("take_type")) == QLatin1String("final_video")) {
            add_video_take_to_tab(take);
        }
    }
    final_videos_widget->setLayout(m_final_videos_layout);

    addTab(base_images_widget, QStringLiteral("Base Images"));
    addTab(final_videos_widget, QStringLiteral("Final Videos"));
    // Tests the whole record list: a shot with only final videos gets a base images page with just
    // its header and no message.
    if (m_takes_info.isEmpty()) {
        m_base_images_layout->addWidget(
            named_label(QStringLiteral("No media files found for this shot"), "info_label"));
    }
}

// Each take is shown as a media preview tile under the page's header.
void MediaTabWidget::add_image_take_to_tab(const Record& take)
{
    m_base_images_layout->addWidget(new MediaPreviewWidget(take, m_project_path, m_details_manager, m_viewers,
                                                           m_base_images_layout->parentWidget()));
}

void MediaTabWidget::add_video_take_to_tab(const Record& take)
{
    m_final_videos_layout->addWidget(
        new MediaPreviewWidget(take, m_project_path, m_details_manager, m_viewers, m_final_videos_widget));
}

} // namespace shots
