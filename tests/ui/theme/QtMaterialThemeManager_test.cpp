/*
 * Tests the manager that picks a theme, applies it to the application and keeps the choice in a
 * JSON file. Constructing a manager already reads that file and applies a theme, so a test
 * prepares the stored file beforehand and opens a console capture at the point from which lines
 * shall count. Failures are provoked by broken files in the custom folder, which win over built-in
 * themes of the same name here. Three paths need telling apart: a theme already current is
 * skipped, an unknown name applies the default, and a theme that fails to load falls back to the
 * default once.
 */
#include "tests/ui/theme/theme_test_support.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/resource_paths.h"

#include <QSignalSpy>

namespace
{

using theme_testing::ThemeTest;

class ThemeManager : public ThemeTest
{
protected:
    // The clock is fixed after the base setup and released before the base teardown. The
    // microseconds given here reappear in the last_modified member of the saved file.
    void SetUp() override
    {
        ThemeTest::SetUp();
        core::clock::set_fixed_now(core::clock::from_utc(2026, 12, 18, 20, 30, 5, 123456));
    }
    void TearDown() override
    {
        // Ends the fixed time, so it does not leak into tests that run later.
        core::clock::set_fixed_now(std::nullopt);
        ThemeTest::TearDown();
    }
    // Broken twice, by an invalid colour and by missing end tags, so parsing cannot succeed.
    static QByteArray broken() { return QByteArray("<theme><color name=\"primaryColor\">#zzz"); }
};

TEST_F(ThemeManager, FirstStartAppliesTheDefaultAndWritesNothing)
{
    core::ConsoleCapture cap;
    // The capture has to exist first, because the constructor itself writes the lines checked
    // below.
    ui::QtMaterialThemeManager manager(qApp);
    EXPECT_TRUE(cap.contains("theme_config.json not found, using default theme"));
    EXPECT_TRUE(cap.contains("Applied theme from custom_themes/: dark_teal.xml"));
    EXPECT_TRUE(cap.contains(QString("Theme file path: " + ui::get_theme_path("dark_teal.xml"))));
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("dark_teal.xml"));
    EXPECT_EQ(manager.generated_stylesheet(), qApp->styleSheet());
    // Applying the default is not a choice of the user's, so no file is created for it.
    EXPECT_FALSE(config_exists());
}

TEST_F(ThemeManager, StoredThemeIsAppliedOnceAndTheFollowingApplySkips)
{
    write_config(R"({"theme": "light_blue.xml"})");
    core::ConsoleCapture cap;
    ui::QtMaterialThemeManager manager(qApp);
    EXPECT_TRUE(cap.contains("Loaded theme from theme_config.json: light_blue.xml"));
    EXPECT_EQ(manager.get_current_theme(), "light_blue.xml");
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("light_blue.xml"));

    QSignalSpy spy(&manager, &ui::QtMaterialThemeManager::theme_changed);
    const int lines = int(cap.lines().size());
    EXPECT_TRUE(manager.apply_theme("light_blue.xml"));
    EXPECT_EQ(spy.count(), 0);
    // Applying the current theme still returns true, but neither emits the signal nor writes a
    // line.
    EXPECT_EQ(cap.lines().size(), lines);
}

TEST_F(ThemeManager, UnusableOrUnknownStoredThemesEndWithTheDefault)
{
    const struct
    {
        const char* label;
        QByteArray bytes;
        // The number 5 is treated as an unknown theme name, whereas a missing member or an array
        // counts as no theme at all. Text that cannot be parsed, the empty file included, is
        // reported as a loading error.
        const char* line;
    } cases[] = {
        {"unknown name", R"({"theme": "dark_orange.xml"})",
         "Theme 'dark_orange.xml' not found. Using default dark_teal.xml."},
        {"empty name", R"({"theme": ""})", "Theme '' not found. Using default dark_teal.xml."},
        {"not a string", R"({"theme": 5})", "not found. Using default dark_teal.xml."},
        {"no member", R"({"other": 1})", "No theme found in theme_config.json, using default"},
        {"empty file", "", "Error loading theme from theme_config.json: "},
        {"not json", "{theme", "Error loading theme from theme_config.json: "},
        {"not an object", "[1, 2]", "No theme found in theme_config.json, using default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write_config(c.bytes);
        core::ConsoleCapture cap;
        ui::QtMaterialThemeManager manager(qApp);
        EXPECT_TRUE(cap.contains(QString::fromUtf8(c.line))) << cap.lines().join('\n').toStdString();
        EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
        EXPECT_EQ(qApp->styleSheet(), builtin_sheet("dark_teal.xml"));
        // The fallback applies for this run and is not written over the stored value.
        EXPECT_EQ(read_config(), c.bytes); // the file keeps what it held
    }
}

TEST_F(ThemeManager, ApplyOfUnknownNameReappliesTheDefaultAndAnnouncesIt)
{
    ui::QtMaterialThemeManager manager(qApp);
    QSignalSpy spy(&manager, &ui::QtMaterialThemeManager::theme_changed);
    core::ConsoleCapture cap;
    EXPECT_TRUE(manager.apply_theme("Dark Teal"));
    EXPECT_TRUE(cap.contains("Theme 'Dark Teal' not found. Using default dark_teal.xml."));
    // The default was already current, yet it is applied and announced again: an unknown name does
    // not go through the skip used for the current theme.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "dark_teal.xml");
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
}

TEST_F(ThemeManager, ThemeChangedRunsAfterTheCurrentThemeIsSetAndBeforeTheSuccessLines)
{
    ui::QtMaterialThemeManager manager(qApp);
    core::ConsoleCapture cap;
    QString seen_current;
    // Starts at -1 so that a signal that never arrives fails the comparison with 0.
    qsizetype lines_at_signal = -1;
    // Declared after the variables the lambda writes to, so it is destroyed first and the
    // connection ends while they still exist.
    QObject context;
    QObject::connect(&manager, &ui::QtMaterialThemeManager::theme_changed, &context, [&](const QString&) {
        seen_current = manager.get_current_theme();
        lines_at_signal = cap.lines().size();
    });
    EXPECT_TRUE(manager.apply_theme("light_amber.xml"));
    EXPECT_EQ(seen_current, "light_amber.xml");
    // No line had been written when the signal went out; the two success lines follow it.
    EXPECT_EQ(lines_at_signal, 0);
    EXPECT_EQ(cap.lines().size(), 2);
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("light_amber.xml"));
}

