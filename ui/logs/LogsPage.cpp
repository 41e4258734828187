/*
 * Builds a page with a tree of the log files of the project and of the application, and opens a
 * double-clicked file in a read-only viewer dialog. The constructor fills the tree at once by
 * walking both "logs" folders recursively, so the rows show the state at that moment. Data roles
 * on column 0 tie the steps together: a file row carries its full path and its size in bytes,
 * which the double-click handler and the sorting read back, while folder rows carry neither.
 * Folders that deny access become a row of their own, and other listing errors are thrown to
 * whoever creates the page.
 */
#include "ui/logs/LogsPage.h"

#include "core/base/app_paths.h"
#include "core/base/dialogs.h"
#include "core/base/folder_listing.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace ui
{
namespace
{

const QString FOLDER_ICON = QStringLiteral("assets/icons/folder_24dp_E3E3E3.svg");
const QString FILE_ICON = QStringLiteral("assets/icons/description_24dp_E3E3E3_FILL0_wght400_GRAD0_opsz24.svg");
const QString PERMISSION_ICON = QStringLiteral("assets/icons/delete_sweep_24dp_E3E3E3.svg");

// A row that sorts file sizes by their number of bytes instead of their text.
class LogTreeItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // The size column shows text such as "1,000 bytes", which as text would sort before "9 bytes",
    // so the raw byte counts are compared instead. The other columns keep the text order of the
    // base class. An item outside a tree has no sort column and counts as column 0.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 1) {
            const QVariant mine = data(0, LogsPage::SIZE_BYTES_ROLE);
            const QVariant theirs = other.data(0, LogsPage::SIZE_BYTES_ROLE);
            if (mine.isValid() && theirs.isValid())
                return mine.toLongLong() < theirs.toLongLong();
            if (mine.isValid() != theirs.isValid())
                return theirs.isValid(); // rows without a size before file rows
        }
        return QTreeWidgetItem::operator<(other);
    }
};

