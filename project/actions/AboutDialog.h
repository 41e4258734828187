#pragma once

#include <QString>

#include <functional>

class QWidget;

// The About dialog and its three document viewers. GUI thread; every call builds new widgets and
// reads its files again.
namespace project
{

// The documents supplied beside the program.
enum class AboutDocument {
    License,   // LICENSE.txt
    QtLicense, // QT_LICENSE.txt
    Install,   // INSTALL_QT.txt
};

struct AboutDocumentTexts
{
    const char* file_name;
    const char* viewer_title;
    const char* error_prefix;
};
const AboutDocumentTexts& about_document_texts(AboutDocument document);

// The About image, looked for from the working folder.
inline constexpr const char* ABOUT_IMAGE_PATH = "assets/images/about-image.png";

// Runs the modal "About ZEPRA" dialog over `main_window`. A document button tests its file in
// `app_root` at each press: when something is there `show_document` shows it, otherwise a
// "File not found" warning over the About dialog says where it was looked for.
void run_about_dialog(QWidget* main_window, const QString& app_root,
                      const std::function<void(AboutDocument)>& show_document);

// Shows the document of `app_root` as plain text in a modal read-only viewer over `main_window`;
// a file that cannot be read as UTF-8 text gives the document's "Error" warning and no viewer.
void show_document_viewer(QWidget* main_window, const QString& app_root, AboutDocument document);

} // namespace project
