/*
 * Checks the log page against real files: a test writes logs folders for a project and for an
 * application folder, makes the latter core's application folder, builds the page and reads the
 * rows of its tree. The page lists both folders while it is constructed and again in
 * populate_log_file_tree(), so files, times and permissions must be in place before that.
 * Double-clicks are mostly direct calls of the page's slot, and a recorder or a handler answers
 * the dialogs they open. The folder override is declared before the page, so it is still in force
 * when the page is destroyed.
 */
#include "core/base/app_paths.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"
#include "ui/logs/LogsPage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utime.h>

namespace
{

// Points the application folder at a private one while a test runs.
class AppDirOverride
{
public:
    // The initializer reads the current folder before the body replaces it; the other way round,
    // the destructor would restore the override itself.
    explicit AppDirOverride(const QString& dir) : m_previous(core::application_dir())
    {
        core::set_application_dir_override(dir);
    }
    ~AppDirOverride() { core::set_application_dir_override(m_previous); }

private:
    QString m_previous;
};

// Sets the access and the modification time alike, in whole seconds. A failed ASSERT leaves this
// helper only, and the calling test goes on.
void set_mtime(const QString& path, qint64 secs)
{
    struct utimbuf times = {secs, secs};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Compares the exact text of column 0 and looks at direct children alone, so a nested row needs
// one call per level. The first match wins, and nullptr means there is none; parent itself must
// not be null.
QTreeWidgetItem* child_named(QTreeWidgetItem* parent, const QString& name)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

// Keeps the order the rows have in the tree at this moment, which is what the sorting test
// compares. Tests that do not care about order sort the result first.
QStringList child_names(QTreeWidgetItem* parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(0);
    return names;
}

// Found by its label rather than by an index, so callers do not depend on which of the two groups
// comes first.
QTreeWidgetItem* project_group(QTreeWidget* tree)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QString::fromUtf8("\U0001F4C1 Project Logs"))
            return tree->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* system_group(QTreeWidget* tree)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QString::fromUtf8("\U0001F4C1 System Logs"))
            return tree->topLevelItem(i);
    return nullptr;
}

// Copies of what the dialog showed, so they can be compared after it has gone. A label or text
// view that was not found leaves its field empty.
struct Viewer
{
    QString title;
    QString info;
    QString text;
    QSize size;
};

// Answers the next viewer dialog and keeps what it showed.
void capture_viewer(testing_support::DialogRecorder& rec, Viewer* out)
{
    // The lambda runs later, when the dialog is opened, and writes through out, so the Viewer must
    // still exist then.
    rec.answer_dialog([out](QDialog& dialog) {
        out->title = dialog.windowTitle();
        out->size = dialog.size();
        if (auto* label = dialog.findChild<QLabel*>("log_viewer_info"))
            out->info = label->text();
        if (auto* view = dialog.findChild<QPlainTextEdit*>("log_viewer_text")) {
            out->text = view->toPlainText();
            EXPECT_TRUE(view->isReadOnly());
        }
        return int(QDialog::Accepted);
    });
}

// While it lives, the calling thread loses the superuser's right to pass over file permissions
// (capabilities are per thread), so permission checks bind a test run as root too.
class PermissionChecksForThisThread
{
public:
    // Ends in one of three states: an ordinary user is bound already and nothing is changed; root
    // gives up two capabilities; or a system call fails and active() stays false, so the caller
    // has to check it before relying on permissions.
    PermissionChecksForThisThread()
    {
        if (geteuid() != 0) {
            m_active = true;
            return;
        }
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of the interface splits the capability bits over two 32-bit structures, so
        // both are passed back, the second unchanged.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // The two capabilities are numbers 1 and 2, so both lie in the first structure and the
        // mask clears 0x2 | 0x4 = 0x6. Only the effective set is reduced: the permitted set keeps
        // them, which is what lets the destructor raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
        m_active = m_dropped;
    }
    // Has to run on the thread that ran the constructor, since capset acts on the calling thread.
    // Nothing is written back when nothing was dropped.
    ~PermissionChecksForThisThread()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionChecksForThisThread(const PermissionChecksForThisThread&) = delete;
    PermissionChecksForThisThread& operator=(const PermissionChecksForThisThread&) = delete;

