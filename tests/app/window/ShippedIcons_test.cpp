// The icon files the program names are shipped with it and can be read.
#include "app/window/window_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

TEST(ShippedIcons, EveryIconFileTheProgramNamesIsShippedAndReadable)
{
    const QDir resources(QStringLiteral(ZEPRA_RESOURCES_DIR));
    QStringList files;
    for (const char* title : {"Shots", "Images", "Videos", "Assets", "Unused", "Settings", "Logs", "Routing"}) {
        const QString file = app::tab_icon_file(QString::fromLatin1(title));
        EXPECT_FALSE(file.isEmpty()) << title;
        files << file;
    }
    files << QStringLiteral("assets/icons/palette_24dp_E3E3E3.svg")                            // theme button
          << QStringLiteral("assets/icons/folder_24dp_E3E3E3.svg")                             // Project Locations
          << QStringLiteral("assets/icons/settings_24dp_E3E3E3.svg")                           // Project Settings...
          << QStringLiteral("assets/icons/keyboard_24dp_E3E3E3.svg")                           // Keyboard Shortcuts...
          << QStringLiteral("assets/icons/article_24dp_E3E3E3_FILL0_wght400_GRAD0_opsz24.svg") // Logs...
          << QStringLiteral("assets/icons/app.ico") // the application's window icon
          // icons of the recovery and configuration dialogs, the wizard stand-in and the logs page
          << QStringLiteral("assets/icons/add_24dp_E3E3E3.svg") << QStringLiteral("assets/icons/close_24dp_E3E3E3.svg")
          << QStringLiteral("assets/icons/restore_page_24dp_E3E3E3.svg")
          << QStringLiteral("assets/icons/save_24dp_E3E3E3.svg")
          << QStringLiteral("assets/icons/movie_creation_24dp_E3E3E3.svg")
          << QStringLiteral("assets/icons/delete_sweep_24dp_E3E3E3.svg")
          << QStringLiteral("assets/icons/description_24dp_E3E3E3_FILL0_wght400_GRAD0_opsz24.svg");
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString path = resources.filePath(file);
        ASSERT_TRUE(QFileInfo(path).isFile());
        QImageReader reader(path);
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_GE(image.width(), 16);
    }
}
