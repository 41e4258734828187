/*
 * Checks how pages are created, chosen and swapped, using factories that return plain labels and
 * log their calls. PageManager turns a page key into a widget through those factories, and
 * NavigationManager adds the buttons and the containers that show one page at a time. Most tests
 * compare the recorded call strings, so they see which factory ran and with which section. Pages,
 * and buttons made directly by PageManager, come back without an owner, so the tests delete them.
 */
#include "app/window/page_manager.h"

#include "core/base/database.h"
#include "tests/support/TempProject.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// Factories that record what they were given and label their pages.
struct Recorder
{
    QStringList calls;
    // The factories capture this Recorder's address, so it must stay where it is and outlive every
    // manager and registry copy that may call them. It is declared after calls, so the list
    // already exists when the registry is built.
    app::Components registry = make_registry();

    // The registry the managers read; it outlives them.
    app::Components& factories() { return registry; }

    app::Components make_registry()
    {
        app::Components f;
        f.create_shots_management_page = [this](const QString&, const QString& s, const std::function<void()>& cb,
                                                QWidget*) {
            // Logs whether a refresh callback arrived as well as the section: "shots(Act 1,cb)"
            // with one, "shots(,none)" with neither.
            calls << QStringLiteral("shots(%1,%2)").arg(s, cb ? "cb" : "none");
            return new QLabel(QStringLiteral("shots"));
        };
        f.create_image_storyboard_page = [this](const QString&, const QString& s, QWidget*) {
            calls << QStringLiteral("images(%1)").arg(s);
            auto* page = new QLabel(QStringLiteral("images"));
            // The page starts at 50, so a later value of 100 can only have been set by the manager
            // after the factory returned.
            page->setProperty("page_size", 50);
            return page;
        };
        f.create_video_storyboard_page = [this](const QString&, const QString& s, QWidget*) {
            calls << QStringLiteral("videos(%1)").arg(s);
            return new QLabel(QStringLiteral("videos"));
        };
        // Returns a factory that logs and shows the given name. The name is kept as a pointer,
        // which is fine for the string literals passed here.
        const auto plain = [this](const char* name) {
            return [this, name](const QString&) {
                calls << QString::fromLatin1(name);
                return new QLabel(QString::fromLatin1(name));
            };
        };
        f.create_unused_takes_page = plain("unused");
        f.create_assets_page = plain("assets");
        f.create_project_settings_page = [this](const QString&, QWidget*) {
            calls << QStringLiteral("settings");
            return new QLabel(QStringLiteral("settings"));
        };
        return f;
    }
};

void make_shots(const testing_support::TempProject& project, int count)
{
    project.mkdir(QStringLiteral("data"));
    auto db = core::open_database(core::project_db_path(project.path()), core::DbOpen::CreateIfMissing);
    ASSERT_TRUE(db);
    db->exec("CREATE TABLE shots (shot_id INTEGER PRIMARY KEY, shot_name TEXT)");
    // One transaction around the inserts avoids a separate commit per row, which matters for the
    // case with 1000 shots. Without the commit below, the rows would be rolled back when tx goes
    // out of scope.
    SQLite::Transaction tx(*db);
    for (int i = 0; i < count; ++i) {
        db->exec("INSERT INTO shots (shot_name) VALUES ('s')");
    }
    tx.commit();
}

// Keeps the order of the list, so comparisons with its result also check the order of the buttons.
QStringList texts(const app::PageList<QPushButton*>& buttons, bool checked_only = false)
{
    QStringList out;
    for (const auto& [key, button] : buttons) {
        if (!checked_only || button->isChecked()) {
            out << button->text();
        }
    }
    return out;
}

} // namespace

TEST(PageManager, BuildsSixCheckableButtonsWithTheCurrentPageChecked)
{
    Recorder rec;
    app::PageManager manager(QStringLiteral("/p"), rec.factories());
    auto buttons = manager.create_navigation_bar();
    EXPECT_EQ(texts(buttons), (QStringList{"Shot Management", "Image Storyboard", "Video Storyboard",
                                           "Remove Empty Takes", "Assets", "Project Settings"}));
    EXPECT_EQ(texts(buttons, true), QStringList{"Shot Management"});
    for (auto& [key, button] : buttons) {
        EXPECT_TRUE(button->isCheckable());
        delete button;
    }
    // The checked button follows from current_page at the moment the bar is created, so the test
    // sets the key and builds a new bar.
    manager.current_page = QStringLiteral("assets");
    buttons = manager.create_navigation_bar();
    EXPECT_EQ(texts(buttons, true), QStringList{"Assets"});
    qDeleteAll(std::vector<QPushButton*>{buttons[0].second, buttons[1].second, buttons[2].second, buttons[3].second,
                                         buttons[4].second, buttons[5].second});
    // A key that matches no page leaves all buttons unchecked rather than falling back to the
    // first.
    manager.current_page = QStringLiteral("nothing");
    buttons = manager.create_navigation_bar();
    EXPECT_TRUE(texts(buttons, true).isEmpty());
    for (auto& [key, button] : buttons) {
        delete button;
    }
}

