/*
 * Collects what was typed in the fields tab, passes it to the manager, which does the database
 * work, and reports the outcome. Input that fails the checks made here never reaches the manager,
 * and shot_updated is emitted only after the manager reports success.
 */
#include "shots/details/ShotDetailsWidget.h"

#include "core/base/console.h"
#include "core/base/integer_text.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

// Saving the fields tab: the name and the nine descriptive fields, and moving the shot in the order.
namespace shots
{

using namespace details_internal;

std::optional<qint64> ShotDetailsWidget::resolve_shot_for_write(QString* error)
{
    // The name goes by reference, so the manager can replace it with the stored one.
    return m_details_manager->resolve_shot_for_write(m_shot_id, m_shot_name, error);
}

bool ShotDetailsWidget::save_changes()
{
    // Trimmed, so a name of spaces alone counts as empty and " A1 " is saved as "A1". The other
    // fields are taken as typed.
    const QString new_name = m_shot_name_input->text().trimmed();
    core::ShotFields fields;
    fields.description = m_description_input->toPlainText();
    fields.image_prompt = m_image_prompt_input->toPlainText();
    fields.colour_scheme_image = m_color_scheme_input->text();
    fields.section = m_section_input->text();
    fields.time_of_day = m_time_of_day_input->text();
    fields.location = m_location_input->text();
    fields.country = m_country_input->text();
    fields.year = m_year_input->text();
    fields.video_prompt = m_video_prompt_input->toPlainText();

    if (new_name.isEmpty()) {
        show_error(QStringLiteral("Shot name cannot be empty"));
        return false;
    }
    QString error;
    // The id and the name are passed by reference and updated on commit, so the signal below
    // carries the new name after a rename.
    if (!m_details_manager->save_fields(m_shot_id, m_shot_name, new_name, fields, &error)) {
        const QString message = QStringLiteral("Error updating shot: ") + error;
        core::console(message);
        show_error(message);
        return false;
    }
    show_success(QStringLiteral("Shot details updated successfully!"));
    emit shot_updated(m_shot_name);
    return true;
}

bool ShotDetailsWidget::save_order()
{
    // Text that is not a decimal integer, such as "abc" or an empty input, gives no value, and
    // nothing is written.
    const std::optional<qint64> target = core::parse_decimal_integer(m_order_input->text());
    if (!target) {
        show_error(QStringLiteral("Please enter a valid number"));
        return false;
    }
    QString error;
    if (!m_details_manager->move_shot(m_shot_id, m_shot_name, *target, &error)) {
        const QString message = QStringLiteral("Error updating order: ") + error;
        core::console(message);
        show_error(message);
        return false;
    }
    show_success(QStringLiteral("Order updated to %1!").arg(*target));
    emit shot_updated(m_shot_name);
    return true;
}

} // namespace shots
