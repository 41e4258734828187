#include "shots/details/ShotDetailsWidget.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/lock/own_write_check.h"
#include "core/store/ShotNameMapping.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/video_preview.h"
#include "shots/details/viewer_hooks.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <stdexcept>

namespace shots
{
namespace
{

constexpr int STATUS_CLEAR_MS = 3000;
constexpr int PREVIEW_WIDTH = 400;
constexpr int PREVIEW_HEIGHT = 300;
const char* const SAVE_BUTTON_STYLE = "background-color: #4CAF50; color: white;";

// A failure with a message of its own (the text that follows "Error ...: ").
struct Failure : std::runtime_error
{
    explicit Failure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString what_text(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

std::optional<qint64> parse_integer(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Ordinary path joining: a stored absolute path stands for itself.
QString join_path(const QString& root, const QString& relative)
{
    return QDir::isAbsolutePath(relative) ? relative : QDir(root).filePath(relative);
}

void restyle(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QLabel* text_label(const QString& text, const char* object_name, bool wrap = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

QLabel* picture_label(const QPixmap& pixmap)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("image_label"));
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    return label;
}

// The status strip shared by image and video rows.
QWidget* info_strip(const QString& path, bool exists, qint64 size, const QString& valid_text)
{
    auto* info_widget = new QWidget;
    auto* info_layout = new QHBoxLayout;
    QString icon;
    QString status;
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

QImage load_scaled_image(const QString& path)
{
    const QImage image(path);
    if (image.isNull()) {
        return image;
    }
    return image.scaled(PREVIEW_WIDTH, PREVIEW_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The stored name of a shot by id, or no value.
std::optional<QString> stored_shot_name(const QString& db_path, qint64 shot_id)
{
    try {
        auto db = core::open_database(db_path, core::DbOpen::ReadOnly);
        if (!db) {
            return std::nullopt;
        }
        SQLite::Statement query(*db, "SELECT shot_name FROM shots WHERE shot_id = ?");
        query.bind(1, static_cast<int64_t>(shot_id));
        if (query.executeStep()) {
            return core::column_text(query.getColumn(0));
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

TakeRowWidget::TakeRowWidget(const Record& take, ShotDetailsManager* manager, QWidget* parent)
    : QWidget(parent), m_take(take), m_manager(manager)
{
}

ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, const QString& shot_name, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(shot_name)
{
    m_details_manager = std::make_unique<ShotDetailsManager>(m_project_path);
    init();
}

ShotDetailsWidget::ShotDetailsWidget(const QString& project_path, qint64 shot_id, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_shot_name(QString::number(shot_id)), m_shot_id(shot_id)
{
    m_details_manager = std::make_unique<ShotDetailsManager>(m_project_path);
    if (const auto name = stored_shot_name(m_details_manager->db_path(), shot_id)) {
        m_shot_name = *name;
    }
    init();
}

ShotDetailsWidget::~ShotDetailsWidget() = default;

void ShotDetailsWidget::init()
{
    m_status_timer = new QTimer(this);
    m_status_timer->setSingleShot(true);
    m_status_timer->setInterval(STATUS_CLEAR_MS);
    connect(m_status_timer, &QTimer::timeout, this, &ShotDetailsWidget::clear_status);
    setup_ui();
    load_shot_data();
}

void ShotDetailsWidget::setup_ui()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(10, 10, 10, 10);
    m_header_label = new QLabel(QStringLiteral("Shot Details: ") + m_shot_name);
    m_header_label->setTextFormat(Qt::PlainText);
    m_header_label->setObjectName(QStringLiteral("header_label"));
    m_header_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(m_header_label);

    m_main_tab_widget = new QTabWidget;
    m_main_tab_widget->setDocumentMode(true);
    m_main_tab_widget->setTabPosition(QTabWidget::North);
    setup_database_tab();
    setup_images_tab();
    setup_videos_tab();
    layout->addWidget(m_main_tab_widget);
    setup_navigation_buttons(layout);
    setLayout(layout);
}

void ShotDetailsWidget::setup_database_tab()
{
    auto* page = new QWidget;
    auto* page_layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    int row = 0;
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
    m_status_label->setTextFormat(Qt::PlainText);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    page_layout->addWidget(m_status_label);
    page_layout->addStretch();
    m_main_tab_widget->addTab(page, QStringLiteral("Database Fields"));
}

namespace
{

QWidget* take_page(const QString& title, QWidget*& media_widget, QVBoxLayout*& media_layout)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text_label(title, "header_label"));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    media_widget = new QWidget;
    media_layout = new QVBoxLayout(media_widget);
    scroll->setWidget(media_widget);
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
    const ShotInfoResult result =
        m_shot_id ? m_details_manager->get_shot_info_by_id(*m_shot_id) : m_details_manager->get_shot_info(m_shot_name);
    if (!result.ok) {
        const QString message = QStringLiteral("Error loading shot data: ") + result.error;
        core::console(message);
        show_error(message);
        return;
    }
    const Record& shot = result.shot_info;
    // From here on every write goes to this shot, whatever its name becomes.
    const QVariant id = shot.value(QStringLiteral("shot_id"));
    if (!id.isNull()) {
        m_shot_id = id.toLongLong();
    }
    m_shot_name_input->setText(shot.text(QStringLiteral("shot_name")));
    const QVariant order = shot.value(QStringLiteral("order_number"));
    m_order_input->setText(order.isNull() ? QString()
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
    setup_media_tabs(result.takes_info);
}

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
    restyle(m_status_label);
    // One timer for the status line: a newer message restarts it, so an older success never
    // wipes a newer message.
    m_status_timer->start();
}

void ShotDetailsWidget::show_error(const QString& text)
{
    m_status_timer->stop();
    m_status_label->setText(text);
    m_status_label->setObjectName(QStringLiteral("error_label"));
    restyle(m_status_label);
}

std::optional<qint64> ShotDetailsWidget::resolve_shot_for_write(QString* error)
{
    try {
        auto db = core::open_database(m_details_manager->db_path(), core::DbOpen::ReadOnly, error);
        if (!db) {
            return std::nullopt;
        }
        if (m_shot_id) {
            SQLite::Statement by_id(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_id = ?");
            by_id.bind(1, static_cast<int64_t>(*m_shot_id));
            if (!by_id.executeStep()) {
                throw Failure(QStringLiteral("Shot %1 not found").arg(m_shot_name));
            }
            m_shot_name = core::column_text(by_id.getColumn(1));
            return *m_shot_id;
        }
        SQLite::Statement by_name(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_name = ?");
        core::bind_text(by_name, 1, m_shot_name);
        if (by_name.executeStep()) {
            return by_name.getColumn(0).getInt64();
        }
        const std::optional<qint64> id = parse_integer(m_shot_name);
        if (!id) {
            throw Failure(QStringLiteral("Shot %1 not found").arg(m_shot_name));
        }
        SQLite::Statement by_id(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_id = ?");
        by_id.bind(1, static_cast<int64_t>(*id));
        if (!by_id.executeStep()) {
            throw Failure(QStringLiteral("Shot %1 not found").arg(m_shot_name));
        }
        m_shot_name = core::column_text(by_id.getColumn(1));
        return *id;
    } catch (const std::exception& e) {
        if (error) {
            *error = QStringLiteral("Error finding shot: ") + what_text(e);
        }
        return std::nullopt;
    }
}

bool ShotDetailsWidget::save_changes()
{
    const QString new_name = m_shot_name_input->text().trimmed();
    const QString description = m_description_input->toPlainText();
    const QString image_prompt = m_image_prompt_input->toPlainText();
    const QString colour_scheme = m_color_scheme_input->text();
    const QString section = m_section_input->text();
    const QString time_of_day = m_time_of_day_input->text();
    const QString location = m_location_input->text();
    const QString country = m_country_input->text();
    const QString year = m_year_input->text();
    const QString video_prompt = m_video_prompt_input->toPlainText();

    if (new_name.isEmpty()) {
        show_error(QStringLiteral("Shot name cannot be empty"));
        return false;
    }
    auto fail = [this](const QString& error) {
        const QString message = QStringLiteral("Error updating shot: ") + error;
        core::console(message);
        show_error(message);
        return false;
    };
    QString error;
    if (!core::check_own_write(m_project_path, &error)) {
        return fail(error);
    }
    try {
        auto db = core::open_database(m_details_manager->db_path(), core::DbOpen::ReadWrite, &error);
        if (!db) {
            return fail(error);
        }
        const std::optional<qint64> shot_id = resolve_shot_for_write(&error);
        if (!shot_id) {
            return fail(error);
        }
        const bool rename = new_name != m_shot_name;
        SQLite::Transaction transaction(*db);
        if (rename) {
            SQLite::Statement update(*db, "UPDATE shots SET shot_name = ? WHERE shot_id = ?");
            core::bind_text(update, 1, new_name);
            update.bind(2, static_cast<int64_t>(*shot_id));
            update.exec();
        }
        SQLite::Statement fields(*db, "UPDATE shots SET description = ?, image_prompt = ?, colour_scheme_image = ?, "
                                      "video_prompt = ?, section = ?, time_of_day = ?, location = ?, country = ?, "
                                      "year = ? WHERE shot_id = ?");
        const QString values[] = {description, image_prompt, colour_scheme, video_prompt, section,
                                  time_of_day, location,     country,       year};
        int index = 1;
        for (const QString& value : values) {
            // Empty inputs are stored as empty text, never NULL.
            fields.bind(index++, value.toStdString());
        }
        fields.bind(index, static_cast<int64_t>(*shot_id));
        if (fields.exec() == 0) {
            throw Failure(QStringLiteral("Shot %1 not found").arg(m_shot_name));
        }
        transaction.commit();
        m_shot_id = *shot_id;
        if (rename) {
            // The editor's name and the mapping follow the database only once the rename is committed.
            m_shot_name = new_name;
            try {
                const core::ShotNameMapping mapping(m_project_path);
                if (mapping.update_mapping(*shot_id, new_name)) {
                    core::console(QStringLiteral("Updated mapping for shot %1 to name '%2'").arg(*shot_id).arg(new_name));
                }
            } catch (const std::exception& e) {
                core::console(QStringLiteral("Warning: Could not update mapping file: ") + what_text(e));
            }
        }
    } catch (const std::exception& e) {
        return fail(what_text(e));
    }
    show_success(QStringLiteral("Shot details updated successfully!"));
    emit shot_updated(m_shot_name);
    return true;
}

bool ShotDetailsWidget::save_order()
{
    const std::optional<qint64> target = parse_integer(m_order_input->text());
    if (!target) {
        show_error(QStringLiteral("Please enter a valid number"));
        return false;
    }
    auto fail = [this](const QString& error) {
        const QString message = QStringLiteral("Error updating order: ") + error;
        core::console(message);
        show_error(message);
        return false;
    };
    QString error;
    if (!core::check_own_write(m_project_path, &error)) {
        return fail(error);
    }
    try {
        auto db = core::open_database(m_details_manager->db_path(), core::DbOpen::ReadWrite, &error);
        if (!db) {
            return fail(error);
        }
        std::optional<qint64> current;
        qint64 shot_id = 0;
        bool has_number = false;
        try {
            SQLite::Statement lookup(*db, m_shot_id ? "SELECT order_number, shot_id FROM shots WHERE shot_id = ?"
                                                    : "SELECT order_number, shot_id FROM shots WHERE shot_name = ?");
            if (m_shot_id) {
                lookup.bind(1, static_cast<int64_t>(*m_shot_id));
            } else {
                core::bind_text(lookup, 1, m_shot_name);
            }
            if (!lookup.executeStep()) {
                throw Failure(QStringLiteral("Shot %1 not found").arg(m_shot_name));
            }
            has_number = !lookup.getColumn(0).isNull();
            if (has_number) {
                current = lookup.getColumn(0).getInt64();
            }
            shot_id = lookup.getColumn(1).getInt64();
        } catch (const std::exception& e) {
            return fail(QStringLiteral("Error getting shot order: ") + what_text(e));
        }
        if (!has_number) {
            return fail(QStringLiteral("Shot %1 has no order number to move from").arg(m_shot_name));
        }
        SQLite::Transaction transaction(*db);
        if (*target > *current) {
            SQLite::Statement shift(*db, "UPDATE shots SET order_number = order_number - 1 "
                                         "WHERE order_number > ? AND order_number <= ?");
            shift.bind(1, static_cast<int64_t>(*current));
            shift.bind(2, static_cast<int64_t>(*target));
            shift.exec();
        } else if (*target < *current) {
            SQLite::Statement shift(*db, "UPDATE shots SET order_number = order_number + 1 "
                                         "WHERE order_number >= ? AND order_number < ?");
            shift.bind(1, static_cast<int64_t>(*target));
            shift.bind(2, static_cast<int64_t>(*current));
            shift.exec();
        }
        SQLite::Statement place(*db, "UPDATE shots SET order_number = ? WHERE shot_id = ?");
        place.bind(1, static_cast<int64_t>(*target));
        place.bind(2, static_cast<int64_t>(shot_id));
        place.exec();
        transaction.commit();
    } catch (const std::exception& e) {
        return fail(what_text(e));
    }
    show_success(QStringLiteral("Order updated to %1!").arg(*target));
    emit shot_updated(m_shot_name);
    return true;
}

void ShotDetailsWidget::setup_media_tabs(const RecordList& takes_info)
{
    ++m_load_generation;
    m_pending_previews = 0;
    try {
        for (QVBoxLayout* layout : {m_images_layout, m_videos_layout}) {
            while (QLayoutItem* item = layout->takeAt(0)) {
                if (QWidget* widget = item->widget()) {
                    widget->deleteLater();
                }
                delete item;
            }
        }
        const RecordList sorted = sort_takes_for_display(takes_info);
        bool has_image = false;
        for (const Record& take : sorted) {
            if (!take.contains(QStringLiteral("take_type"))) {
                throw Failure(QStringLiteral("'take_type'"));
            }
            if (take.text(QStringLiteral("take_type")) == QLatin1String("base_image")) {
                has_image = true;
                add_image_take_to_tab(take);
            }
        }
        bool has_video = false;
        for (const Record& take : sorted) {
            if (take.text(QStringLiteral("take_type")) == QLatin1String("final_video")) {
                has_video = true;
                add_video_take_to_tab(take);
            }
        }
        if (!has_image) {
            m_images_layout->addWidget(text_label(QStringLiteral("No image files found for this shot"), "info_label"));
            m_images_layout->addStretch();
        }
        if (!has_video) {
            m_videos_layout->addWidget(text_label(QStringLiteral("No video files found for this shot"), "info_label"));
            m_videos_layout->addStretch();
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error setting up media tabs: ") + what_text(e));
    }
    if (m_pending_previews == 0) {
        emit previews_finished();
    }
}

void ShotDetailsWidget::add_image_take_to_tab(const Record& take)
{
    try {
        if (!take.contains(QStringLiteral("file_path"))) {
            throw Failure(QStringLiteral("'file_path'"));
        }
        const QString file_path = join_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QFileInfo info(file_path);
        const bool exists = info.exists();
        const bool valid = exists && m_details_manager->is_valid_image_file(file_path);
        const qint64 size = exists ? info.size() : 0;

        auto* row = new TakeRowWidget(take, nullptr);
        auto* take_layout = new QVBoxLayout;
        take_layout->setContentsMargins(5, 5, 5, 15);
        take_layout->addWidget(info_strip(file_path, exists, size, QStringLiteral("Valid image file")));
        row->setLayout(take_layout);

        const QString ext = info.suffix().toLower();
        const bool previewable =
            valid && (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"));
        if (previewable) {
            // Decoded and scaled on the thread pool; the label joins the row when the picture is ready.
            ++m_pending_previews;
            const quint64 generation = m_load_generation;
            auto* watcher = new QFutureWatcher<QImage>(row);
            connect(watcher, &QFutureWatcher<QImage>::finished, row, [this, watcher, take_layout, generation] {
                QImage image;
                QString error;
                try {
                    image = watcher->result();
                } catch (const std::exception& e) {
                    error = what_text(e);
                }
                if (!error.isEmpty()) {
                    take_layout->addWidget(text_label(QStringLiteral("Error loading image: ") + error, "error_label"));
                } else if (image.isNull()) {
                    take_layout->addWidget(text_label(QStringLiteral("Error: Invalid image file"), "error_label"));
                } else {
                    take_layout->addWidget(picture_label(QPixmap::fromImage(image)));
                }
                watcher->deleteLater();
                preview_done(generation);
            });
            watcher->setFuture(QtConcurrent::run([file_path] { return load_scaled_image(file_path); }));
        } else {
            take_layout->addWidget(text_label(QStringLiteral("No valid image file available"), "info_label"));
        }
        row->installEventFilter(this);
        m_images_layout->addWidget(row);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding image take to tab: ") + what_text(e));
    }
}

void ShotDetailsWidget::add_video_take_to_tab(const Record& take)
{
    try {
        if (!take.contains(QStringLiteral("file_path"))) {
            throw Failure(QStringLiteral("'file_path'"));
        }
        const QString joined = join_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QFileInfo joined_info(joined);
        const QString canonical = joined_info.canonicalFilePath();
        const QString file_path = canonical.isEmpty() ? QDir::cleanPath(joined_info.absoluteFilePath()) : canonical;
        const QFileInfo info(file_path);
        const bool exists = info.exists();
        const qint64 size = exists ? info.size() : 0;

        auto* row = new TakeRowWidget(take, m_details_manager.get());
        auto* take_layout = new QVBoxLayout;
        take_layout->setContentsMargins(5, 5, 5, 15);
        take_layout->addWidget(info_strip(file_path, exists, size, QStringLiteral("Valid file")));
        row->setLayout(take_layout);

        if (exists && size > 0) {
            ++m_pending_previews;
            const quint64 generation = m_load_generation;
            auto* watcher = new QFutureWatcher<VideoPreview>(row);
            connect(watcher, &QFutureWatcher<VideoPreview>::finished, row, [this, watcher, take_layout, generation] {
                try {
                    const VideoPreview preview = watcher->result();
                    if (preview.image_path && QFileInfo::exists(*preview.image_path) && !preview.image.isNull()) {
                        take_layout->addWidget(picture_label(QPixmap::fromImage(preview.image)));
                    } else {
                        take_layout->addWidget(text_label(QStringLiteral("Video thumbnail not available"), "info_label"));
                    }
                } catch (const std::exception& e) {
                    core::console(QStringLiteral("Error loading video thumbnail: ") + what_text(e));
                    take_layout->addWidget(text_label(QStringLiteral("Error loading video preview"), "error_label"));
                }
                watcher->deleteLater();
                preview_done(generation);
            });
            watcher->setFuture(load_video_preview_async(m_details_manager->project_path(), file_path,
                                                        QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT)));
        } else {
            take_layout->addWidget(text_label(QStringLiteral("No valid video file available"), "info_label"));
        }
        row->installEventFilter(this);
        m_videos_layout->addWidget(row);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding video take to tab: ") + what_text(e));
    }
}

void ShotDetailsWidget::preview_done(quint64 generation)
{
    if (generation != m_load_generation) {
        return; // a row of an earlier load
    }
    if (m_pending_previews > 0 && --m_pending_previews == 0) {
        emit previews_finished();
    }
}

bool ShotDetailsWidget::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick) {
        return QWidget::eventFilter(obj, event);
    }
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return QWidget::eventFilter(obj, event);
    }
    const TakeRowWidget* row = nullptr;
    for (QObject* current = obj; current && !row; current = current->parent()) {
        row = qobject_cast<TakeRowWidget*>(current);
    }
    if (row) {
        const Record take = row->take();
        const QString file_path = join_path(m_project_path, take.text(QStringLiteral("file_path")));
        const QString kind = take.text(QStringLiteral("take_type"));
        if (kind == QLatin1String("base_image") && QFileInfo::exists(file_path)) {
            try {
                open_floating_image_viewer(file_path);
            } catch (const std::exception& e) {
                core::console(QStringLiteral("Error opening image viewer: ") + what_text(e));
            }
        } else if (kind == QLatin1String("final_video") && QFileInfo::exists(file_path)) {
            try {
                open_floating_video_player(file_path);
            } catch (const std::exception& e) {
                core::console(QStringLiteral("Error opening video player: ") + what_text(e));
            }
        }
    }
    return true;
}

void ShotDetailsWidget::open_floating_image_viewer(const QString& image_path)
{
    QString error;
    if (!open_in_image_viewer(image_path, m_project_path, &error)) {
        core::console(QStringLiteral("Error viewing image in floating viewer: ") + error);
        core::dialogs::warning(this, QStringLiteral("Image Viewer Error"),
                               QStringLiteral("Could not open image viewer: ") + error);
    }
}

void ShotDetailsWidget::open_floating_video_player(const QString& video_path)
{
    QString error;
    if (!open_in_video_player(video_path, m_project_path, &error)) {
        core::console(QStringLiteral("Error playing video in floating player: ") + error);
        core::dialogs::warning(this, QStringLiteral("Video Playback Error"),
                               QStringLiteral("Could not play video: ") + error);
    }
}

} // namespace shots