TEST_F(ThemeManager, FailedThemeFallsBackOnceToTheDefault)
{
    ui::QtMaterialThemeManager manager(qApp); // dark_teal current
    // Hides the built-in theme of the same name behind a file that cannot be parsed.
    write_custom("light_blue.xml", broken());
    const int before = ui::material::generation_count();
    {
        core::ConsoleCapture cap;
        QSignalSpy spy(&manager, &ui::QtMaterialThemeManager::theme_changed);
        EXPECT_TRUE(manager.apply_theme("light_blue.xml"));
        EXPECT_TRUE(cap.contains("Error applying theme: "));
        EXPECT_TRUE(cap.contains("Trying fallback theme: dark_teal.xml"));
        // The fallback theme was already current, so there was nothing to announce.
        EXPECT_EQ(spy.count(), 0); // the fallback hit the skip rule
        EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    }
    {
        core::ConsoleCapture cap;
        QSignalSpy spy(&manager, &ui::QtMaterialThemeManager::theme_changed);
        // Emptied so that the check below proves the fallback really set the sheet again.
        qApp->setStyleSheet(QString());
        // The forced call does not skip, not even for its fallback, so the default is applied and
        // announced once, under its own name.
        EXPECT_TRUE(manager._force_apply_theme("light_blue.xml"));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), "dark_teal.xml");
        EXPECT_EQ(qApp->styleSheet(), builtin_sheet("dark_teal.xml"));
    }
    // The broken file yields no sheet, and the default's sheet comes from the cache that the
    // constructor filled.
    EXPECT_EQ(ui::material::generation_count(), before); // the broken file is never cached
}

TEST_F(ThemeManager, FailingDefaultGivesFalseWithoutAnotherFallback)
{
    // Written before the manager exists, so the constructor already meets the broken default. As
    // the default is the fallback itself, there is nothing left to try.
    write_custom("dark_teal.xml", broken());
    core::ConsoleCapture cap;
    ui::QtMaterialThemeManager manager(qApp);
    EXPECT_TRUE(cap.contains("Error applying theme: "));
    EXPECT_FALSE(cap.contains("Trying fallback theme"));
    EXPECT_FALSE(manager._force_apply_theme("dark_teal.xml"));
    EXPECT_FALSE(cap.contains("Trying fallback theme"));
}

TEST_F(ThemeManager, DarknessIsDecidedByTheLowerCaseWordInTheName)
{
    ui::QtMaterialThemeManager manager(qApp);
    const struct
    {
        // The match is case-sensitive and may lie anywhere in the name: "Dark_x.xml" is not dark,
        // while "my_darkest.xml" is.
        const char* name;
        bool dark;
    } cases[] = {{"", true},
                 {"light_teal.xml", false},
                 {"dark_amber.xml", true},
                 {"Dark_x.xml", false},
                 {"my_darkest.xml", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.is_dark_theme(QString::fromUtf8(c.name)), c.dark);
    }
    EXPECT_TRUE(manager.is_dark_theme());
}