    bool active() const { return m_active; }

private:
    // A pid of 0 stands for the calling thread.
    __user_cap_header_struct m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    // Tells whether there is something to restore; m_active tells whether permissions bind, which
    // also holds for an ordinary user with nothing dropped.
    bool m_dropped = false;
    bool m_active = false;
};

} // namespace

TEST(LogsPage, SizeTextGroupsDigits)
{
    // 999 and 1000 are the two sides of the first separator, and the last case does not fit in 32
    // bits.
    const std::pair<qint64, const char*> cases[] = {{0, "0 bytes"},
                                                    {999, "999 bytes"},
                                                    {1000, "1,000 bytes"},
                                                    {1048576, "1,048,576 bytes"},
                                                    {5242880, "5,242,880 bytes"},
                                                    {1234567890123, "1,234,567,890,123 bytes"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ui::LogsPage::size_text(bytes), QString(text));
}

TEST(LogsPage, ListsBothLogsFoldersWithFilesSubfoldersAndMissingFolders)
{
    testing_support::TempProject project; // no logs folder
    testing_support::TempProject app;
    // 5 * 1024 * 1024 = 5242880 bytes; the row is expected to show this count in full, not as a
    // rounded unit.
    app.write("logs/boot_up.log", QByteArray(5242880, 'b'));
    app.write("logs/boot_up.log.1", "");
    app.write("logs/.hidden", "h");
    app.write("logs/validation_fail/report.md", "# r");
    AppDirOverride dir(app.path());
    std::unique_ptr<ui::LogsPage> page(ui::create_logs_page(project.path()));

    QTreeWidget* tree = page->file_tree();
    EXPECT_EQ(tree->objectName(), QString("log_file_tree"));
    EXPECT_EQ(tree->columnCount(), 3);
    EXPECT_EQ(tree->headerItem()->text(0), QString("Log Files"));
    EXPECT_EQ(tree->headerItem()->text(1), QString("Size"));
    EXPECT_EQ(tree->headerItem()->text(2), QString("Modified"));
    EXPECT_EQ(tree->columnWidth(0), 300);
    EXPECT_EQ(tree->columnWidth(1), 120);
    EXPECT_EQ(tree->columnWidth(2), 150);
    EXPECT_EQ(page->app_root(), app.path());

    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* project_group = nullptr;
    QTreeWidgetItem* system_group = nullptr;
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->text(0) == QString::fromUtf8("\U0001F4C1 Project Logs"))
            project_group = item;
        if (item->text(0) == QString::fromUtf8("\U0001F4C1 System Logs"))
            system_group = item;
    }
    ASSERT_TRUE(project_group && system_group);
    // A missing logs folder gives a group without children rather than no group.
    EXPECT_EQ(project_group->childCount(), 0);

    QStringList names = child_names(system_group);
    // The tree sorts by modification time and these files are written moments apart, so their
    // order is not something to compare.
    names.sort();
    EXPECT_EQ(names, QStringList({".hidden", "boot_up.log", "boot_up.log.1", "validation_fail"}));
    QTreeWidgetItem* boot = child_named(system_group, "boot_up.log");
    EXPECT_EQ(boot->text(1), QString("5,242,880 bytes"));
    EXPECT_EQ(boot->text(2), QFileInfo(app.file("logs/boot_up.log")).lastModified().toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(boot->data(0, ui::LogsPage::FULL_PATH_ROLE).toString(), app.file("logs/boot_up.log"));
    EXPECT_EQ(child_named(system_group, "boot_up.log.1")->text(1), QString("0 bytes"));
    QTreeWidgetItem* folder = child_named(system_group, "validation_fail");
    // Unlike a file row, a folder row carries no path and no size.
    EXPECT_FALSE(folder->data(0, ui::LogsPage::FULL_PATH_ROLE).isValid());
    EXPECT_TRUE(folder->text(1).isEmpty());
    ASSERT_EQ(folder->childCount(), 1);
    EXPECT_EQ(folder->child(0)->text(0), QString("report.md"));
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_TRUE(system_group->isExpanded());
}

