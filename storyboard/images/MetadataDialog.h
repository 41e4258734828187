#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextEdit;

// The modal report on one image file: basic facts, EXIF entries, info map (PNG text chunks) and
// the embedded workflow or prompt (image_report.h). The report is built once, when the dialog is
// made; copy and save act on the text shown, an error report included. Opened by the image
// gallery's card action on an existing file; its boxes go through the dialog seam. GUI thread.
namespace storyboard
{

class MetadataDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit MetadataDialog(const QString& image_path, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MetadataDialog)

    const QString& image_path() const { return m_image_path; }
    QTextEdit* metadata_text() const { return m_metadata_text; }
    QPushButton* copy_button() const { return m_copy_button; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* close_button() const { return m_close_button; }

public slots:
    void copy_to_clipboard();
    void save_metadata();

private:
    void setup_ui();
    void load_metadata();

    QString m_image_path;
    QTextEdit* m_metadata_text = nullptr;
    QPushButton* m_copy_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_close_button = nullptr;
};

} // namespace storyboard
