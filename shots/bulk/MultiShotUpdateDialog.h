#pragma once

#include "core/base/delay.h"
#include "shots/bulk/bulk_common.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shots
{

class MultiShotManager;

// How long the dialog stays open after a committed update before it accepts itself.
inline constinit core::Delay UPDATE_ACCEPT_DELAY{std::chrono::milliseconds(2000)};

// The modal form that sets up to six fields (section, colour scheme, time of day, location,
// country, year) to one value on several shots; blank inputs leave their columns alone. After a
// committed update it accepts itself 2000 ms later; the update button then stays disabled.
class MultiShotUpdateDialog final : public QDialog
{
    Q_OBJECT

public:
    MultiShotUpdateDialog(std::vector<SelectedShot> shots, MultiShotManager* manager);
    Q_DISABLE_COPY_MOVE(MultiShotUpdateDialog)

    const std::vector<SelectedShot>& shots() const { return m_shots; }
    // True once an update has been committed (the caller refreshes however the dialog closes).
    bool update_committed() const { return m_committed; }

    QLabel* status_label() const { return m_status_label; }
    QLineEdit* section_input() const { return m_section_input; }
    QLineEdit* color_scheme_input() const { return m_color_scheme_input; }
    QLineEdit* time_of_day_input() const { return m_time_of_day_input; }
    QLineEdit* location_input() const { return m_location_input; }
    QLineEdit* country_input() const { return m_country_input; }
    QLineEdit* year_input() const { return m_year_input; }
    QPushButton* confirm_button() const { return m_confirm_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

public slots:
    void on_confirm();
    void on_cancel();

private:
    void init_ui();
    void set_status(const QString& text);

    std::vector<SelectedShot> m_shots;
    MultiShotManager* m_manager = nullptr;
    bool m_committed = false;
    bool m_rejected = false;

    QLabel* m_status_label = nullptr;
    QLineEdit* m_section_input = nullptr;
    QLineEdit* m_color_scheme_input = nullptr;
    QLineEdit* m_time_of_day_input = nullptr;
    QLineEdit* m_location_input = nullptr;
    QLineEdit* m_country_input = nullptr;
    QLineEdit* m_year_input = nullptr;
    QPushButton* m_confirm_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace shots
