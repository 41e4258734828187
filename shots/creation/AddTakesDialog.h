#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QPushButton;
class QSpinBox;
class QWidget;

namespace shots
{

// The modal dialog that adds 1 to 100 numbered placeholder takes to one shot. The shot is
// resolved once, while the dialog is built. GUI thread; one short connection per database step.
class AddTakesDialog final : public QDialog
{
    Q_OBJECT

public:
    // The shot by the name shown in the table (tried as a name, then as an integer id).
    AddTakesDialog(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                   QWidget* parent = nullptr);
    // The shot by its id (what a selected table row carries); the name is for the texts.
    AddTakesDialog(qint64 shot_id, const QString& selected_shot_name, const QString& project_path,
                   const QString& db_path, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AddTakesDialog)

    const QString& selected_shot_name() const { return m_selected_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QStringList& take_types() const { return m_take_types; }
    QSpinBox* num_takes_spinbox() const { return m_num_takes_spinbox; }
    QPushButton* submit_button() const { return m_submit_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

    // The shot's id by name, then by integer id; no value (with a console line) when not found.
    std::optional<qint64> _get_shot_id() const;
    // The stored name of the dialog's shot id, or no value.
    std::optional<QString> _get_actual_shot_name() const;

signals:
    void takes_added();

public slots:
    void submit_new_takes();

private:
    void init_common();
    void setup_ui();
    std::optional<qint64> lookup_by_id(qint64 shot_id) const;

    QString m_selected_shot_name;
    QString m_project_path;
    QString m_db_path;
    QStringList m_take_types;
    std::optional<qint64> m_shot_id;

    QSpinBox* m_num_takes_spinbox = nullptr;
    QPushButton* m_submit_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

// Warns "Please select a shot to add takes to." for an empty name (false); otherwise runs the
// dialog and returns true when it was accepted.
bool add_new_takes_handler(const QString& selected_shot_name, const QString& project_path, const QString& db_path,
                           QWidget* parent = nullptr);

} // namespace shots
