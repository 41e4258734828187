/*
 * Builds the widget tree of the shot editor, fills it from the database and runs its status line.
 * Both constructors create the manager and then call init(), which makes the timer, builds the
 * tabs and loads last, because the load writes straight into the inputs and layouts. A successful
 * load keeps the shot's id in m_shot_id, and later loads and writes go by that id rather than by
 * the name. The takes that come with the shot are passed on to setup_media_tabs; a failed load
 * only reaches the console and the status line.
 */
#include "shots/details/ShotDetailsWidget.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/widget_helpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace shots
{

using namespace details_internal;

namespace
{

const char* const SAVE_BUTTON_STYLE = "background-color: #4CAF50; color: white;";

} // namespace

// Keeps its own copy of the record, so a double-click long after the load can still read the
// take's path and type. The manager is borrowed and may be null: image rows pass null.
TakeRowWidget::TakeRowWidget(const Record& take, ShotDetailsManager* manager, QWidget* parent)
    : QWidget(parent), m_take(take), m_manager(manager)
{
}

// m_shot_id stays empty here, so the first load looks the shot up by name and then fixes the id.
ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, const QString& shot_name, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(shot_name)
{
    m_details_manager = std::make_unique<ShotDetailsManager>(m_project_path);
    init();
}

// The id's text serves as the name until the stored one is read. If that lookup gives nothing for
// id 42, the header reads "Shot Details: 42"; the load goes by id either way.
ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, qint64 shot_id, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(QString::number(shot_id)), m_shot_id(shot_id)
{
    m_details_manager = std::make_unique<ShotDetailsManager>(m_project_path);
    // Has to come before init(), since setup_ui copies m_shot_name into the header.
    if (const auto name = stored_shot_name(m_details_manager->db_path(), shot_id)) {
        m_shot_name = *name;
    }
    init();
}

ShotDetailsWidget::~ShotDetailsWidget()
{
    // The rows are child widgets, deleted by the QWidget base only after this class's members are
    // gone. Their tasks point to m_load_generation and their callbacks use this object, so they
    // are cancelled while both still exist.
    cancel_previews();
}

void ShotDetailsWidget::init()
{
    m_status_timer = new QTimer(this);
    m_status_timer->setSingleShot(true);
    // The delay is read once, so changing it later affects only editors created afterwards.
    m_status_timer->setInterval(STATUS_CLEAR_DELAY.ms());
    connect(m_status_timer, &QTimer::timeout, this, &ShotDetailsWidget::clear_status);
    setup_ui();
    load_shot_data();
}

void ShotDetailsWidget::setup_ui()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(10, 10, 10, 10);
    m_header_label = new QLabel(QStringLiteral("Shot Details: ") + m_shot_name);
    // A shot name is free text; without this, a name such as "<b>A</b>" would be rendered as
    // markup.
    m_header_label->setTextFormat(Qt::PlainText);
    m_header_label->setObjectName(QStringLiteral("header_label"));
    m_header_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(m_header_label);

    m_main_tab_widget = new QTabWidget;
    m_main_tab_widget->setDocumentMode(true);
    m_main_tab_widget->setTabPosition(QTabWidget::North);
    // The order of these three calls fixes the tab order: fields at index 0, images at 1, videos
    // at 2.
    setup_database_tab();
    setup_images_tab();
    setup_videos_tab();
    layout->addWidget(m_main_tab_widget);
    setup_navigation_buttons(layout);
    // The widgets above were made without a parent; installing the layout makes them children of
    // this editor, which then owns them. refresh_shot_details later searches this same layout for
    // the header.
    setLayout(layout);
}

