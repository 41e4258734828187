#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace ui
{

// The "Logs" tab: lists every file under <project>/logs and under the application folder's logs
// (sub-folders included, symbolic-link loops listed once) and opens one in a read-only viewer on
// double-click. Listed once at construction; populate_log_file_tree() refreshes. GUI thread only.
class LogsPage final : public QWidget
{
    Q_OBJECT

public:
    // Item data role of a file row holding its full path; only file rows carry it.
    static constexpr int FULL_PATH_ROLE = Qt::UserRole + 1;
    // Item data role of a file row's size in bytes (the Size column sorts by it).
    static constexpr int SIZE_BYTES_ROLE = Qt::UserRole + 2;
    // Item data role of a row's icon file ("assets/icons/..."), so that the window can redraw the
    // light-grey artwork in a dark grey on a light theme.
    static constexpr int ICON_FILE_ROLE = Qt::UserRole + 3;

    // Throws std::runtime_error when a folder cannot be listed for another reason than permission.
    explicit LogsPage(const QString& project_path);
    Q_DISABLE_COPY_MOVE(LogsPage)

    QString project_path() const { return m_project_path; }
    QString app_root() const { return m_app_root; }
    QTreeWidget* file_tree() const { return m_file_tree; }

    void setup_ui();
    void populate_log_file_tree();
    void add_directory_to_tree(const QString& directory_path, QTreeWidgetItem* parent_item);
    void on_file_double_clicked(QTreeWidgetItem* item, int column);
    void open_log_in_viewer(const QString& log_path);

    // "1,048,576 bytes"
    static QString size_text(qint64 bytes);

private:
    void list_directory(const QString& directory_path, QTreeWidgetItem* parent_item, QSet<QString>& ancestors);

    QString m_project_path;
    QString m_app_root;
    QTreeWidget* m_file_tree = nullptr;
};

// The Logs tab's factory for the main window; the caller owns the page. Throws what the page's
// construction throws.
LogsPage* create_logs_page(const QString& project_path);

} // namespace ui
