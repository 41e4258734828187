#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal dialog that collects a new asset's name, type and optional first file; it checks
// nothing itself (the page does, after Save). One dialog per press of "Add New Asset". GUI thread.
namespace asset_library
{

class AddAssetDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* NO_FILE_TEXT = "No file selected";
    static constexpr const char* FILE_FILTER =
        "Media Files (*.png *.jpg *.jpeg *.gif *.mp4 *.fbx *.glb *.usd *.mp3 *.flac *.wav)";

    explicit AddAssetDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AddAssetDialog)

    // The open-file picker "Select Preview File"; a chosen path replaces the shown one.
    void select_file();

    QString asset_name() const;
    QString asset_type() const;
    // The chosen file, or no value while "No file selected" is shown.
    std::optional<QString> chosen_file() const;

    QLineEdit* name_input() const { return m_name_input; }
    QComboBox* type_combo() const { return m_type_combo; }
    QLabel* file_path_label() const { return m_file_path; }
    QPushButton* file_button() const { return m_file_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

private:
    void setup_ui();

    QLineEdit* m_name_input = nullptr;
    QComboBox* m_type_combo = nullptr;
    QLabel* m_file_path = nullptr;
    QPushButton* m_file_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace asset_library
