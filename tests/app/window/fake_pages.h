#pragma once

#include "project/file_menu/FileMenuManagerInterface.h"
#include "ui/pages/ProjectPage.h"

#include <QDialog>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <stdexcept>

// Pages and services that offer the abilities the main window looks for, recording every call.
namespace window_test
{

// A Shots-like page: refresh_data with the skip flag, a section filter, a shot table and the two
// navigation signals of the page contract.
class FakeShotsPage final : public ui::ProjectPage
{
    Q_OBJECT

public:
    explicit FakeShotsPage(const QString& section)
        : ui::ProjectPage(ui::PageAbility::RefreshData | ui::PageAbility::SectionFilter), m_section_filter(section)
    {
        auto* layout = new QVBoxLayout(this);
        table = new QTableWidget(0, 3, this);
        table->setObjectName(QStringLiteral("shots_table"));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        layout->addWidget(table);
    }

    std::optional<QString> section_filter() const override { return m_section_filter; }
    void set_section_filter(const QString& s) override { m_section_filter = s; }
    QTableWidget* shots_table() const override { return table; }

    void refresh_data(const std::optional<QString>& section, bool skip_section_refresh) override
    {
        if (throw_on_refresh) {
            throw std::runtime_error("refresh failed");
        }
        calls << QStringLiteral("refresh_data(%1,%2)")
                     .arg(section.value_or(QString()), skip_section_refresh ? "true" : "false");
        if (section && !section->isEmpty()) {
            m_section_filter = *section;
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

private:
    QString m_section_filter;
};

// A storyboard-like page: refresh_data with an optional section, section_filter (set before a
// refresh without a section), navigate_to_shot, and the contract's signal that shows a shot in the
// Shots table.
class FakeStoryboard final : public ui::ProjectPage
{
    Q_OBJECT

public:
    explicit FakeStoryboard(const QString& section)
        : ui::ProjectPage(ui::PageAbility::RefreshData | ui::PageAbility::SectionFilter |
                          ui::PageAbility::NavigateToShot | ui::PageAbility::SectionFilterThenRefresh),
          m_section_filter(section)
    {
    }

    std::optional<QString> section_filter() const override { return m_section_filter; }
    void set_section_filter(const QString& s) override { m_section_filter = s; }

    void refresh_data(const std::optional<QString>& section, bool) override
    {
        calls << QStringLiteral("refresh_data(%1) filter=%2").arg(section.value_or(QString()), m_section_filter);
    }
    void navigate_to_shot(int shot_id, const QString& shot_name) override
    {
        calls << QStringLiteral("navigate_to_shot(%1,%2)").arg(shot_id).arg(shot_name);
    }

    QStringList calls;

private:
    QString m_section_filter;
};

// A File menu manager with its two signals and its menu.
class FakeFileMenuManager final : public project::FileMenuManagerInterface
{
    Q_OBJECT

public:
    explicit FakeFileMenuManager(QWidget* window) : project::FileMenuManagerInterface(window), m_window(window) {}
    QMenu* create_file_menu() override
    {
        menu = new QMenu(QStringLiteral("File"), m_window);
        menu->addAction(QStringLiteral("&New Project..."));
        return menu;
    }
    QMenu* menu = nullptr;
    QStringList calls; // the File commands run, by slot name

public slots:
    void on_new_project() override { calls << QStringLiteral("on_new_project"); }
    void on_open_project() override { calls << QStringLiteral("on_open_project"); }
    void on_save_project() override { calls << QStringLiteral("on_save_project"); }
    void on_exit() override { calls << QStringLiteral("on_exit"); }

private:
    QWidget* m_window;
};

} // namespace window_test
