/*
 * Asks how many new takes a shot should get and writes their placeholders, with the wording, take
 * types and numbering supplied by an AddTakesKind. A press of the add button checks the shot,
 * reads the latest take number, then creates the batch; each step puts its own failure in the
 * status label and ends the run. After a success the dialog accepts itself once the kind's delay
 * has passed.
 */
#include "storyboard/gallery/add_takes_dialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/delay.h"
#include "core/base/error_text.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"

#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace storyboard
{

AddTakesDialogBase::AddTakesDialogBase(AddTakesKind kind, const QString& shot_name, std::optional<qint64> shot_id,
                                       const QString& project_path, QWidget* parent)
    : QDialog(parent), m_kind(std::move(kind)), m_shot_name(shot_name), m_shot_id(shot_id),
      m_project_path(project_path), m_db_path(core::project_db_path(project_path))
{
    // Uses m_kind, as the kind parameter has been moved from by now. setup_ui reads the members
    // too, so it can only run after they are set.
    setWindowTitle(m_kind.heading + QStringLiteral(" - ") + shot_name);
    setModal(true);
    resize(400, 200);
    setup_ui();
}

void AddTakesDialogBase::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(m_kind.heading + QStringLiteral(" for ") + m_shot_name, this);
    title->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    // Plain text keeps a shot name with markup characters, such as "<b>", as typed; the label's
    // automatic detection could render it as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title);

    auto* explanation = new QLabel(m_kind.explanation, this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // Widgets appear in the order they are added to the layout, so these calls fix the order from
    // top to bottom.
    build_count_row(layout);

    m_status_label = new QLabel(this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setWordWrap(true);
    // The status can hold shot names and error texts, which must be shown literally as well.
    m_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status_label);

    build_buttons(layout);
}

void AddTakesDialogBase::build_count_row(QBoxLayout* layout)
{
    auto* count_row = new QHBoxLayout();
    count_row->addWidget(new QLabel(QStringLiteral("Number of new takes:"), this));
    m_number_input = new QSpinBox(this);
    m_number_input->setObjectName(QStringLiteral("number_input"));
    // The spin box keeps its value within 1 to 100, so add_new_takes needs no check for a zero or
    // negative count.
    m_number_input->setRange(1, 100);
    m_number_input->setValue(1);
    count_row->addWidget(m_number_input);
    layout->addLayout(count_row);
}

void AddTakesDialogBase::build_buttons(QBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout();
    m_add_button = new QPushButton(QStringLiteral("Add Takes"), this);
    m_add_button->setObjectName(QStringLiteral("add_button"));
    connect(m_add_button, &QPushButton::clicked, this, &AddTakesDialogBase::add_new_takes);
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_add_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

void AddTakesDialogBase::set_status(const QString& text)
{
    m_status_label->setText(text);
}

// The steps depend on each other in this order, and a step that returns false or no value has
// already set the status, so the early returns stay silent. Exceptions from the steps end in the
// status label and on the console, and the dialog stays open with its button enabled for another
// try.
void AddTakesDialogBase::add_new_takes()
{
    try {
        const int count = m_number_input->value();
        if (!validate_shot_exists()) {
            return;
        }
        // The numbers are fixed here, before any file is made, and serve the files and the rows.
        const std::optional<int> latest = get_latest_take_number();
        // Tests for a missing value, not for zero: a latest number of 0 goes on to create takes.
        if (!latest) {
            return;
        }
        if (!create_takes(core::next_take_numbers(*latest, count))) {
            return;
        }
        set_status(m_kind.success_text);
        // The takes exist: a second press would add another batch.
        m_add_button->setEnabled(false);
        // The delay leaves the success text readable. The timer is bound to the dialog, so it does
        // not fire if the dialog is destroyed first.
        QTimer::singleShot(m_kind.accept_delay->ms(), this, &QDialog::accept);
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        set_status(QStringLiteral("❌ ") + m_kind.failure_text + QStringLiteral(": ") + error);
        core::console(m_kind.failure_text + QStringLiteral(": ") + error);
    }
}

// Tells two failures apart: an error text from the read means the database could not be read,
// while no row and no error means the shot does not exist. A dialog opened without an id ends as
// not found, too.
bool AddTakesDialogBase::validate_shot_exists()
{
    if (m_shot_id) {
        QString error;
        if (core::read_shot(m_db_path, *m_shot_id, &error)) {
            return true;
        }
        if (!error.isEmpty()) {
            set_status(QStringLiteral("❌ Database error: ") + error);
            return false;
        }
    }
    set_status(QStringLiteral("❌ Shot '%1' not found in database").arg(m_shot_name));
    return false;
}

std::optional<int> AddTakesDialogBase::get_latest_take_number()
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for querying"));
        return 0;
    }
    try {
        auto db = core::open_reader(m_db_path);
        // Every row of the shot of the kind holds its number, its file there or not, and so does
        // every numbered file of the kind in the shot's folder.
        return core::latest_take_number(*db, m_project_path, *m_shot_id, m_kind.numbering);
    } catch (const std::exception& e) {
        // A failed read gives no value instead of a number, so that no batch is numbered from a
        // wrong start and clashes with existing takes.
        set_status(QStringLiteral("❌ ") + m_kind.numbering_failure + QStringLiteral(": ") + core::error_text(e));
        return std::nullopt;
    }
}

bool AddTakesDialogBase::create_takes(const std::vector<int>& numbers)
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for folder creation"));
        return false;
    }
    // Each number is paired with each take type of the kind: numbers 8 and 9 with two types make
    // four takes, both types of 8 and then both of 9. They go to the store in one call.
    std::vector<core::PlaceholderTake> takes;
    for (const int number : numbers) {
        for (const QString& take_type : m_kind.take_types) {
            takes.push_back(core::numbered_take(take_type, number));
        }
    }
    const core::PlaceholderWrite write = core::write_placeholder_takes(m_project_path, *m_shot_id, takes);
    if (!write.ok) {
        set_status(QStringLiteral("❌ ") + write.error);
        return false;
    }
    // Logged only after the write has succeeded, so the console names no file of a failed batch.
    log_created(takes);
    return true;
}

// Reads the shot id without a check, so it may only be called once the id is known to be set, as
// create_takes has made sure.
void AddTakesDialogBase::log_created(const std::vector<core::PlaceholderTake>& takes) const
{
    const QDir folder(QDir(m_project_path).filePath(QStringLiteral("media/%1").arg(*m_shot_id)));
    for (const core::PlaceholderTake& take : takes) {
        // Only one take type is logged: two numbers with two types give two lines, not four.
        if (take.take_type == m_kind.logged_take_type) {
            core::console(m_kind.created_text + QDir::toNativeSeparators(folder.filePath(take.file_name)));
        }
    }
}

} // namespace storyboard