TEST(PageManager, ChoosesLargerImagePagesAboveTwoHundredShots)
{
    struct Case
    {
        const char* name;
        int shots; // -1: no database
        std::optional<bool> use_pagination;
        int page_size;
    };
    // The limit is exclusive: 200 shots keep pages of 50 and 201 give 100. A value passed in wins
    // over the count, so 1000 shots with false stay at 50 and 3 shots with true get 100. Without a
    // database the smaller size applies.
    const std::vector<Case> cases{
        {"200", 200, std::nullopt, 50},   {"201", 201, std::nullopt, 100}, {"no database", -1, std::nullopt, 50},
        {"false given", 1000, false, 50}, {"true given", 3, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempProject project;
        if (c.shots >= 0) {
            make_shots(project, c.shots);
        }
        Recorder rec;
        app::PageManager manager(project.path(), rec.factories());
        std::unique_ptr<QWidget> page(manager.create_storyboard_page(QStringLiteral("Intro"), c.use_pagination));
        EXPECT_EQ(page->property("page_size").toInt(), c.page_size);
        EXPECT_EQ(rec.calls, QStringList{"images(Intro)"});
    }
}

TEST(PageManager, DispatchesByExactKeyAndReportsUnknownKeys)
{
    Recorder rec;
    app::PageManager manager(QStringLiteral("/p"), rec.factories());
    // "Shots" differs from the real key "shots" only in its capital letter, which shows that the
    // match is case-sensitive.
    for (const char* key : {"logs", "Shots"}) {
        std::unique_ptr<QWidget> page(manager.get_page_content(QString::fromLatin1(key)));
        auto* label = qobject_cast<QLabel*>(page.get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Page '%1' not found.").arg(QString::fromLatin1(key)));
    }
    app::PageOptions options;
    options.section_filter = QStringLiteral("Act 1");
    std::unique_ptr<QWidget> assets(manager.get_page_content(QStringLiteral("assets"), options));
    std::unique_ptr<QWidget> video(manager.get_page_content(QStringLiteral("video_storyboard"), options));
    // Set after the assets and video pages were requested, so the shots page is the first to
    // receive a callback.
    options.section_refresh_callback = [] {};
    std::unique_ptr<QWidget> shots(manager.get_page_content(QStringLiteral("shots"), options));
    EXPECT_EQ(rec.calls, (QStringList{"assets", "videos(Act 1)", "shots(Act 1,cb)"}));
    // By now the options carry both a section and a refresh callback. This key throws for them,
    // where an unknown key would have returned the "not found" label.
    EXPECT_THROW(manager.get_page_content(QStringLiteral("storyboard"), options), std::invalid_argument);
}

TEST(PageManager, AFailingShotsPageGivesTheErrorLabel)
{
    Recorder rec;
    // Changes a copy, leaving the recorder's registry intact. The copied factories still log to
    // rec.
    app::Components f = rec.factories();
    f.create_shots_management_page = [](const QString&, const QString&, const std::function<void()>&,
                                        QWidget*) -> QWidget* { throw std::runtime_error("no <table>"); };
    app::PageManager manager(QStringLiteral("/p"), f);
    std::unique_ptr<QWidget> page(manager.create_shots_page());
    auto* label = qobject_cast<QLabel*>(page.get());
    ASSERT_NE(label, nullptr);
    // The exception text is escaped before it goes into the markup, so "<table>" is displayed and
    // not parsed as a tag.
    EXPECT_EQ(label->text(),
              QStringLiteral("<p style='color: palette(highlight);'>Error loading shots page: no &lt;table&gt;</p>"));
}

TEST(PageManager, HandsNavigationToTheLastCallbackSet)
{
    Recorder rec;
    app::PageManager manager(QStringLiteral("/p"), rec.factories());
    QStringList got;
    // Navigation without a callback must be harmless, both before one is set and after it is
    // cleared with nullptr further down.
    manager.navigate_to_video_storyboard(QStringLiteral("Intro"), 12);
    EXPECT_TRUE(got.isEmpty());
    manager.set_navigate_to_video_storyboard_callback([&](const QString&, const QVariant&) { got << "first"; });
    manager.set_navigate_to_video_storyboard_callback(
        [&](const QString& name, const QVariant& id) { got << name + QStringLiteral(":") + id.toString(); });
    manager.navigate_to_video_storyboard(QStringLiteral("Intro"), 12);
    // One entry shows that the second callback replaced the first instead of joining it.
    EXPECT_EQ(got, QStringList{"Intro:12"});
    manager.set_navigate_to_video_storyboard_callback(nullptr);
    manager.navigate_to_video_storyboard(QStringLiteral("Intro"), 12);
    EXPECT_EQ(got.size(), 1);
}

TEST(NavigationManager, SwitchesPagesWithOneCheckedButtonAndAFreshPageEachTime)
{
    Recorder rec;
    app::NavigationManager nav(QStringLiteral("/p"), std::nullopt, rec.factories());
    // The caller owns the returned layout. Before setup_navigation there are no buttons, so it is
    // empty rather than null.
    std::unique_ptr<QVBoxLayout> empty_column(nav.get_navigation_column());
    EXPECT_EQ(empty_column->count(), 0);
    nav.setup_navigation();
    EXPECT_EQ(nav.current_page, QStringLiteral("shots"));
    EXPECT_EQ(texts(nav.nav_buttons, true), QStringList{"Shot Management"});
    EXPECT_EQ(rec.calls, QStringList{"shots(,none)"});

    // Index 4 is the Assets button, by the order checked in the first PageManager test.
    nav.nav_buttons[4].second->click();
    EXPECT_EQ(nav.current_page, QStringLiteral("assets"));
    EXPECT_EQ(texts(nav.nav_buttons, true), QStringList{"Assets"});
    ASSERT_EQ(nav.main_layout()->count(), 1);
    QWidget* first = nav.main_layout()->itemAt(0)->widget();
    // Clicking the button of the current page again builds a new page. A checkable button would
    // normally switch itself off on this click, so the manager has to keep it checked.
    nav.nav_buttons[4].second->click();
    ASSERT_EQ(nav.main_layout()->count(), 1);
    EXPECT_NE(nav.main_layout()->itemAt(0)->widget(), first);
    EXPECT_TRUE(nav.nav_buttons[4].second->isChecked());
    EXPECT_EQ(nav.sidebar_layout()->count(), 0);

    rec.calls.clear();
    // Unknown keys are turned away before any factory runs, so the current page and its key stay
    // as they were.
    nav.switch_page(QStringLiteral("logs"));
    nav.switch_page(QStringLiteral("Shots"));
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_EQ(nav.current_page, QStringLiteral("assets"));

    std::unique_ptr<QVBoxLayout> column(nav.get_navigation_column());
    EXPECT_EQ(column->count(), 6);
}

TEST(NavigationManager, AFailingPageLeavesTheContainersAsTheyWere)
{
    Recorder rec;
    app::Components f = rec.factories();
    f.create_assets_page = [](const QString&) -> QWidget* { throw std::runtime_error("broken"); };
    app::NavigationManager nav(QStringLiteral("/p"), QStringLiteral("Intro"), f);
    nav.setup_navigation();
    EXPECT_EQ(rec.calls, QStringList{"shots(Intro,none)"});
    QWidget* shown = nav.main_layout()->itemAt(0)->widget();
    // The new page throws while being built. The key and the checked button still move to assets,
    // but the old widget remains in the container because no replacement exists.
    nav.nav_buttons[4].second->click();
    EXPECT_EQ(nav.current_page, QStringLiteral("assets"));
    EXPECT_TRUE(nav.nav_buttons[4].second->isChecked());
    EXPECT_EQ(nav.main_layout()->itemAt(0)->widget(), shown);
}

TEST(NavigationManager, PlacedButtonsAndDeletedContainersNeverReachAGoneManager)
{
    Recorder rec;
    // Buttons placed in a panel outlive the manager; a click afterwards reaches nothing.
    QWidget panel;
    {
        app::NavigationManager nav(QStringLiteral("/p"), std::nullopt, rec.factories());
        nav.setup_navigation();
        auto* layout = new QVBoxLayout(&panel);
        // Adding the column to the panel's layout makes the panel the parent of the buttons, so
        // they survive the manager destroyed at the end of this scope.
        layout->addLayout(nav.get_navigation_column());
    }
    const QList<QPushButton*> placed = panel.findChildren<QPushButton*>();
    ASSERT_EQ(placed.size(), 6);
    rec.calls.clear();
    placed[4]->click();
    EXPECT_TRUE(rec.calls.isEmpty());

    // A holder that deleted the main container and a button: switching builds and shows nothing.
    app::NavigationManager nav(QStringLiteral("/p"), std::nullopt, rec.factories());
    nav.setup_navigation();
    // The manager must notice that a button was deleted from outside: the column built next holds
    // the remaining five and no dangling pointer.
    delete nav.nav_buttons[1].second;
    std::unique_ptr<QVBoxLayout> column(nav.get_navigation_column());
    EXPECT_EQ(column->count(), 5);
    // With its main container gone the manager has nowhere to show a page, so switch_page must
    // return before calling a factory and leave current_page at "shots".
    delete nav.get_main_container();
    rec.calls.clear();
    nav.switch_page(QStringLiteral("assets"));
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_EQ(nav.current_page, QStringLiteral("shots"));
}