TEST(LogsPage, SortsByModifiedDescendingAndSizesByTheirBytes)
{
    testing_support::TempProject project;
    project.write("logs/old.log", QByteArray(999, 'o'));
    project.write("logs/mid.log", QByteArray(1000, 'm'));
    project.write("logs/new.log", QByteArray(25, 'n'));
    // All three times lie in the past and an hour apart, so they differ even in the minute-wide
    // text of the Modified column.
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 86400;
    set_mtime(project.file("logs/old.log"), base);
    set_mtime(project.file("logs/mid.log"), base + 3600);
    set_mtime(project.file("logs/new.log"), base + 7200);
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    QTreeWidget* tree = page.file_tree();
    EXPECT_EQ(tree->sortColumn(), 2);
    EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QTreeWidgetItem* group = project_group(tree);
    EXPECT_EQ(child_names(group), QStringList({"new.log", "mid.log", "old.log"}));

    tree->sortByColumn(1, Qt::AscendingOrder);
    // The sizes are 25, 999 and 1000 bytes. Compared as text, "1,000 bytes" would come before "25
    // bytes" and "999 bytes" and put mid.log first; by their bytes it comes last.
    EXPECT_EQ(child_names(group), QStringList({"new.log", "old.log", "mid.log"}));
}

TEST(LogsPage, TheSameFolderAppearsInBothGroupsWhenProjectIsTheApplicationFolder)
{
    testing_support::TempProject both;
    both.write("logs/project_log.log", "x\n");
    AppDirOverride dir(both.path());
    ui::LogsPage page(both.path());
    QTreeWidget* tree = page.file_tree();
    // Both groups hold the same name, so the check holds whichever group is at index 0.
    EXPECT_EQ(child_names(tree->topLevelItem(0)), QStringList({"project_log.log"}));
    EXPECT_EQ(child_names(tree->topLevelItem(1)), QStringList({"project_log.log"}));
}

TEST(LogsPage, ALinkLoopIsListedOnceAndDanglingLinksAreSkipped)
{
    testing_support::TempProject project;
    project.write("logs/reports/a.md", "a");
    // logs/reports/back leads to logs, the folder whose listing is under way; following it without
    // a check would go round through reports and back again.
    ASSERT_EQ(symlink(QFile::encodeName(project.file("logs")).constData(),
                      QFile::encodeName(project.file("logs/reports/back")).constData()),
              0);
    ASSERT_EQ(symlink("/nonexistent/target", QFile::encodeName(project.file("logs/dangling")).constData()), 0);
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    QTreeWidgetItem* group = project_group(page.file_tree());
    EXPECT_EQ(child_names(group), QStringList({"reports"}));
    QTreeWidgetItem* reports = child_named(group, "reports");
    QStringList inner = child_names(reports);
    inner.sort();
    EXPECT_EQ(inner, QStringList({"a.md", "back"}));
    // The link gets a row of its own, but the listing does not descend through it.
    EXPECT_EQ(child_named(reports, "back")->childCount(), 0);
}

TEST(LogsPage, AnUnlistableFolderShowsThePermissionRow)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    testing_support::TempProject project;
    project.write("logs/a.log", "a");
    project.write("logs/locked/b.log", "b");
    ASSERT_EQ(chmod(QFile::encodeName(project.file("logs/locked")).constData(), 0), 0);
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    // The mode matters only while the constructor lists the folder. It is put back before the next
    // ASSERT, which could leave the test with the folder still closed.
    chmod(QFile::encodeName(project.file("logs/locked")).constData(), 0755);
    QTreeWidgetItem* group = project_group(page.file_tree());
    QTreeWidgetItem* locked = child_named(group, "locked");
    ASSERT_TRUE(locked);
    ASSERT_EQ(locked->childCount(), 1);
    EXPECT_EQ(locked->child(0)->text(0), QString::fromUtf8("\U0001F512 Permission Denied"));
    // A refused subfolder does not end the listing of the folder around it.
    EXPECT_TRUE(child_named(group, "a.log"));
}