void ShotDetailsWidget::setup_database_tab()
{
    auto* page = new QWidget;
    auto* page_layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    int row = 0;
    // Shares the row counter by reference, so rows appear in call order. The input spans columns 1
    // and 2 to line up with the order row, which needs column 2 for its button.
    auto add_row = [&](const QString& label, QWidget* input) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(input, row, 1, 1, 2);
        ++row;
    };

    m_shot_name_input = new QLineEdit;
    m_shot_name_input->setPlaceholderText(QStringLiteral("Enter new shot name"));
    add_row(QStringLiteral("Shot Name:"), m_shot_name_input);

    m_order_input = new QLineEdit;
    m_order_input->setPlaceholderText(
        QStringLiteral("Changing this will move it to after the existing shot located at the target number"));
    m_order_save_button = new QPushButton(QStringLiteral("Save Order"));
    m_order_save_button->setStyleSheet(QString::fromLatin1(SAVE_BUTTON_STYLE));
    connect(m_order_save_button, &QPushButton::clicked, this, [this] { save_order(); });
    // Laid out by hand because of the third cell, so the counter is advanced by hand as well: the
    // name is in row 0, the order in row 1, and the section then lands in row 2.
    grid->addWidget(new QLabel(QStringLiteral("Order Number:")), row, 0);
    grid->addWidget(m_order_input, row, 1);
    grid->addWidget(m_order_save_button, row, 2);
    ++row;

    m_section_input = new QLineEdit;
    add_row(QStringLiteral("Section:"), m_section_input);
    m_description_input = new QTextEdit;
    m_description_input->setMaximumHeight(100);
    add_row(QStringLiteral("Description:"), m_description_input);
    m_image_prompt_input = new QTextEdit;
    m_image_prompt_input->setMaximumHeight(250);
    add_row(QStringLiteral("Image Prompt:"), m_image_prompt_input);
    m_color_scheme_input = new QLineEdit;
    add_row(QStringLiteral("Color Scheme:"), m_color_scheme_input);
    m_time_of_day_input = new QLineEdit;
    add_row(QStringLiteral("Time of Day:"), m_time_of_day_input);
    m_location_input = new QLineEdit;
    add_row(QStringLiteral("Location:"), m_location_input);
    m_country_input = new QLineEdit;
    add_row(QStringLiteral("Country:"), m_country_input);
    m_year_input = new QLineEdit;
    add_row(QStringLiteral("Year:"), m_year_input);
    m_video_prompt_input = new QTextEdit;
    m_video_prompt_input->setMaximumHeight(350);
    add_row(QStringLiteral("Video Prompt:"), m_video_prompt_input);
    page_layout->addLayout(grid);

    m_save_button = new QPushButton(QStringLiteral("Save Changes"));
    m_save_button->setStyleSheet(QString::fromLatin1(SAVE_BUTTON_STYLE));
    connect(m_save_button, &QPushButton::clicked, this, [this] { save_changes(); });
    page_layout->addWidget(m_save_button);
    m_status_label = new QLabel(QString());
    // The status line shows error texts, which may hold names or paths; they must not be read as
    // markup.
    m_status_label->setTextFormat(Qt::PlainText);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    page_layout->addWidget(m_status_label);
    page_layout->addStretch();
    m_main_tab_widget->addTab(page, QStringLiteral("Database Fields"));
}

namespace
{

// Builds one scrolling take tab and returns its page, which the caller hands to the tab widget.
// The two reference parameters receive the inner widget and its layout: rows are added to and
// cleared from the layout, and cancel_previews uses the widget to reach the tasks of those rows.
QWidget* take_page(const QString& title, QWidget*& media_widget, QVBoxLayout*& media_layout)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text_label(title, "header_label"));
    auto* scroll = new QScrollArea;
    // Lets the list follow the width of the viewport; otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    // The take rows keep their own height at the top of the list instead of spreading over the tab.
    auto* list = new QWidget;
    auto* list_layout = new QVBoxLayout(list);
    list_layout->setContentsMargins(0, 0, 0, 0);
    media_widget = new QWidget;
    media_layout = new QVBoxLayout(media_widget);
    list_layout->addWidget(media_widget);
    // The stretch belongs to the outer layout, so emptying media_layout on a reload does not
    // remove it.
    list_layout->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    return page;
}

} // namespace

void ShotDetailsWidget::setup_images_tab()
{
    m_main_tab_widget->addTab(take_page(QStringLiteral("Image Takes"), m_images_media_widget, m_images_layout),
                              QStringLiteral("Image Takes"));
}

void ShotDetailsWidget::setup_videos_tab()
{
    m_main_tab_widget->addTab(take_page(QStringLiteral("Video Takes"), m_videos_media_widget, m_videos_layout),
                              QStringLiteral("Video Takes"));
}

