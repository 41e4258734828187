/*
 * Builds the About dialog and the viewer for the text documents it lists. One table holds the file
 * name, viewer title and error prefix of each document, and both dialogs take their texts from it.
 * A button press in the About dialog checks that the file exists and then hands the document to
 * the caller's callback; the dialog does not open the viewer itself. The viewer builds the path in
 * the same way, so both look at the same file as long as they are given the same `app_root`.
 */
#include "project/actions/AboutDialog.h"

#include "core/base/dialogs.h"
#include "core/base/text_file.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

namespace project
{
namespace
{

const QString PRODUCT_NAME = QStringLiteral("Storyboard Management for AI Film Production");
// The box the picture is fitted into with its proportions kept: 1600 by 900 becomes 400 by 225.
// Smaller pictures are enlarged, so 100 by 100 becomes 300 by 300.
constexpr int IMAGE_WIDTH = 400;
constexpr int IMAGE_HEIGHT = 300;

QString document_path(const QString& app_root, AboutDocument document)
{
    return QDir::toNativeSeparators(QDir(app_root).filePath(QLatin1String(about_document_texts(document).file_name)));
}

QLabel* image_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("about_image"));
    label->setAlignment(Qt::AlignCenter);
    const QString image = QString::fromLatin1(ABOUT_IMAGE_PATH);
    if (QFileInfo::exists(image)) {
        // A file that is no image leaves the label blank.
        label->setPixmap(
            QPixmap(image).scaled(IMAGE_WIDTH, IMAGE_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        label->setText(QStringLiteral("Image not found"));
        // palette(text) takes the colour from the label's palette, so the notice follows the
        // colours in use instead of a fixed one.
        label->setStyleSheet(QStringLiteral("color: palette(text); font-style: italic;"));
    }
    return label;
}

QLabel* version_label(QWidget* parent)
{
    // Joined with line breaks below, so each empty string shows as a blank line.
    const QStringList lines{
        QStringLiteral("Version 1.0 (Vardo) Storyboard Management Software"),
        QStringLiteral("(App Version Update 1.0.0)"),
        QStringLiteral("Release Date: January 2026"),
        QString(),
        QStringLiteral("A storyboard management application for AI filmmakers"),
        QString(),
        QStringLiteral("Licence info:"),
    };
    auto* label = new QLabel(lines.join(QLatin1Char('\n')), parent);
    label->setObjectName(QStringLiteral("about_version"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The returned reference stays valid after the call because the table is static;
// show_document_viewer keeps it while it works.
const AboutDocumentTexts& about_document_texts(AboutDocument document)
{
    // Indexed by the enumerator's value, so the rows must stand in the order of AboutDocument. An
    // enumerator added without its row would read past the end.
    static const AboutDocumentTexts texts[] = {
        {"LICENSE.txt", "License: LICENSE.txt", "Could not read license file: "},
        {"QT_LICENSE.txt", "License: QT_LICENSE.txt", "Could not read Qt license file: "},
        {"INSTALL_QT.txt", "Installation: INSTALL_QT.txt", "Could not read install file: "},
    };
    return texts[static_cast<int>(document)];
}

void run_about_dialog(QWidget* main_window, const QString& app_root,
                      const std::function<void(AboutDocument)>& show_document)
{
    core::dialogs::Owned<QDialog> owned(main_window);
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("about_dialog"));
    dialog.setWindowTitle(QStringLiteral("About ZEPRA"));
    dialog.setModal(true);
    dialog.resize(500, 450);
    // Created without a parent; setLayout below hands it to the dialog. The widgets are given the
    // dialog as parent at once, and Qt deletes them with it.
    auto* layout = new QVBoxLayout();
    auto* header = new QLabel(QStringLiteral("ZEPRA - ") + PRODUCT_NAME, &dialog);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    layout->addWidget(header);
    layout->addWidget(image_label(&dialog));
    layout->addWidget(version_label(&dialog));
    auto* prompt = new QLabel(QStringLiteral("Click to open license files:"), &dialog);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);

    auto* documents = new QVBoxLayout();
    QDialog* about = &dialog;
    // Sets which documents get a button and in what order. A new document needs an entry here as
    // well as in the enum and the table.
    for (const AboutDocument document : {AboutDocument::License, AboutDocument::QtLicense, AboutDocument::Install}) {
        const QString name = QLatin1String(about_document_texts(document).file_name);
        auto* button = new QPushButton(name, &dialog);
        // Captures by value, since `document` and `name` end with each turn of the loop while the
        // button can be pressed much later. The dialog is the connection's context object, so the
        // connection ends with it and `about` is not used after its destruction.
        QObject::connect(button, &QPushButton::clicked, &dialog, [about, app_root, document, name, show_document] {
            // Tests existence only: a file that is there but cannot be read still goes to
            // `show_document`, which has to deal with the failure.
            if (QFileInfo::exists(document_path(app_root, document))) {
                show_document(document);
                return;
            }
            core::dialogs::warning(about, QStringLiteral("File not found"),
                                   QStringLiteral("Could not find ") + name + QStringLiteral(" in application root: ") +
                                       QDir::toNativeSeparators(app_root));
        });
        documents->addWidget(button);
    }
    layout->addLayout(documents);

    auto* bottom = new QHBoxLayout();
    // The stretch takes the free width and pushes the button to the right edge.
    bottom->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    dialog.setLayout(layout);
    core::dialogs::run_dialog(owned);
}

void show_document_viewer(QWidget* main_window, const QString& app_root, AboutDocument document)
{
    const AboutDocumentTexts& texts = about_document_texts(document);
    QString error;
    // Read before any widget of the viewer is built, so a failure leaves nothing but the warning.
    // The reason in `error` follows the document's prefix, as in "Could not read license file: "
    // and then the reason.
    const std::optional<QString> content = core::read_utf8_text(document_path(app_root, document), &error);
    if (!content) {
        core::dialogs::warning(main_window, QStringLiteral("Error"), QLatin1String(texts.error_prefix) + error);
        return;
    }
    core::dialogs::Owned<QDialog> owned(main_window);
    QDialog& viewer = *owned;
    viewer.setObjectName(QStringLiteral("document_viewer"));
    viewer.setWindowTitle(QLatin1String(texts.viewer_title));
    viewer.resize(700, 500);
    auto* layout = new QVBoxLayout();
    auto* text = new QTextEdit(&viewer);
    text->setObjectName(QStringLiteral("document_text"));
    text->setReadOnly(true);
    // Licence texts are laid out in columns and centred headings for a fixed-pitch font.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Plain text keeps characters such as "<" and the runs of spaces as they are in the file,
    // where rich text would interpret or collapse them.
    text->setPlainText(*content);
    // The stretch factor 1 gives the text the spare height when the window grows; the button row
    // keeps its own.
    layout->addWidget(text, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), &viewer);
    QObject::connect(close, &QPushButton::clicked, &viewer, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    viewer.setLayout(layout);
    core::dialogs::run_dialog(owned);
}

} // namespace project
