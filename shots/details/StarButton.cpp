#include "shots/details/StarButton.h"

namespace shots
{

StarButton::StarButton(const Record& take, const QString& shot_name, QWidget* parent)
    : QPushButton(parent), m_take(take), m_shot_name(shot_name)
{
}
void StarButton::update_appearance() {}
void StarButton::toggle_star() {}

} // namespace shots