TEST_F(ThemeManager, ToggleSwitchesTealPairAndStoresTheChoice)
{
    ui::QtMaterialThemeManager manager(qApp);
    ASSERT_TRUE(manager.apply_theme("dark_amber.xml"));
    // The colour family is not kept: dark_amber.xml goes to light_teal.xml, and light_orange.xml
    // goes to dark_teal.xml below.
    EXPECT_EQ(manager.toggle_theme().value_or(QString()), "light_teal.xml");
    EXPECT_EQ(manager.get_current_theme(), "light_teal.xml");
    EXPECT_TRUE(read_config().contains("\"theme\": \"light_teal.xml\""));

    ASSERT_TRUE(manager.apply_theme("light_orange.xml"));
    EXPECT_EQ(manager.toggle_theme().value_or(QString()), "dark_teal.xml");
    EXPECT_TRUE(read_config().contains("\"theme\": \"dark_teal.xml\""));
}

TEST_F(ThemeManager, ToggleThatFailsEvenAfterItsFallbackStoresNothing)
{
    ui::QtMaterialThemeManager manager(qApp);
    ASSERT_TRUE(manager.apply_theme("light_orange.xml"));
    // dark_teal.xml is both the target of this toggle and the fallback, so breaking it leaves no
    // theme to apply.
    write_custom("dark_teal.xml", broken());
    EXPECT_FALSE(manager.toggle_theme().has_value());
    // This also shows that apply_theme alone does not store a choice, as light_orange.xml was
    // applied successfully before.
    EXPECT_FALSE(config_exists());
    EXPECT_EQ(manager.get_current_theme(), "light_orange.xml");
}

TEST_F(ThemeManager, ToggleStoresTheThemeActuallyAppliedAfterAFallback)
{
    ui::QtMaterialThemeManager manager(qApp);
    ASSERT_TRUE(manager.apply_theme("dark_amber.xml"));
    write_custom("light_teal.xml", broken());
    // The toggle aims at light_teal.xml, which fails, and ends on the default. The returned and
    // stored name is the theme in effect, not the one aimed at.
    EXPECT_EQ(manager.toggle_theme().value_or(QString()), "dark_teal.xml");
    EXPECT_TRUE(read_config().contains("\"theme\": \"dark_teal.xml\""));
}

TEST_F(ThemeManager, SaveKeepsOtherMembersInPlaceAndAppendsNewOnes)
{
    write_config(R"({"theme": "dark_teal.xml", "note": "caf\u00e9 ☕", "nested": {"a": [1, 2]}})");
    ui::QtMaterialThemeManager manager(qApp);
    core::ConsoleCapture cap;
    manager.save_theme_to_config("light_red.xml");
    EXPECT_TRUE(cap.contains("Saved theme to theme_config.json: light_red.xml"));
    // The theme is replaced where it stood, the unrelated members keep their order, and
    // last_modified and version go to the end. Indentation is four spaces, with no line break
    // after the closing brace.
    const QByteArray want = "{\n"
                            "    \"theme\": \"light_red.xml\",\n"
                            "    \"note\": \"caf\\u00e9 \\u2615\",\n"
                            "    \"nested\": {\n"
                            "        \"a\": [\n"
                            "            1,\n"
                            "            2\n"
                            "        ]\n"
                            "    },\n"
                            "    \"last_modified\": \"2026-12-18T20:30:05.123456Z\",\n"
                            "    \"version\": \"1.0\"\n"
                            "}";
    EXPECT_EQ(read_config(), want);
}

TEST_F(ThemeManager, SaveRefusesToOverwriteAFileItCannotRead)
{
    ui::QtMaterialThemeManager manager(qApp);
    // An empty file, valid JSON that is not an object, and text that is not JSON.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[1]"), QByteArray("{oops")}) {
        SCOPED_TRACE(bytes.toStdString());
        write_config(bytes);
        core::ConsoleCapture cap;
        manager.save_theme_to_config("light_red.xml");
        EXPECT_TRUE(cap.contains("Error saving theme to theme_config.json: "));
        // Byte for byte the same, so a file with a typing error can still be repaired by hand.
        EXPECT_EQ(read_config(), bytes);
    }
}

TEST_F(ThemeManager, WithoutTheGeneratorNothingIsReadOrAppliedButSavingWorks)
{
    // Must be switched off before the manager is built, because the constructor would otherwise
    // read and apply the stored theme.
    ui::override_stylesheet_generator_for_tests(false);
    write_config(R"({"theme": "light_blue.xml"})");
    core::ConsoleCapture cap;
    ui::QtMaterialThemeManager manager(qApp);
    EXPECT_FALSE(cap.contains("Loaded theme"));
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(manager.get_available_themes().size(), 26);
    // False even for the theme reported as current, so the skip does not hide that nothing can be
    // applied.
    EXPECT_FALSE(manager.apply_theme("dark_teal.xml"));
    EXPECT_FALSE(manager.toggle_theme().has_value());
    // Saving only touches the JSON file and needs no style sheet.
    manager.save_theme_to_config("light_red.xml");
    EXPECT_TRUE(read_config().contains("light_red.xml"));
}

} // namespace
