#include "shots/details/StarButton.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/ShotDetailsWidget.h"

#include <exception>
#include <stdexcept>

namespace shots
{

StarButton::StarButton(const Record& take, const QString& shot_name, ShotDetailsWidget& editor, QWidget* parent)
    : StarButton(take, shot_name, nullptr, parent)
{
    m_editor = &editor;
}

StarButton::StarButton(const Record& take, const QString& shot_name, ShotDetailsManager* manager, QWidget* parent)
    : QPushButton(parent), m_take(take), m_shot_name(shot_name), m_manager(manager)
{
    const QVariant starred = take.value(QStringLiteral("starred"));
    bool ok = false;
    const qlonglong value = starred.toLongLong(&ok);
    m_is_starred = starred.isValid() && !starred.isNull() && ok && value == 1;
    update_appearance();
    connect(this, &QPushButton::clicked, this, &StarButton::toggle_star);
}

void StarButton::update_appearance()
{
    if (m_is_starred) {
        setText(QStringLiteral("\u2B50"));
        setObjectName(QStringLiteral("star_button"));
    } else {
        setText(QStringLiteral("\u2606"));
        setObjectName(QStringLiteral("star_button_unstarred"));
    }
}

void StarButton::toggle_star()
{
    // The editor the button was given knows the shot by id and is reloaded after starring; its
    // manager is asked at each click (nothing happens once the editor is gone).
    ShotDetailsWidget* details_widget = m_editor.data();
    ShotDetailsManager* manager = details_widget ? details_widget->details_manager() : m_manager;
    if (!manager) {
        return;
    }
    try {
        std::optional<qint64> shot_id;
        // The enclosing editor knows its shot by id; a name is resolved only when it names one shot.
        if (details_widget && details_widget->shot_id()) {
            shot_id = details_widget->shot_id();
        } else {
            QString error;
            shot_id = manager->resolve_shot_name(m_shot_name, &error);
            if (!shot_id && !error.isEmpty()) {
                throw std::runtime_error(error.toStdString());
            }
        }
        if (!shot_id) {
            core::console(QStringLiteral("Error: Could not find shot_id for shot_name: ") + m_shot_name);
            return;
        }
        QString error;
        if (!manager->star_take(m_take.text(QStringLiteral("take_id")), *shot_id, &error)) {
            throw std::runtime_error(error.toStdString());
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting shot_id for starring: ") + core::error_text(e));
        return;
    }
    // The take is starred in the database, so the button shows it starred (also on a second click).
    m_is_starred = true;
    update_appearance();
    emit star_toggled(m_take.text(QStringLiteral("take_id")), m_shot_name);
    if (details_widget) {
        // An editor that knows its shot by id reloads that very shot under its current name (the
        // button's name may be older than a rename made in the editor, or be shared by another shot).
        details_widget->refresh_shot_details(details_widget->shot_id() ? details_widget->shot_name() : m_shot_name);
    }
}

} // namespace shots
