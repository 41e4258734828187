/*
 * Wraps a shot editor widget in a modeless window and keeps the window's settings in the
 * application config. Construction runs in a fixed order (config path, settings, widgets, shot
 * data) because the layout step needs the stored size and the on-top flag. The settings read at
 * opening stay in m_settings, and saving writes a copy of them with the current size. Accepting
 * first asks the widget to save and can be refused, while rejecting or closing goes straight to
 * storing the size.
 */
#include "shots/details/ShotDetailsDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/error_text.h"
#include "core/config/app_config.h"
#include "shots/details/ShotDetailsWidget.h"
#include "ui/widgets/open_modals.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace shots
{
namespace
{

constexpr int MIN_WIDTH = 900;
constexpr int MIN_HEIGHT = 800;
const char* const SECTION = core::config_key::SHOT_DETAILS_VIEWER;

// A stored size: whole numbers as they are, other numbers rounded, anything else the default.
int stored_size(const core::Json& section, const char* key, int fallback)
{
    if (!section.contains(key)) {
        return fallback;
    }
    const core::Json& value = section.at(key);
    if (value.is_number_integer()) {
        const auto number = value.get<long long>();
        // Clamped to 0..100000 before the cast, so a huge stored number can't overflow int: 250000
        // gives 100000 and -5 gives 0.
        return number > 100000 ? 100000 : (number < 0 ? 0 : static_cast<int>(number));
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN and infinity fall back first, since std::clamp passes NaN through and std::lround
        // has no defined result for it. Halves round away from zero, so 850.5 gives 851.
        return std::isfinite(number) ? static_cast<int>(std::lround(std::clamp(number, 0.0, 100000.0))) : fallback;
    }
    return fallback;
}

} // namespace

bool ShotDetailsViewerSettings::stays_on_top() const
{
    return core::json_truthy(always_on_top);
}

ShotDetailsViewerSettings load_shot_details_viewer_settings(const QString& config_path)
{
    ShotDetailsViewerSettings settings;
    bool missing = false;
    QString error;
    const std::optional<core::Json> config = core::read_app_config_object(&error, &missing, config_path);
    // Must come before the check of config below, which would report a missing file as an error.
    if (missing) {
        return settings;
    }
    try {
        if (!config) {
            throw std::runtime_error(error.toStdString());
        }
        // A config without the section counts as an empty section, so each key below takes its own
        // default and nothing is printed.
        const core::Json section = config->contains(SECTION) ? config->at(SECTION) : core::Json::object();
        if (!section.is_object()) {
            throw std::runtime_error("the shot_details_viewer section is not an object");
        }
        settings.window_width = stored_size(section, "window_width", 900);
        settings.window_height = stored_size(section, "window_height", 800);
        settings.remember_window_position =
            section.contains("remember_window_position") ? section.at("remember_window_position") : core::Json(true);
        settings.always_on_top = section.contains("always_on_top") ? section.at("always_on_top") : core::Json(false);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error loading config settings: ") + core::error_text(e));
        // Fresh defaults rather than `settings`, which may already hold some values read before
        // the failure.
        return ShotDetailsViewerSettings{};
    }
    return settings;
}

bool save_shot_details_viewer_settings(const QString& config_path, const ShotDetailsViewerSettings& settings)
{
    core::Json section = core::Json::object();
    section["window_width"] = settings.window_width;
    section["window_height"] = settings.window_height;
    section["remember_window_position"] = settings.remember_window_position;
    section["always_on_top"] = settings.always_on_top;
    QString error;
    if (core::write_app_config_member(SECTION, section, &error, config_path)) {
        return true;
    }
    core::console(QStringLiteral("Error saving config settings: ") + error);
    return false;
}

ShotDetailsDialog::ShotDetailsDialog(const QString& project_path, const QString& shot_name, QWidget* parent)
    : QDialog(parent), m_project_path(project_path), m_shot_name(shot_name)
{
    // -1 marks opening by name; setup_ui() takes an id from 0 up as a real one.
    init(-1);
}

// The id's digits serve as the name until setup_ui() replaces them with the stored name from the
// widget.
ShotDetailsDialog::ShotDetailsDialog(const QString& project_path, qint64 shot_id, QWidget* parent)
    : QDialog(parent), m_project_path(project_path), m_shot_name(QString::number(shot_id))
{
    init(shot_id);
}

ShotDetailsDialog::~ShotDetailsDialog() = default;

void ShotDetailsDialog::init(qint64 shot_id_or_minus_one)
{
    m_config_path = core::app_config_path();
    load_config_settings();
    setup_ui(shot_id_or_minus_one);
    load_shot_data();
}

void ShotDetailsDialog::load_config_settings()
{
    m_settings = load_shot_details_viewer_settings(m_config_path);
}

// Works on a copy, so m_settings keeps the values read at opening. The result of the save is
// ignored: a failed write prints its error but doesn't hold up closing.
void ShotDetailsDialog::save_config_settings()
{
    ShotDetailsViewerSettings settings = m_settings;
    settings.window_width = width();
    settings.window_height = height();
    save_shot_details_viewer_settings(m_config_path, settings);
}

void ShotDetailsDialog::setup_ui(qint64 shot_id_or_minus_one)
{
    // The widget is built first so that a dialog opened by id can show the stored name.
    if (shot_id_or_minus_one >= 0) {
        m_shot_details_widget = new ShotDetailsWidget(m_project_path, shot_id_or_minus_one, this);
        m_shot_name = m_shot_details_widget->shot_name();
    } else {
        m_shot_details_widget = new ShotDetailsWidget(m_project_path, m_shot_name, this);
    }
    setWindowTitle(QStringLiteral("Shot Details - ") + m_shot_name);
    // A rename saved in the editor shows in the title at once.
    connect(m_shot_details_widget, &ShotDetailsWidget::shot_updated, this, [this](const QString& shot_name) {
        m_shot_name = shot_name;
        setWindowTitle(QStringLiteral("Shot Details - ") + shot_name);
    });
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    // Stored sizes below the minimum are raised to it: 1200 x 700 opens as 1200 x 800.
    resize(std::max(m_settings.window_width, MIN_WIDTH), std::max(m_settings.window_height, MIN_HEIGHT));
    setModal(false);
    setWindowModality(Qt::NonModal);
    if (m_settings.stays_on_top()) {
        // Changing window flags hides a widget that is already visible, so this belongs here,
        // before the first show().
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_shot_details_widget);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok_button = new QPushButton(QStringLiteral("OK"));
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect(m_ok_button, &QPushButton::clicked, this, &ShotDetailsDialog::accept);
    connect(m_cancel_button, &QPushButton::clicked, this, &ShotDetailsDialog::reject);
    buttons->addWidget(m_ok_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

void ShotDetailsDialog::load_shot_data()
{
    m_shot_details_widget->load_shot_data();
}

void ShotDetailsDialog::accept()
{
    // A refused or failed save keeps the dialog open with its error in the status line.
    if (!m_shot_details_widget->save_changes()) {
        // The error is in the status line of the fields tab: bring that tab to the front.
        m_shot_details_widget->main_tab_widget()->setCurrentIndex(0);
        return;
    }
    // Done before the base call, because finishing the dialog lets the open-dialog list delete it.
    save_config_settings();
    QDialog::accept();
}

// The Cancel button and the Escape key both end up here; the edited fields are not saved.
void ShotDetailsDialog::reject()
{
    save_config_settings();
    QDialog::reject();
}

// QDialog's handler calls reject() on a visible dialog, so closing by the window frame also
// finishes it and stores the same size once more.
void ShotDetailsDialog::closeEvent(QCloseEvent* event)
{
    save_config_settings();
    QDialog::closeEvent(event);
}

void ShotDetailsDialog::show_dialog(QObject* parent)
{
    // Without a parent the dialog joins no list, so open_modals() won't find it.
    if (parent) {
        ui::OpenModals::of(parent)->add(this);
    }
    show();
}

QList<ShotDetailsDialog*> ShotDetailsDialog::open_modals(const QObject* parent)
{
    QList<ShotDetailsDialog*> out;
    if (const ui::OpenModals* list = ui::OpenModals::find(parent)) {
        for (QDialog* dialog : list->dialogs()) {
            // The list holds plain QDialog pointers; the cast gives null for dialogs of other
            // classes, which are skipped.
            if (auto* details = qobject_cast<ShotDetailsDialog*>(dialog)) {
                out.append(details);
            }
        }
    }
    return out;
}

} // namespace shots
