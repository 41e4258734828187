#pragma once

#include <QDialog>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

// Pages and services that offer the abilities the main window looks for, recording every call.
namespace window_test
{

// A Shots-like page: refresh_data with the skip flag, a section filter, a shot table and the two
// navigation signals.
class FakeShotsPage final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString section_filter READ section_filter WRITE set_section_filter)

public:
    explicit FakeShotsPage(const QString& section)
        : m_section_filter(section)
    {
        auto* layout = new QVBoxLayout(this);
        table = new QTableWidget(0, 3, this);
        table->setObjectName(QStringLiteral("shots_table"));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        layout->addWidget(table);
    }

    QString section_filter() const { return m_section_filter; }
    void set_section_filter(const QString& s) { m_section_filter = s; }

    Q_INVOKABLE void refresh_data(const QString& section = QString(), bool skip_section_refresh = false)
    {
        if (throw_on_refresh) {
            throw std::runtime_error("refresh failed");
        }
        calls << QStringLiteral("refresh_data(%1,%2)").arg(section, skip_section_refresh ? "true" : "false");
        if (!section.isEmpty()) {
            m_section_filter = section;
        }
    }

    // Adds a row: id cell (display text and UserRole value), order, name.
    void add_row(const QVariant& id, const QString& name)
    {
        const int row = table->rowCount();
        table->insertRow(row);
        auto* id_item = new QTableWidgetItem(id.isValid() ? id.toString() : QString());
        id_item->setData(Qt::UserRole, id);
        table->setItem(row, 0, id_item);
        table->setItem(row, 1, new QTableWidgetItem(QString::number(row + 1)));
        table->setItem(row, 2, new QTableWidgetItem(name));
    }

    QStringList calls;
    bool throw_on_refresh = false;
    QTableWidget* table = nullptr;

signals:
    void navigate_to_image_storyboard_signal(int shot_id, const QString& shot_name);
    void navigate_to_video_storyboard_signal(int shot_id, const QString& shot_name);

private:
    QString m_section_filter;
};

// A storyboard-like page: refresh_data with an optional section, section_filter, main_window,
// navigate_to_shot.
class FakeStoryboard final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString section_filter READ section_filter WRITE set_section_filter)
    Q_PROPERTY(QObject* main_window READ main_window WRITE set_main_window)

public:
    explicit FakeStoryboard(const QString& section)
        : m_section_filter(section)
    {
    }

    QString section_filter() const { return m_section_filter; }
    void set_section_filter(const QString& s) { m_section_filter = s; }
    QObject* main_window() const { return m_main_window; }
    void set_main_window(QObject* w) { m_main_window = w; }

    Q_INVOKABLE void refresh_data(const QString& section = QString())
    {
        calls << QStringLiteral("refresh_data(%1) filter=%2").arg(section, m_section_filter);
    }
    Q_INVOKABLE void navigate_to_shot(int shot_id, const QString& shot_name)
    {
        calls << QStringLiteral("navigate_to_shot(%1,%2)").arg(shot_id).arg(shot_name);
    }

    QStringList calls;

private:
    QString m_section_filter;
    QObject* m_main_window = nullptr;
};

// A File menu manager with its two signals and its menu.
class FakeFileMenuManager final : public QObject
{
    Q_OBJECT

public:
    explicit FakeFileMenuManager(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
    }
    Q_INVOKABLE QMenu* create_file_menu()
    {
        menu = new QMenu(QStringLiteral("File"), m_window);
        menu->addAction(QStringLiteral("&New Project..."));
        return menu;
    }
    QMenu* menu = nullptr;

signals:
    void project_changed(const QString& path);
    void save_completed(const QString& path);

private:
    QWidget* m_window;
};

// A hidden project browser that records the paths it is given.
class FakeProjectBrowser final : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;
    Q_INVOKABLE void add_to_recent_projects(const QString& path) { added << path; }
    QStringList added;
};

} // namespace window_test