void ShotDetailsWidget::setup_navigation_buttons(QVBoxLayout*) {}

void ShotDetailsWidget::navigate_shot(const QString&) {}

void ShotDetailsWidget::load_shot_data()
{
    // The id wins once it is known, so the shot is still found after its name has changed in the
    // database.
    const ShotInfoResult result =
        m_shot_id ? m_details_manager->get_shot_info_by_id(*m_shot_id) : m_details_manager->get_shot_info(m_shot_name);
    // Returns before any input is touched: the fields, the rows and m_shot_id stay as they were.
    if (!result.ok) {
        const QString message = QStringLiteral("Error loading shot data: ") + result.error;
        core::console(message);
        show_error(message);
        return;
    }
    const Record& shot = result.shot_info;
    // From here on every write goes to this shot, whatever its name becomes.
    const QVariant id = shot.value(QStringLiteral("shot_id"));
    // A null id would convert to 0 and send later writes to shot 0, so it is not stored.
    if (!id.isNull()) {
        m_shot_id = id.toLongLong();
    }
    m_shot_name_input->setText(shot.text(QStringLiteral("shot_name")));
    const QVariant order = shot.value(QStringLiteral("order_number"));
    // NULL gives an empty input and an integer its decimal text, 7 as "7". A value stored as
    // another type is shown as its own text, 2.5 as "2.5".
    m_order_input->setText(order.isNull()                          ? QString()
                           : order.typeId() == QMetaType::LongLong ? QString::number(order.toLongLong())
                                                                   : order.toString());
    m_section_input->setText(shot.text(QStringLiteral("section")));
    m_time_of_day_input->setText(shot.text(QStringLiteral("time_of_day")));
    m_location_input->setText(shot.text(QStringLiteral("location")));
    m_country_input->setText(shot.text(QStringLiteral("country")));
    m_year_input->setText(shot.text(QStringLiteral("year")));
    m_description_input->setText(shot.text(QStringLiteral("description")));
    m_image_prompt_input->setText(shot.text(QStringLiteral("image_prompt")));
    m_color_scheme_input->setText(shot.text(QStringLiteral("colour_scheme_image")));
    m_video_prompt_input->setText(shot.text(QStringLiteral("video_prompt")));
    // Comes last because it may emit previews_finished at once; a listener then finds the fields
    // already filled.
    setup_media_tabs(result.takes_info);
}

// An empty name, the default, reloads the current shot. With shot 5 loaded as "A", refreshing "A"
// reads id 5 again, while "B" drops the id and searches by name.
void ShotDetailsWidget::refresh_shot_details(const QString& shot_name)
{
    if (!shot_name.isEmpty()) {
        if (shot_name != m_shot_name) {
            // Another name means another shot: look it up afresh.
            m_shot_id.reset();
        }
        m_shot_name = shot_name;
        for (int i = 0; i < layout()->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(layout()->itemAt(i)->widget());
            // The replacement text still contains the words searched for, so the next refresh
            // finds the same label again.
            if (label && label->text().contains(QStringLiteral("Shot Details:"))) {
                label->setText(QStringLiteral("## Shot Details: ") + shot_name);
                break;
            }
        }
    }
    load_shot_data();
}

void ShotDetailsWidget::clear_status()
{
    m_status_label->setText(QString());
}

void ShotDetailsWidget::show_success(const QString& text)
{
    m_status_label->setText(text);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    // Qt does not re-evaluate style sheet rules when an object name changes, so the label is
    // renamed first and restyled after.
    restyle(m_status_label);
    // One timer for the status line: a newer message restarts it, so an older success never
    // wipes a newer message.
    m_status_timer->start();
}

void ShotDetailsWidget::show_error(const QString& text)
{
    // An error stays until the next message or clear_status. Without the stop, an error shown 2
    // seconds after a success would be wiped 1 second later by the success's 3 second timer.
    m_status_timer->stop();
    m_status_label->setText(text);
    m_status_label->setObjectName(QStringLiteral("error_label"));
    restyle(m_status_label);
}

} // namespace shots