TEST(LogsPage, DoubleClickOpensTheViewerFromAnyColumnWithTheFileAsItIsNow)
{
    testing_support::TempProject project;
    project.write("logs/mixed.log", "one\r\ntwo\rthree \xff end\n");
    project.write("logs/empty.log", "");
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    QTreeWidgetItem* group = project_group(page.file_tree());
    QTreeWidgetItem* mixed = child_named(group, "mixed.log");
    ASSERT_TRUE(mixed);

    // Written after the listing, so the viewer's content shows whether the file is read at the
    // double-click. The file grows from 21 to 30 bytes, as "appended\n" adds 9.
    project.write("logs/mixed.log", "one\r\ntwo\rthree \xff end\nappended\n");
    testing_support::DialogRecorder rec;
    Viewer viewer;
    capture_viewer(rec, &viewer);
    page.on_file_double_clicked(mixed, 1);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(viewer.title, QString("Log File: mixed.log"));
    EXPECT_EQ(viewer.size, QSize(800, 600));
    EXPECT_EQ(viewer.info, QString("File: " + project.file("logs/mixed.log") + "\nSize: 30 bytes"));
    // Both "\r\n" and a lone "\r" come out as one line break, and the byte 0xff, which is not
    // valid UTF-8, as the replacement character U+FFFD. The size above still counts the raw bytes.
    EXPECT_EQ(viewer.text, QString::fromUtf8("one\ntwo\nthree \xef\xbf\xbd end\nappended\n"));
    EXPECT_EQ(mixed->text(1), QString("21 bytes")); // the tree keeps the size it listed

    Viewer empty;
    capture_viewer(rec, &empty);
    page.on_file_double_clicked(child_named(group, "empty.log"), 2);
    EXPECT_EQ(empty.info, QString("File: " + project.file("logs/empty.log") + "\nSize: 0 bytes"));
    EXPECT_TRUE(empty.text.isEmpty());
}

TEST(LogsPage, AFileGoneSinceListingShowsTheErrorBoxInsteadOfTheViewer)
{
    testing_support::TempProject project;
    project.write("logs/gone.log", "x");
    project.write("logs/now_a_folder.log", "x");
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    QTreeWidgetItem* group = project_group(page.file_tree());
    QFile::remove(project.file("logs/gone.log"));
    // The file has to go first, since its name is taken over by the folder; the path then exists
    // but cannot be read as a file.
    QFile::remove(project.file("logs/now_a_folder.log"));
    project.mkdir("logs/now_a_folder.log");

    testing_support::DialogRecorder rec;
    for (const char* name : {"gone.log", "now_a_folder.log"}) {
        SCOPED_TRACE(name);
        // Starts the count afresh, so that one box is expected per name.
        rec.clear();
        page.on_file_double_clicked(child_named(group, name), 0);
        ASSERT_EQ(rec.count(), 1u);
        EXPECT_EQ(rec.last().kind, testing_support::DialogRequest::Kind::Message);
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_EQ(rec.last().title, QString("Error"));
        EXPECT_TRUE(rec.last().text.startsWith("Could not read log file: "));
        // Longer than the prefix alone: some reason has to follow it.
        EXPECT_GT(rec.last().text.size(), QString("Could not read log file: ").size());
    }
    // A failed open leaves the row in the tree, even though its file is gone.
    EXPECT_TRUE(child_named(group, "gone.log"));
}

TEST(LogsPage, DoubleClickTogglesRowsWithChildrenOnceAndIgnoresEmptyOnes)
{
    testing_support::TempProject project; // empty project group
    testing_support::TempProject app;
    app.write("logs/boot_up.log", "x");
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    QTreeWidget* tree = page.file_tree();
    QTreeWidgetItem* empty_group = project_group(tree);
    QTreeWidgetItem* full_group = system_group(tree);

    testing_support::DialogRecorder rec;
    page.on_file_double_clicked(empty_group, 0);
    EXPECT_EQ(rec.count(), 0u);
    // The toggles below count from an expanded group; from a collapsed one each expectation would
    // be reversed.
    ASSERT_TRUE(full_group->isExpanded());
    page.on_file_double_clicked(full_group, 0);
    EXPECT_FALSE(full_group->isExpanded());
    page.on_file_double_clicked(full_group, 0);
    EXPECT_TRUE(full_group->isExpanded());

    // Through the tree's own signal, a double-click still toggles exactly once.
    emit tree->itemDoubleClicked(full_group, 0);
    // The two direct calls left the group expanded, so one toggle collapses it. Were two handlers
    // connected to the signal, the second would expand it again.
    EXPECT_FALSE(full_group->isExpanded());
    EXPECT_EQ(rec.count(), 0u);
}

