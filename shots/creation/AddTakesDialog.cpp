#include "shots/creation/AddTakesDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "shots/creation/plain_message.h"
#include "shots/creation/take_numbering.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/base/integer_text.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

QString not_found_text(const QString& name)
{
    return QStringLiteral("Shot '%1' not found in database").arg(name);
}

} // namespace

AddTakesDialog::AddTakesDialog(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                               QWidget* parent)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_project_path(project_path)
    , m_db_path(db_path)
    , m_take_types{QStringLiteral("base_image"), QStringLiteral("final_video")}
{
    m_shot_id = _get_shot_id();
    init_common();
}

AddTakesDialog::AddTakesDialog(qint64 shot_id, const QString& selected_shot_name, const QString& project_path,
                               const QString& db_path, QWidget* parent)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_project_path(project_path)
    , m_db_path(db_path)
    , m_take_types{QStringLiteral("base_image"), QStringLiteral("final_video")}
{
    m_shot_id = lookup_by_id(shot_id);
    init_common();
}

void AddTakesDialog::init_common()
{
    setWindowTitle(QString(QStringLiteral("Add New Takes - ") + m_selected_shot_name));
    setModal(true);
    resize(400, 200);
    setup_ui();
}

void AddTakesDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString(QStringLiteral("Selected shot: ") + m_selected_shot_name));
    label->setObjectName(QStringLiteral("selected_shot_label"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    layout->addWidget(label);

    auto* group = new QGroupBox(QStringLiteral("Number of New Takes"));
    auto* group_layout = new QHBoxLayout(group);
    m_num_takes_spinbox = new QSpinBox;
    m_num_takes_spinbox->setObjectName(QStringLiteral("num_takes_spinbox"));
    m_num_takes_spinbox->setRange(1, 100);
    m_num_takes_spinbox->setValue(1);
    m_num_takes_spinbox->setSuffix(QStringLiteral(" take(s)"));
    group_layout->addWidget(m_num_takes_spinbox);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    m_submit_button = new QPushButton(QStringLiteral("Add Takes"));
    m_submit_button->setObjectName(QStringLiteral("submit_button"));
    m_submit_button->setDefault(true);
    m_submit_button->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white;"));
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"));
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(m_submit_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);

    connect(m_submit_button, &QPushButton::clicked, this, &AddTakesDialog::submit_new_takes);
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<qint64> AddTakesDialog::_get_shot_id() const
{
    QString error;
    auto db = core::open_database(m_db_path, core::DbOpen::ReadOnly, &error);
    if (!db) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + error));
        return std::nullopt;
    }
    try {
        SQLite::Statement by_name(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_name = ?");
        core::bind_text(by_name, 1, m_selected_shot_name);
        if (by_name.executeStep()) {
            const qint64 id = by_name.getColumn(0).getInt64();
            core::console(QStringLiteral("Debug: Found shot by shot_name: %1 -> shot_id: %2")
                              .arg(m_selected_shot_name, QString::number(id)));
            return id;
        }
        if (const auto as_id = core::parse_integer_text(m_selected_shot_name)) {
            SQLite::Statement by_id(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_id = ?");
            by_id.bind(1, static_cast<int64_t>(*as_id));
            if (by_id.executeStep()) {
                core::console(QStringLiteral("Debug: Found shot by shot_id: %1 -> shot_name: %2")
                                  .arg(m_selected_shot_name, core::column_text(by_id.getColumn(1))));
                return by_id.getColumn(0).getInt64();
            }
        }
        throw std::runtime_error(not_found_text(m_selected_shot_name).toStdString());
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

std::optional<qint64> AddTakesDialog::lookup_by_id(qint64 shot_id) const
{
    QString error;
    auto db = core::open_database(m_db_path, core::DbOpen::ReadOnly, &error);
    if (!db) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + error));
        return std::nullopt;
    }
    try {
        SQLite::Statement by_id(*db, "SELECT shot_id, shot_name FROM shots WHERE shot_id = ?");
        by_id.bind(1, static_cast<int64_t>(shot_id));
        if (by_id.executeStep()) {
            core::console(QStringLiteral("Debug: Found shot by shot_id: %1 -> shot_name: %2")
                              .arg(QString::number(shot_id), core::column_text(by_id.getColumn(1))));
            return shot_id;
        }
        core::console(QString(QStringLiteral("Error getting shot_id: ") + not_found_text(m_selected_shot_name)));
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

std::optional<QString> AddTakesDialog::_get_actual_shot_name() const
{
    if (!m_shot_id) {
        return std::nullopt;
    }
    QString error;
    auto db = core::open_database(m_db_path, core::DbOpen::ReadOnly, &error);
    if (!db) {
        core::console(QString(QStringLiteral("Error getting actual shot_name: ") + error));
        return std::nullopt;
    }
    try {
        SQLite::Statement query(*db, "SELECT shot_name FROM shots WHERE shot_id = ?");
        query.bind(1, static_cast<int64_t>(*m_shot_id));
        if (query.executeStep()) {
            return core::column_text(query.getColumn(0));
        }
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting actual shot_name: ") + QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

void AddTakesDialog::submit_new_takes()
{
    const int count = m_num_takes_spinbox->value();
    const AddTakesResult result = add_placeholder_takes(m_project_path, m_db_path, m_shot_id, m_selected_shot_name, count);
    if (!result.ok) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                           QString(QStringLiteral("Error adding new takes: ") + result.error));
        return;
    }
    emit takes_added();
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"),
                       QStringLiteral("Successfully added %1 new take(s) to shot '%2'.")
                           .arg(QString::number(count), m_selected_shot_name));
    accept();
}

bool add_new_takes_handler(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                           QWidget* parent)
{
    if (selected_shot_name.isEmpty()) {
        core::dialogs::warning(parent, QStringLiteral("Warning"), QStringLiteral("Please select a shot to add takes to."));
        return false;
    }
    AddTakesDialog dialog(selected_shot_name, project_path, db_path, parent);
    return core::dialogs::run_dialog(dialog) == QDialog::Accepted;
}

} // namespace shots
