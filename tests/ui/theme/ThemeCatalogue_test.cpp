/*
 * Checks the theme catalogue that a QtMaterialThemeManager carries: its size, order, naming rules
 * and display names, and that two managers hold equal but separate maps. It also covers a manager
 * built on an object that isn't a QApplication, which warns on the console and refuses to apply a
 * theme. The last test drives the generator availability queries through their override and counts
 * the console lines they print.
 */
#include "tests/ui/theme/theme_test_support.h"
#include "ui/theme/QtMaterialThemeManager.h"

namespace
{

using theme_testing::ThemeTest;

class ThemeCatalogue : public ThemeTest
{
};

TEST_F(ThemeCatalogue, HoldsTwentySixThemesInAscendingFileNameOrder)
{
    ui::QtMaterialThemeManager manager(qApp);
    const ui::ThemeMap& themes = manager.get_available_themes();
    ASSERT_EQ(themes.size(), 26);
    EXPECT_EQ(themes.entries().first().file_name, "dark_amber.xml");
    EXPECT_EQ(themes.entries().last().file_name, "light_yellow.xml");

    QStringList keys = themes.keys();
    QStringList sorted = keys;
    // Compares Latin-1 bytes instead of using a locale, so the expected order does not depend on
    // the machine's language settings.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toLatin1() < b.toLatin1(); });
    EXPECT_EQ(keys, sorted);

    // A name without the dark_ prefix counts as light, so the totals 9 and 17 have to add up to
    // the 26 entries asserted above.
    int dark = 0;
    int light = 0;
    for (const ui::ThemeEntry& entry : themes) {
        SCOPED_TRACE(entry.file_name.toStdString());
        (entry.file_name.startsWith("dark_") ? dark : light) += 1;
        if (entry.file_name.contains("_500")) {
            EXPECT_TRUE(entry.file_name.startsWith("light_"));
        }
        // Comparing the two booleans checks both directions: dark_teal.xml has the marker and no
        // other entry does.
        EXPECT_EQ(entry.display_name.contains("(Default)"), entry.file_name == "dark_teal.xml");
        // Every catalogue theme is a built-in theme of the generator.
        EXPECT_TRUE(ui::material::list_themes().contains(entry.file_name));
    }
    EXPECT_EQ(dark, 9);
    EXPECT_EQ(light, 17);
    EXPECT_FALSE(themes.contains("dark_orange.xml"));
    EXPECT_TRUE(themes.contains("light_orange.xml"));
}

TEST_F(ThemeCatalogue, DisplayNameLooksUpExactFileNamesOnly)
{
    ui::QtMaterialThemeManager manager(qApp);
    // A name that isn't an exact key comes back unchanged: DARK_TEAL.xml misses by case, dark_teal
    // by its extension, and a display name is not mapped back to a file.
    const struct
    {
        const char* name;
        const char* want;
    } cases[] = {
        {"dark_teal.xml", "Dark Teal (Default)"},
        {"light_lightgreen_500.xml", "Light Light Green 500"},
        {"light_blue.xml", "Light Blue"},
        {"Dark Teal", "Dark Teal"},
        {"DARK_TEAL.xml", "DARK_TEAL.xml"},
        {"dark_teal", "dark_teal"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.get_theme_display_name(QString::fromUtf8(c.name)), QString::fromUtf8(c.want));
    }
}

TEST_F(ThemeCatalogue, EachManagerHoldsItsOwnCopyAndHandsOutTheSameMap)
{
    ui::QtMaterialThemeManager first(qApp);
    ui::QtMaterialThemeManager second(qApp);
    EXPECT_EQ(&first.get_available_themes(), &first.get_available_themes());
    EXPECT_NE(&first.get_available_themes(), &second.get_available_themes());
    EXPECT_EQ(first.get_available_themes(), second.get_available_themes());
}

TEST_F(ThemeCatalogue, ManagerWithoutApplicationHoldsNoCatalogueAndSaysSo)
{
    // Capture starts before the manager exists, since the first expected warning is printed during
    // its construction.
    core::ConsoleCapture cap;
    QObject not_an_app;
    ui::QtMaterialThemeManager manager(&not_an_app);
    EXPECT_TRUE(cap.contains("Warning: app is not a QApplication instance"));
    QString error;
    EXPECT_TRUE(manager.get_available_themes(&error).empty());
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the next check proves the second call sets an error of its own.
    error.clear();
    EXPECT_TRUE(manager.get_theme_display_name("dark_teal.xml", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(manager.apply_theme("light_blue.xml"));
    EXPECT_TRUE(cap.contains("Warning: Cannot apply theme - invalid QApplication instance"));
    EXPECT_FALSE(config_exists());
}

TEST_F(ThemeCatalogue, AvailabilityIsReportedOnceWithItsOutcome)
{
    {
        core::ConsoleCapture cap;
        ui::override_stylesheet_generator_for_tests(std::nullopt);
        EXPECT_TRUE(ui::stylesheet_generator_available());
        EXPECT_TRUE(ui::stylesheet_generator_available());
        ASSERT_EQ(cap.lines().size(), 1);
        EXPECT_TRUE(cap.lines().first().startsWith("✓"));
    }
    {
        core::ConsoleCapture cap;
        ui::override_stylesheet_generator_for_tests(false, "missing library");
        EXPECT_FALSE(ui::stylesheet_generator_available());
        EXPECT_FALSE(ui::dialog_stylesheet_generator_available());
        EXPECT_FALSE(ui::stylesheet_generator_available());
        // Three queries give two lines: the stylesheet query and the dialog query report once
        // apiece, and the repeated stylesheet query stays silent.
        ASSERT_EQ(cap.lines().size(), 2);
        EXPECT_TRUE(cap.lines()[0].startsWith("Warning: "));
        EXPECT_TRUE(cap.lines()[0].endsWith(": missing library"));
        EXPECT_TRUE(cap.lines()[1].contains("theme settings dialog"));
        EXPECT_TRUE(cap.lines()[1].endsWith(": missing library"));
    }
}

} // namespace