TEST(LogsPage, RefillingShowsFilesAddedSinceTheListing)
{
    testing_support::TempProject project;
    project.mkdir("logs");
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    // The children of both groups are added up, so the test needs no order of the groups.
    EXPECT_EQ(page.file_tree()->topLevelItem(0)->childCount() + page.file_tree()->topLevelItem(1)->childCount(), 0);
    project.write("logs/new.log", "n");
    page.populate_log_file_tree();
    // Still two groups: a refill replaces the earlier rows and does not append a second pair.
    EXPECT_EQ(page.file_tree()->topLevelItemCount(), 2);
    EXPECT_EQ(page.file_tree()->topLevelItem(0)->childCount() + page.file_tree()->topLevelItem(1)->childCount(), 1);
}

TEST(LogsPage, ASeveralMebibyteLogOpensWholeInTheViewer)
{
    testing_support::TempProject project;
    QByteArray big;
    const QByteArray line = "2026-05-04T07:08:09.123Z [INFO] ZEPRA.ProjectLogger.Metadata: probe finished for take\n";
    // Stops at the first whole line that reaches 6 MiB (6291456 bytes). At 86 bytes a line that is
    // 73157 lines, 6291502 bytes.
    while (big.size() < 6 * 1024 * 1024)
        big += line;
    project.write("logs/project_log.log", big);
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    ui::LogsPage page(project.path());
    testing_support::DialogRecorder rec;
    Viewer viewer;
    capture_viewer(rec, &viewer);
    QElapsedTimer timer;
    timer.start();
    // The recorder answers the dialog within this call, so the viewer is filled and the time taken
    // is complete when it returns.
    page.open_log_in_viewer(project.file("logs/project_log.log"));
    // The content is ASCII with plain "\n" breaks, so characters and bytes agree in number and a
    // shortened text would show as a smaller size.
    EXPECT_EQ(viewer.text.size(), big.size());
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(LogsPage, RefusedFoldersShowThePermissionRowWhereTheirListingStopped)
{
    testing_support::TempProject project;
    project.write("logs/a.log", "a");
    project.write("logs/closed/b.log", "b");       // mode 0: cannot be listed
    project.write("logs/unsearchable/c.log", "c"); // readable, but its entries cannot be examined
    testing_support::TempProject app;
    app.write("logs/boot_up.log", "x");
    AppDirOverride dir(app.path());
    // The encoded paths are kept because they serve twice, to take the permissions away and to
    // give them back.
    const QByteArray closed = QFile::encodeName(project.file("logs/closed"));
    const QByteArray unsearchable = QFile::encodeName(project.file("logs/unsearchable"));
    const QByteArray app_logs = QFile::encodeName(app.file("logs"));
    ASSERT_EQ(chmod(closed.constData(), 0), 0);
    // Read without search permission: the names in the folder can be read, but examining c.log
    // fails, so the refusal comes later than in the closed folder.
    ASSERT_EQ(chmod(unsearchable.constData(), 0444), 0);
    ASSERT_EQ(chmod(app_logs.constData(), 0), 0); // the whole System Logs folder refused
    std::unique_ptr<ui::LogsPage> page;
    // Outlives the block below, whose guard is gone by the time the result is needed.
    bool active = false;
    {
        // The block keeps the reduced rights to the construction of the page, where the listing
        // happens; they return before the modes are restored.
        PermissionChecksForThisThread checks;
        active = checks.active();
        if (active)
            page.reset(ui::create_logs_page(project.path()));
    }
    // Restored before the skip, so that both ways out of the test leave the folders accessible.
    chmod(closed.constData(), 0755);
    chmod(unsearchable.constData(), 0755);
    chmod(app_logs.constData(), 0755);
    if (!active)
        GTEST_SKIP() << "cannot drop the permission override of this process";

    const QString denied = QString::fromUtf8("\U0001F512 Permission Denied");
    QTreeWidgetItem* group = project_group(page->file_tree());
    ASSERT_TRUE(group);
    EXPECT_TRUE(child_named(group, "a.log")); // the enclosing listing goes on
    for (const char* name : {"closed", "unsearchable"}) {
        SCOPED_TRACE(name);
        QTreeWidgetItem* folder = child_named(group, name);
        ASSERT_TRUE(folder);
        ASSERT_EQ(folder->childCount(), 1);
        QTreeWidgetItem* row = folder->child(0);
        EXPECT_EQ(row->text(0), denied);
        // The row is no file: it has no size, no time and no path to open.
        EXPECT_TRUE(row->text(1).isEmpty() && row->text(2).isEmpty());
        EXPECT_FALSE(row->data(0, ui::LogsPage::FULL_PATH_ROLE).isValid());
    }
    QTreeWidgetItem* system = system_group(page->file_tree());
    ASSERT_TRUE(system);
    // The refused folder is the group's own, so the row stands directly under the group and
    // boot_up.log is not listed.
    ASSERT_EQ(system->childCount(), 1);
    EXPECT_EQ(system->child(0)->text(0), denied);

    // Double-clicking the permission row changes nothing.
    testing_support::DialogRecorder rec;
    page->on_file_double_clicked(child_named(group, "closed")->child(0), 0);
    EXPECT_EQ(rec.count(), 0u);
}

// A dialog seam whose run deletes the page, as a window closing during the viewer's run would,
// and then leaves the dialog alone.
class DeletePageWhileRunning final : public core::dialogs::Handler
{
public:
    // Installs itself while m_previous is initialized and keeps the handler it displaced, which
    // the destructor puts back.
    explicit DeletePageWhileRunning(QPointer<ui::LogsPage>* page)
        : m_page(page), m_previous(core::dialogs::set_handler(this))
    {
    }
    ~DeletePageWhileRunning() override { core::dialogs::set_handler(m_previous); }
    DeletePageWhileRunning(const DeletePageWhileRunning&) = delete;
    DeletePageWhileRunning& operator=(const DeletePageWhileRunning&) = delete;

    // Becomes null when the dialog is destroyed, so the test can ask about its fate without
    // touching it.
    QPointer<QDialog> viewer;
    int runs = 0;
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Opening the viewer should need no message box, so one fails the test; the returned
        // button merely lets the caller go on.
        ADD_FAILURE() << "unexpected message box";
        return QMessageBox::Ok;
    }
    void message_box(QMessageBox&) override { ADD_FAILURE() << "unexpected message box"; }
    // The choosers answer with nothing, as if cancelled, and record no failure.
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QString text_input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int run(QDialog& dialog) override
    {
        ++runs;
        viewer = &dialog;
        // Clears the test's QPointer as well, so another run would delete a null pointer, which
        // does nothing. The dialog may go with the page, so the reference must not be used from
        // here on.
        delete m_page->data();
        return QDialog::Rejected;
    }

private:
    // Points to the test's own QPointer, which therefore has to outlive this handler.
    QPointer<ui::LogsPage>* m_page;
    core::dialogs::Handler* m_previous;
};

TEST(LogsPage, APageDeletedWhileItsViewerRunsTakesTheViewerAlong)
{
    testing_support::TempProject project;
    project.write("logs/project_log.log", "line\n");
    testing_support::TempProject app;
    AppDirOverride dir(app.path());
    // A QPointer and not a unique_ptr, because the handler deletes the page and an owner here
    // would delete it a second time.
    QPointer<ui::LogsPage> page = ui::create_logs_page(project.path());
    QTreeWidgetItem* row = child_named(project_group(page->file_tree()), "project_log.log");
    ASSERT_TRUE(row);
    DeletePageWhileRunning seam(&page);
    // The slot is still on the stack when its page is deleted, so once the dialog's run returns it
    // must not touch the page or the dialog.
    page->on_file_double_clicked(row, 0);
    // Without this count, a viewer that never opened would leave seam.viewer null and satisfy the
    // last check.
    EXPECT_EQ(seam.runs, 1);
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(seam.viewer.isNull());
}
