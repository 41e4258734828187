/*
 * Asks for the values to set on the selected shots and hands them to the manager, which does the
 * database write. Two flags steer the end of the dialog: m_committed is set once the write has
 * succeeded and blocks a second one, and m_rejected stops the delayed acceptance if the user
 * closes the dialog first. After a failed write neither is set, so the dialog stays open and the
 * user can try again. The write runs synchronously in the click handler of the confirm button.
 */
#include "shots/bulk/MultiShotUpdateDialog.h"

#include "shots/bulk/MultiShotManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shots
{

// The status label is created before init_ui, which styles it and puts it into the layout. The
// manager may be null; on_confirm then reports an error instead of writing.
MultiShotUpdateDialog::MultiShotUpdateDialog(std::vector<SelectedShot> shots, MultiShotManager* manager)
    : QDialog(nullptr), m_shots(std::move(shots)), m_manager(manager)
{
    m_status_label = new QLabel;
    m_status_label->setObjectName(QStringLiteral("status_label"));
    init_ui();
}

// Builds the window from top to bottom. The widgets are created without a parent and get the
// dialog as theirs through the layouts, so Qt deletes them with it. The object names give each
// widget a stable handle for lookups and style sheets.
void MultiShotUpdateDialog::init_ui()
{
    const QString count = QString::number(m_shots.size());
    setWindowTitle(QStringLiteral("Update Multiple Shots (%1 selected)").arg(count));
    setMinimumWidth(500);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Update Multiple Shots (%1 shots selected)").arg(count));
    title->setObjectName(QStringLiteral("title_label"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);
    auto* desc = new QLabel(QStringLiteral("Edit fields below to update all selected shots"));
    desc->setObjectName(QStringLiteral("desc_label"));
    desc->setStyleSheet(QStringLiteral("font-size: 14px;"));
    layout->addWidget(desc);
    auto* restriction = new QLabel(QStringLiteral("*Only the following fields can be updated: section, "
                                                  "color_scheme_image, time-of-day, location, country, year*"));
    restriction->setObjectName(QStringLiteral("restriction_label"));
    // Plain text keeps the asterisks around the sentence as typed.
    restriction->setTextFormat(Qt::PlainText);
    restriction->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(restriction);

    auto* fields = new QVBoxLayout;
    auto* section_label = new QLabel(QStringLiteral("<b>Section (Primary Use Case):</b>"));
    section_label->setObjectName(QStringLiteral("section_label"));
    section_label->setTextFormat(Qt::RichText);
    section_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    fields->addWidget(section_label);
    // Adds a caption and its line edit to the column and returns the edit, which the caller keeps
    // as a member for on_confirm to read. The layout pointer is captured by value, and the lambda
    // is used only inside this method.
    const auto add_field = [fields](const QString& label, const QString& object_name, const QString& placeholder) {
        fields->addWidget(new QLabel(label));
        auto* input = new QLineEdit;
        input->setObjectName(object_name);
        input->setPlaceholderText(placeholder);
        input->setMaximumWidth(400);
        fields->addWidget(input);
        return input;
    };
    m_section_input =
        add_field(QStringLiteral("Section:"), QStringLiteral("section_input"), QStringLiteral("Enter section name"));
    m_color_scheme_input = add_field(QStringLiteral("Color Scheme Image:"), QStringLiteral("color_scheme_input"),
                                     QStringLiteral("Enter color scheme"));
    m_time_of_day_input = add_field(QStringLiteral("Time of Day:"), QStringLiteral("time_of_day_input"),
                                    QStringLiteral("e.g., morning, evening"));
    m_location_input =
        add_field(QStringLiteral("Location:"), QStringLiteral("location_input"), QStringLiteral("Enter location"));
    m_country_input =
        add_field(QStringLiteral("Country:"), QStringLiteral("country_input"), QStringLiteral("Enter country"));
    m_year_input = add_field(QStringLiteral("Year:"), QStringLiteral("year_input"), QStringLiteral("e.g., 2023"));
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    m_confirm_button = new QPushButton(QStringLiteral("Update Selected Shots"));
    m_confirm_button->setObjectName(QStringLiteral("confirm_button"));
    // In a QDialog, Enter presses an auto-default button. With this off for both buttons, Enter in
    // a field neither starts the update nor cancels it.
    m_confirm_button->setAutoDefault(false);
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"));
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    m_cancel_button->setAutoDefault(false);
    buttons->addWidget(m_confirm_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);

    m_status_label->setMinimumHeight(40);
    m_status_label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    // Error texts from the database layer are shown here; as plain text, a "<" in them is not
    // taken for markup.
    m_status_label->setTextFormat(Qt::PlainText);
    m_status_label->setWordWrap(true);
    layout->addWidget(m_status_label);

    connect(m_confirm_button, &QPushButton::clicked, this, &MultiShotUpdateDialog::on_confirm);
    connect(m_cancel_button, &QPushButton::clicked, this, &MultiShotUpdateDialog::on_cancel);
    // Closed by Cancel, Escape or the window's button: a pending acceptance must not reopen the result.
    connect(this, &QDialog::rejected, this, [this] { m_rejected = true; });
}

// Clears the style sheet set in init_ui as well, so messages appear in the label's default look.
void MultiShotUpdateDialog::set_status(const QString& text)
{
    m_status_label->setText(text);
    m_status_label->setStyleSheet(QString());
}

// Validates, writes, then reports. The early returns leave the dialog open: with nothing filled in
// no write is tried, and after a failed write the fields keep their text and the button stays
// enabled.
void MultiShotUpdateDialog::on_confirm()
{
    if (m_committed) {
        // The update is written; the dialog only waits for its delayed acceptance.
        return;
    }
    // Trimming makes a field of spaces count as empty, and empty fields are not written. Entering
    // only "  " for the country therefore keeps each shot's country and cannot blank it.
    const QString section = m_section_input->text().trimmed();
    const QString color_scheme = m_color_scheme_input->text().trimmed();
    const QString time_of_day = m_time_of_day_input->text().trimmed();
    const QString location = m_location_input->text().trimmed();
    const QString country = m_country_input->text().trimmed();
    const QString year = m_year_input->text().trimmed();
    if (section.isEmpty() && color_scheme.isEmpty() && time_of_day.isEmpty() && location.isEmpty() &&
        country.isEmpty() && year.isEmpty()) {
        set_status(QStringLiteral("Please fill in at least one field to update"));
        return;
    }
    set_status(QStringLiteral("🔄 Updating selected shots..."));
    std::vector<qint64> ids;
    // A shot without an id has no row to address and is left out; the manager's own selection has
    // already dropped such shots.
    for (const SelectedShot& shot : m_shots) {
        if (shot.shot_id) {
            ids.push_back(*shot.shot_id);
        }
    }
    QString error;
    // Without a manager the result is simply no value, so both kinds of failure share the branch
    // below.
    const std::optional<int> updated =
        m_manager ? m_manager->update_multiple_shots_in_db(ids, section, color_scheme, time_of_day, location, country,
                                                           year, &error)
                  : std::nullopt;
    if (!updated) {
        if (!m_manager) {
            // Nothing has filled the error text in this case, as no update was called.
            error = QStringLiteral("no shot manager");
        }
        const QString message = QString(QStringLiteral("Error updating shots: ") + error);
        set_status(QString(QStringLiteral("❌ ") + message));
        // The failure is also shown on the page behind the dialog, through the manager's two
        // labels.
        if (m_manager) {
            m_manager->update_event_info(message, QStringLiteral("error"));
            m_manager->update_processing_status(message, QStringLiteral("red"));
        }
        return;
    }
    // Set right after the write and not on acceptance, because the dialog can still be closed
    // during the wait and the update would stand all the same.
    m_committed = true;
    m_confirm_button->setEnabled(false);
    // The number is the count of changed rows and not of selected shots: three shots of which one
    // has been deleted meanwhile read "Successfully updated 2 shots".
    const QString message = QStringLiteral("Successfully updated %1 shots").arg(*updated);
    set_status(QString(QStringLiteral("✅ ") + message));
    // No null test is needed here, since a value in `updated` can only have come from the manager.
    m_manager->update_event_info(message, QStringLiteral("success"));
    m_manager->update_processing_status(message, QStringLiteral("green"));
    // The delay leaves the success message readable before the dialog closes. The dialog is the
    // timer's context object, so the call is dropped if the dialog is destroyed first; it lives on
    // the stack of the method that opened it.
    QTimer::singleShot(UPDATE_ACCEPT_DELAY.ms(), this, [this] {
        if (!m_rejected) {
            accept();
        }
    });
}

// reject() emits the signal that sets m_rejected. After a committed update this only closes the
// dialog earlier and undoes nothing.
void MultiShotUpdateDialog::on_cancel()
{
    reject();
}

} // namespace shots
