#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

// The three small modal dialogs of the asset media dialog: choosing a file to add, choosing the
// replacement of a file, and confirming the deletion of a whole asset. Each lives for one run and
// decides nothing itself: its opener acts on the answer. GUI thread.
namespace asset_library
{

inline constexpr const char* NO_FILE_SELECTED = "No file selected";

// "Add Media to <asset>": the chosen file's path, "Browse", the fixed "Ready to upload",
// "Save Media" and "Cancel" (neither tests whether a file was chosen).
class AddMediaDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* FILE_FILTER =
        "Media Files (*.png *.jpg *.jpeg *.gif *.mp4 *.fbx *.glb *.usd *.mp3 *.flac *.wav)";

    explicit AddMediaDialog(const QString& asset_name, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AddMediaDialog)

    // The picker "Select Media File"; a chosen path replaces the shown one, a cancel keeps it.
    void select_file();
    // The chosen file, or no value while none is shown.
    std::optional<QString> chosen_file() const;

    QLabel* file_path_label() const { return m_file_path; }
    QLabel* status_label() const { return m_status_label; }
    QPushButton* file_button() const { return m_file_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

private:
    void setup_ui();

    QString m_asset_name;
    QLabel* m_file_path = nullptr;
    QLabel* m_status_label = nullptr;
    QPushButton* m_file_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

// "Replace <file name>": the chosen replacement's path, "Browse" (a picker for the old file's own
// extension), "Confirm Replace" and "Cancel".
class ReplaceMediaDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ReplaceMediaDialog(const QString& old_file_path, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReplaceMediaDialog)

    // The picker "Select Replacement File" with the filter "Files (*<old extension>)".
    void select_file();
    std::optional<QString> chosen_file() const;
    // "Files (*.png)" for an old .png file, "Files (*)" for one without an extension.
    QString file_filter() const;

    QString old_file_path() const { return m_old_file_path; }
    QLabel* file_path_label() const { return m_file_path; }
    QPushButton* file_button() const { return m_file_button; }
    QPushButton* replace_button() const { return m_replace_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

private:
    void setup_ui();

    QString m_old_file_path;
    QLabel* m_file_path = nullptr;
    QPushButton* m_file_button = nullptr;
    QPushButton* m_replace_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

// "Delete Asset: <asset>": the warning, the asset's type, what the deletion does, and
// "Delete Asset" (accepts) or "Cancel" (rejects, as does any other way of closing it).
class DeleteAssetDialog final : public QDialog
{
    Q_OBJECT

public:
    DeleteAssetDialog(const QString& asset_name, const QString& asset_type, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DeleteAssetDialog)

    QString asset_name() const { return m_asset_name; }
    QString asset_type() const { return m_asset_type; }
    QPushButton* delete_button() const { return m_delete_button; }
    QPushButton* cancel_button() const { return m_cancel_button; }

private:
    void setup_ui();

    QString m_asset_name;
    QString m_asset_type;
    QPushButton* m_delete_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

} // namespace asset_library
