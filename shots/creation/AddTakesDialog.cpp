/*
 * Builds and runs the form that adds placeholder takes to one shot. Both constructors first
 * resolve the shot into m_shot_id and then share init_common; they differ in whether the lookup
 * starts from a name or an id. A failed lookup does not stop the form: it writes a console line
 * and leaves m_shot_id empty. Submitting hands the id, the name and the count to
 * add_placeholder_takes, and the result decides whether the form closes or stays open.
 */
#include "shots/creation/AddTakesDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/integer_text.h"
#include "core/store/shot_store.h"
#include "shots/creation/new_takes.h"
#include "shots/creation/plain_message.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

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
    : QDialog(parent), m_selected_shot_name(selected_shot_name), m_project_path(project_path),
      m_db_path(db_path), m_take_types{QStringLiteral("base_image"), QStringLiteral("final_video")}
{
    // Runs in the body because _get_shot_id reads m_db_path and m_selected_shot_name, which the
    // initialiser list must have set first.
    m_shot_id = _get_shot_id();
    init_common();
}

AddTakesDialog::AddTakesDialog(qint64 shot_id, const QString& selected_shot_name, const QString& project_path,
                               const QString& db_path, QWidget* parent)
    : QDialog(parent), m_selected_shot_name(selected_shot_name), m_project_path(project_path),
      m_db_path(db_path), m_take_types{QStringLiteral("base_image"), QStringLiteral("final_video")}
{
    // The given id is checked against the database instead of being stored as it is, so an id
    // without a row leaves m_shot_id empty.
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
    // Passing this installs the layout on the dialog. Widgets and layouts added below it then
    // become the dialog's children, which is why they are created without a parent and not deleted
    // here.
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString(QStringLiteral("Selected shot: ") + m_selected_shot_name));
    label->setObjectName(QStringLiteral("selected_shot_label"));
    // QLabel would otherwise guess the format, and a shot name such as "<b>x</b>" would be drawn
    // as markup instead of being shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    layout->addWidget(label);

    auto* group = new QGroupBox(QStringLiteral("Number of New Takes"));
    auto* group_layout = new QHBoxLayout(group);
    m_num_takes_spinbox = new QSpinBox;
    m_num_takes_spinbox->setObjectName(QStringLiteral("num_takes_spinbox"));
    // The spin box keeps its value within this range, and submit_new_takes relies on that: it
    // passes the value on without a range test of its own.
    m_num_takes_spinbox->setRange(1, 100);
    m_num_takes_spinbox->setValue(1);
    m_num_takes_spinbox->setSuffix(QStringLiteral(" take(s)"));
    group_layout->addWidget(m_num_takes_spinbox);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    m_submit_button = new QPushButton(QStringLiteral("Add Takes"));
    m_submit_button->setObjectName(QStringLiteral("submit_button"));
    // Makes Enter in the dialog trigger this button.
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
    auto db = core::try_open_reader(m_db_path, &error);
    if (!db) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + error));
        return std::nullopt;
    }
    // The throws below stay inside this function. They lead an ambiguous name, a missing shot and
    // a database exception to the same handler, so each gives one "Error getting shot_id: " line
    // and no value.
    try {
        // A typed name names its shot only when no other shot bears it.
        const core::ShotLookup lookup =
            core::resolve_shot_name_or_id(*db, m_selected_shot_name, core::parse_integer_text);
        // Tested separately so that the user of the console sees the lookup's own explanation
        // instead of "not found".
        if (lookup.status == core::ShotLookup::Status::Ambiguous) {
            throw std::runtime_error(lookup.error.toStdString());
        }
        if (!lookup.found()) {
            throw std::runtime_error(not_found_text(m_selected_shot_name).toStdString());
        }
        // by_id tells which way the text matched. If "12" matched as an id, the line shows 12 and
        // the stored name.
        if (lookup.by_id) {
            core::console(QStringLiteral("Debug: Found shot by shot_id: %1 -> shot_name: %2")
                              .arg(m_selected_shot_name, lookup.shot.shot_name));
        } else {
            // Both values go into one arg call, which substitutes them in a single pass. With
            // chained calls a shot name containing "%2" would be taken for the second placeholder.
            // This form takes strings, hence QString::number.
            core::console(QStringLiteral("Debug: Found shot by shot_name: %1 -> shot_id: %2")
                              .arg(m_selected_shot_name, QString::number(lookup.shot.shot_id)));
        }
        return lookup.shot.shot_id;
    } catch (const std::exception& e) {
        core::console(QString(QStringLiteral("Error getting shot_id: ") + core::error_text(e)));
        return std::nullopt;
    }
}

std::optional<qint64> AddTakesDialog::lookup_by_id(qint64 shot_id) const
{
    QString error;
    if (const std::optional<core::Shot> shot = core::read_shot(m_db_path, shot_id, &error)) {
        core::console(QStringLiteral("Debug: Found shot by shot_id: %1 -> shot_name: %2")
                          .arg(QString::number(shot_id), shot->shot_name));
        return shot_id;
    }
    // An empty error is taken to mean that the read worked but no row has this id; the text then
    // shows the display name, not the id.
    core::console(QString(QStringLiteral("Error getting shot_id: ") +
                          (error.isEmpty() ? not_found_text(m_selected_shot_name) : error)));
    return std::nullopt;
}

// Reads the database on each call, so a shot renamed since the dialog opened gives its new name
// here, while m_selected_shot_name keeps the text given at construction. A missing shot returns no
// value silently; a failed read also prints a line.
std::optional<QString> AddTakesDialog::_get_actual_shot_name() const
{
    if (!m_shot_id) {
        return std::nullopt;
    }
    QString error;
    if (const std::optional<core::Shot> shot = core::read_shot(m_db_path, *m_shot_id, &error)) {
        return shot->shot_name;
    }
    if (!error.isEmpty()) {
        core::console(QString(QStringLiteral("Error getting actual shot_name: ") + error));
    }
    return std::nullopt;
}

void AddTakesDialog::submit_new_takes()
{
    const int count = m_num_takes_spinbox->value();
    // A shot that was not resolved arrives here as an empty m_shot_id; a refusal comes back
    // through result.
    const AddTakesResult result =
        add_placeholder_takes(m_project_path, m_db_path, m_shot_id, m_selected_shot_name, count);
    if (!result.ok) {
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"),
                           QString(QStringLiteral("Error adding new takes: ") + result.error));
        // Returns without accept(), so the form stays open with its count and the user can try
        // again or cancel.
        return;
    }
    // Emitted before the success box, so a directly connected listener has already run when the
    // box appears.
    emit takes_added();
    // Must be set up before the box opens: a QPointer becomes null when the object it watches is
    // destroyed, whereas a plain this would be left dangling.
    const QPointer<AddTakesDialog> alive(this);
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"),
                       QStringLiteral("Successfully added %1 new take(s) to shot '%2'.")
                           .arg(QString::number(count), m_selected_shot_name));
    if (alive) { // the dialog may have gone with its parent while the box was open
        accept();
    }
}

bool add_new_takes_handler(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                           QWidget* parent)
{
    if (selected_shot_name.isEmpty()) {
        core::dialogs::warning(parent, QStringLiteral("Warning"),
                               QStringLiteral("Please select a shot to add takes to."));
        return false;
    }
    // Uses the name constructor, so the form opens even when the name cannot be resolved. The
    // dialog calls accept() only after a successful submit, so Cancel gives false.
    core::dialogs::Owned<AddTakesDialog> dialog(selected_shot_name, project_path, db_path, parent);
    return core::dialogs::run_dialog(dialog) == QDialog::Accepted;
}

} // namespace shots
