/*
 * Checks how ui::get_theme_path picks a theme file and how the other helpers build paths under the
 * application folder. A theme lookup tries a custom file under assets/custom_themes, then the
 * generator's built-in folder, and gives the custom path when neither has the name. The fixture
 * writes the custom files, and app_root() gives the base for the expected paths.
 */
#include "tests/ui/theme/theme_test_support.h"
#include "ui/theme/resource_paths.h"

#include <QTemporaryDir>

namespace
{

using theme_testing::ThemeTest;

QString app_root()
{
    return QDir::cleanPath(QFileInfo(core::application_dir()).absoluteFilePath());
}

class ResourcePaths : public ThemeTest
{
};

TEST_F(ResourcePaths, CustomThemeFileWinsWhateverTheWorkingFolder)
{
    const QString custom = write_custom(QStringLiteral("dark_teal.xml"), custom_theme_xml());
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The process sits in an unrelated folder just for the lookup. It moves back before the
    // temporary folder is removed, so that folder is not the current one when it goes.
    QDir::setCurrent(elsewhere.path());
    const QString found = ui::get_theme_path(QStringLiteral("dark_teal.xml"));
    QDir::setCurrent(previous);
    EXPECT_EQ(QDir::cleanPath(found), QDir::cleanPath(custom));
}

TEST_F(ResourcePaths, FallsBackToBuiltInThenToTheMissingCustomPath)
{
    // Built before the file exists. The last check expects this same path once the file is
    // written, which shows that the earlier built-in answer was not remembered.
    const QString expected_custom = QDir::toNativeSeparators(app_root() + "/assets/custom_themes/light_blue.xml");
    EXPECT_EQ(ui::get_theme_path(QStringLiteral("light_blue.xml")),
              ui::material::builtin_themes_dir() + "/light_blue.xml");

    const QString missing = ui::get_theme_path(QStringLiteral("no_such_theme.xml"));
    EXPECT_EQ(missing, QDir::toNativeSeparators(app_root() + "/assets/custom_themes/no_such_theme.xml"));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A file placed while running is found by the next lookup.
    write_custom(QStringLiteral("light_blue.xml"), custom_theme_xml());
    EXPECT_EQ(ui::get_theme_path(QStringLiteral("light_blue.xml")), expected_custom);
}

TEST_F(ResourcePaths, WithoutTheGeneratorOnlyTheCustomFolderIsSearched)
{
    // With the generator off, light_blue.xml no longer resolves to the built-in file, and the
    // missing custom path is returned instead.
    ui::override_stylesheet_generator_for_tests(false);
    EXPECT_EQ(ui::get_theme_path(QStringLiteral("light_blue.xml")),
              QDir::toNativeSeparators(app_root() + "/assets/custom_themes/light_blue.xml"));
}

TEST_F(ResourcePaths, EmptyThemeNameYieldsTheCustomFolderWhenItExists)
{
    QDir().mkpath(custom_dir());
    const QString found = ui::get_theme_path(QString());
    EXPECT_EQ(QDir::cleanPath(found), QDir::cleanPath(custom_dir()));
    EXPECT_TRUE(QFileInfo(found).isDir());
}

TEST_F(ResourcePaths, HelpersJoinUnderTheResourceBase)
{
    const QString base = app_root();
    struct Case
    {
        QString got;
        QString want;
    };
    // Wanted paths use forward slashes and are converted at the comparison. An absolute input is
    // not joined to the base: /abs/elsewhere.txt stays as it is.
    const Case cases[] = {
        {ui::get_config_path(), base + "/config.json"},
        {ui::get_config_path(QStringLiteral("other.json")), base + "/other.json"},
        {ui::get_asset_path(QStringLiteral("x.svg")), base + "/assets/icons/x.svg"},
        {ui::get_lib_path(QStringLiteral("x.js")), base + "/lib/x.js"},
        {ui::get_resource_path(QStringLiteral("templates/a.json")), base + "/templates/a.json"},
        {ui::get_resource_path(QStringLiteral("/abs/elsewhere.txt")), QStringLiteral("/abs/elsewhere.txt")},
        {ui::get_resource_path(QString()), base + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        EXPECT_EQ(c.got, QDir::toNativeSeparators(c.want));
    }
    EXPECT_EQ(ui::get_application_root().absolutePath(), base);
    EXPECT_FALSE(ui::is_bundled());
}

} // namespace
