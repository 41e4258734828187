#pragma once

#include "core/base/app_paths.h"
#include "core/base/clock.h"
#include "core/base/console.h"
#include "ui/theme/material_stylesheet.h"
#include "ui/theme/theme_catalogue.h"
#include "ui/theme/theme_config_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QStyle>

#include <gtest/gtest.h>

namespace theme_testing
{

// Every theme test starts from an empty custom theme folder, no theme_config.json, an unstyled
// application and the real generator availability; and leaves things that way.
class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        QDir(core::app_file(QStringLiteral("assets"))).removeRecursively();
        QFile::remove(ui::theme_config_path());
        ui::override_stylesheet_generator_for_tests(std::nullopt);
        qApp->setStyleSheet(QString());
    }

    static QString custom_dir() { return core::app_file(QStringLiteral("assets/custom_themes")); }

    static QString write_custom(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(custom_dir());
        const QString path = QDir(custom_dir()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    static void write_config(const QByteArray& bytes)
    {
        QFile f(ui::theme_config_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static QByteArray read_config()
    {
        QFile f(ui::theme_config_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool config_exists() { return QFile::exists(ui::theme_config_path()); }

    // The sheet the generator makes for a built-in theme.
    static QString builtin_sheet(const QString& name)
    {
        QString error;
        const QString sheet = ui::material::generate_stylesheet(name, &error);
        EXPECT_FALSE(sheet.isEmpty()) << error.toStdString();
        return sheet;
    }

    // A theme file of a different accent, so its sheet differs from the built-in one.
    static QByteArray custom_theme_xml(const QString& accent = QStringLiteral("#123456"))
    {
        return QStringLiteral(R"(<theme name="Custom" mode="dark">
  <color name="primaryColor">%1</color>
  <color name="primaryLightColor">#6effe8</color>
  <color name="primaryTextColor">#000000</color>
  <color name="secondaryColor">#1f2125</color>
  <color name="secondaryLightColor">#474c54</color>
  <color name="secondaryDarkColor">#2a2d32</color>
  <color name="secondaryTextColor">#e8eaed</color>
</theme>)")
            .arg(accent)
            .toUtf8();
    }
};

} // namespace theme_testing
