#pragma once

#include "shots/details/take_record.h"

#include <QPushButton>
#include <QString>

namespace shots
{

// A push button for one take: "⭐" (object name "star_button") when starred, "☆"
// ("star_button_unstarred") otherwise. A click stars the take through the nearest ancestor that
// provides a ShotDetailsManager and then reloads an enclosing ShotDetailsWidget. GUI thread.
class StarButton final : public QPushButton
{
    Q_OBJECT
public:
    StarButton(const Record& take, const QString& shot_name, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StarButton)

    const Record& take() const { return m_take; }
    const QString& shot_name() const { return m_shot_name; }
    bool is_starred() const { return m_is_starred; }

    void update_appearance();
    void toggle_star();

signals:
    void star_toggled(const QString& take_id, const QString& shot_name);

private:
    Record m_take;
    QString m_shot_name;
    bool m_is_starred = false;
};

} // namespace shots
