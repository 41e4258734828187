#include "shots/details/ShotDetailsWidget.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/widget_helpers.h"
#include "core/lock/own_write_check.h"
#include "core/store/ShotNameMapping.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

// Saving the fields tab: the name and the nine descriptive fields, and moving the shot in the order.
namespace shots
{

using namespace details_internal;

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

} // namespace shots