// A missing icon file gives an empty icon, so the row still appears, only without a picture.
QIcon icon_from(const QString& relative)
{
    const QString path = core::work_file(relative);
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

QTreeWidgetItem* add_row(QTreeWidgetItem* parent, const QStringList& cells, const QString& icon)
{
    auto* item = new LogTreeItem(parent, cells);
    item->setIcon(0, icon_from(icon));
    // The path is kept beside the icon because a QIcon does not tell which file it came from.
    item->setData(0, LogsPage::ICON_FILE_ROLE, icon);
    return item;
}

bool is_permission_error(int err)
{
    return err == EACCES || err == EPERM;
}

// Takes the error number as an argument instead of reading errno, which later calls may already
// have changed.
std::runtime_error os_error(const QString& what, const QString& path, int err)
{
    return std::runtime_error(
        QString(what + " " + path + ": " + QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

// Year first and zero-padded, so that sorting the column as text also sorts it by time, to the
// minute.
QString modified_text(const struct stat& st)
{
    return QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec)).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Both root folders have to be set before setup_ui, which already lists them.
LogsPage::LogsPage(const QString& project_path)
    : QWidget(nullptr), m_project_path(project_path), m_app_root(core::application_dir())
{
    setup_ui();
}

QString LogsPage::size_text(qint64 bytes)
{
    QString digits = QString::number(bytes);
    // Walks from the right in steps of three: 1234567 becomes 1234,567 and then 1,234,567. The
    // lower limit of 1 for negative numbers keeps a comma from landing straight after the sign, so
    // -123456 becomes -123,456.
    for (qsizetype i = digits.size() - 3; i > (digits.startsWith(QLatin1Char('-')) ? 1 : 0); i -= 3)
        digits.insert(i, QLatin1Char(','));
    return QString(digits + QStringLiteral(" bytes"));
}

void LogsPage::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* hint = new QLabel(QString::fromUtf8("\U0001F4C1 Double-click any log file to open in system viewer"), this);
    hint->setStyleSheet(QStringLiteral("font-style: italic;"));
    layout->addWidget(hint);

    m_file_tree = new QTreeWidget(this);
    m_file_tree->setHeaderLabels({QStringLiteral("Log Files"), QStringLiteral("Size"), QStringLiteral("Modified")});
    m_file_tree->setAlternatingRowColors(true);
    m_file_tree->setObjectName(QStringLiteral("log_file_tree"));
    m_file_tree->setColumnWidth(0, 300);
    m_file_tree->setColumnWidth(1, 120);
    m_file_tree->setColumnWidth(2, 150);
    // The double-click handler toggles folders itself, once per double-click.
    m_file_tree->setExpandsOnDoubleClick(false);

    // Filled while sorting is still off, so that no row changes its place while others are being
    // added.
    populate_log_file_tree();

    connect(m_file_tree, &QTreeWidget::itemDoubleClicked, this, &LogsPage::on_file_double_clicked);
    m_file_tree->setSortingEnabled(true);
    // The newest files come first until the user picks another column.
    m_file_tree->sortByColumn(2, Qt::DescendingOrder);
    layout->addWidget(m_file_tree);
}

// The two group rows are made even when their folders do not exist, and then simply stay empty.
// Neither has a full path, so a double-click folds them instead of opening a viewer.
void LogsPage::populate_log_file_tree()
{
    m_file_tree->clear();
    auto* project_group = new LogTreeItem(m_file_tree, {QString::fromUtf8("\U0001F4C1 Project Logs")});
    project_group->setIcon(0, icon_from(FOLDER_ICON));
    project_group->setData(0, ICON_FILE_ROLE, FOLDER_ICON);
    add_directory_to_tree(QDir(m_project_path).filePath(QStringLiteral("logs")), project_group);
    auto* system_group = new LogTreeItem(m_file_tree, {QString::fromUtf8("\U0001F4C1 System Logs")});
    system_group->setIcon(0, icon_from(FOLDER_ICON));
    system_group->setData(0, ICON_FILE_ROLE, FOLDER_ICON);
    add_directory_to_tree(QDir(m_app_root).filePath(QStringLiteral("logs")), system_group);
    m_file_tree->expandAll();
}

void LogsPage::add_directory_to_tree(const QString& directory_path, QTreeWidgetItem* parent_item)
{
    // Each root starts with a fresh set, so a folder reachable from both roots is listed under
    // both.
    QSet<QString> ancestors;
    list_directory(directory_path, parent_item, ancestors);
}

// Adds one row per file and folder below parent_item and calls itself for the folders. The set
// holds the resolved paths of the folders now being listed, from the root down to this one. A
// folder leaves it again when its listing ends, so two links to the same folder side by side are
// both listed in full.
void LogsPage::list_directory(const QString& directory_path, QTreeWidgetItem* parent_item, QSet<QString>& ancestors)
{
    if (!QFileInfo(directory_path).isDir())
        return;
    // A folder reached again through a link below itself is shown but not listed again.
    const QString canonical = QFileInfo(directory_path).canonicalFilePath();
    // For example, with a link logs/a/back that points to logs, the row "back" appears but stays
    // empty, where the recursion would otherwise go round in circles.
    if (ancestors.contains(canonical))
        return;

    std::vector<core::fs::ListedEntry> entries;
    // Without read permission a single row says so under the folder. Other errors leave as an
    // exception, through setup_ui and out of the constructor.
    if (const int err = core::fs::list_folder(QFile::encodeName(directory_path), entries); err != 0) {
        if (is_permission_error(err)) {
            add_row(parent_item, {QString::fromUtf8("\U0001F512 Permission Denied"), QString(), QString()},
                    PERMISSION_ICON);
            return;
        }
        throw os_error(QStringLiteral("Cannot list"), directory_path, err);
    }
    QStringList names;
    names.reserve(qsizetype(entries.size()));
    for (const core::fs::ListedEntry& entry : entries)
        names << QFile::decodeName(entry.name);
    // The folder may return its entries in whatever order, so sorting makes the walk the same each
    // time.
    std::sort(names.begin(), names.end());

    ancestors.insert(canonical);
    for (const QString& name : names) {
        const QString full = QDir(directory_path).filePath(name);
        struct stat st;
        // stat follows links, so a link to a file shows the size and time of its target, and a
        // link to a folder is listed like a folder.
        if (::stat(QFile::encodeName(full).constData(), &st) != 0) {
            // Saved at once, before another call can overwrite errno.
            const int err = errno;
            if (is_permission_error(err)) {
                add_row(parent_item, {QString::fromUtf8("\U0001F512 Permission Denied"), QString(), QString()},
                        PERMISSION_ICON);
                // The rows added so far stay, the remaining names get none, and the set is still
                // cleaned up below the loop.
                break;
            }
            struct stat link;
            // lstat looks at the link itself, so its success after ENOENT means that the name is
            // there and only its target is missing.
            if (err == ENOENT && ::lstat(QFile::encodeName(full).constData(), &link) == 0)
                continue; // a link that leads nowhere is neither file nor folder
            ancestors.remove(canonical);
            throw os_error(QStringLiteral("Cannot read"), full, err);
        }
        // Sockets, pipes and devices match neither branch and get no row.
        if (S_ISREG(st.st_mode)) {
            QTreeWidgetItem* row =
                add_row(parent_item, {name, size_text(qint64(st.st_size)), modified_text(st)}, FILE_ICON);
            // Only file rows get this role, and its presence is what makes a double-click open the
            // viewer.
            row->setData(0, FULL_PATH_ROLE, QDir::toNativeSeparators(full));
            row->setData(0, SIZE_BYTES_ROLE, qint64(st.st_size));
        } else if (S_ISDIR(st.st_mode)) {
            QTreeWidgetItem* folder = add_row(parent_item, {name}, FOLDER_ICON);
            list_directory(full, folder, ancestors);
        }
    }
    ancestors.remove(canonical);
}

void LogsPage::on_file_double_clicked(QTreeWidgetItem* item, int /*column*/)
{
    if (!item)
        return;
    const QVariant full_path = item->data(0, FULL_PATH_ROLE);
    if (full_path.isValid()) {
        open_log_in_viewer(full_path.toString());
        return;
    }
    // A folder without rows has nothing to fold.
    if (item->childCount() == 0)
        return;
    item->setExpanded(!item->isExpanded());
}

// Reads the whole file before any dialog is built, so a failure shows only a warning and no empty
// viewer.
void LogsPage::open_log_in_viewer(const QString& log_path)
{
    const QFileInfo info(log_path);
    QFile file(log_path);
    QString error;
    QByteArray bytes;
    // The path may have become a folder since the tree was filled, and this gives that case its
    // own message.
    if (info.isDir())
        error = QStringLiteral("Is a directory");
    else if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else {
        bytes = file.readAll();
        // Reading can fail after a successful open, so the error is checked again before the bytes
        // are used.
        if (file.error() != QFileDevice::NoError)
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("Error"), QString("Could not read log file: " + error));
        return;
    }
    QString text = QString::fromUtf8(bytes);
    // Pairs go first: if single carriage returns were replaced before them, each "\r\n" would turn
    // into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // Should the page go while the viewer runs, the page takes the viewer with it and nothing here
    // touches either afterwards.
    core::dialogs::Owned<QDialog> viewer(this);
    QDialog& dialog = *viewer;
    dialog.setObjectName(QStringLiteral("log_viewer_dialog"));
    dialog.setWindowTitle(QString("Log File: " + info.fileName()));
    dialog.resize(800, 600);
    auto* layout = new QVBoxLayout(&dialog);
    // The size is that of the bytes just read, so it can differ from the tree's when the log has
    // grown meanwhile.
    auto* label = new QLabel(QString("File: " + log_path + "\nSize: " + size_text(bytes.size())), &dialog);
    label->setObjectName(QStringLiteral("log_viewer_info"));
    // Keeps a file name that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* view = new QPlainTextEdit(&dialog);
    view->setObjectName(QStringLiteral("log_viewer_text"));
    view->setReadOnly(true);
    view->setPlainText(text);
    layout->addWidget(view);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
    close->setObjectName(QStringLiteral("log_viewer_close"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    core::dialogs::run_dialog(viewer);
}

// The page is made without a parent, so it belongs to the caller until it is given one.
LogsPage* create_logs_page(const QString& project_path)
{
    return new LogsPage(project_path);
}

} // namespace ui
