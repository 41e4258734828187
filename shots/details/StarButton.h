#pragma once

#include "shots/details/take_record.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

namespace shots
{

class ShotDetailsManager;
class ShotDetailsWidget;

// A push button for one take: "⭐" (object name "star_button") when starred, "☆"
// ("star_button_unstarred") otherwise. A click stars the take through the ShotDetailsManager it
// was given; given the shot editor that shows it, the button stars the editor's shot and reloads
// the editor afterwards. Without a manager a click does nothing. GUI thread.
class StarButton final : public QPushButton
{
    Q_OBJECT
public:
    StarButton(const Record& take, const QString& shot_name, ShotDetailsManager* manager = nullptr,
               QWidget* parent = nullptr);
    // The button of a take shown in `editor`, starring through the editor's manager.
    StarButton(const Record& take, const QString& shot_name, ShotDetailsWidget& editor, QWidget* parent = nullptr);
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
    ShotDetailsManager* m_manager = nullptr;
    QPointer<ShotDetailsWidget> m_editor;
    bool m_is_starred = false;
};

} // namespace shots
