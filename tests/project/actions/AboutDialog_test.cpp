/*
 * Drives the About dialog and its document viewer, with a DialogRecorder answering whatever opens.
 * run_about hands over an inspecting callback before it starts the dialog, so the expectations in
 * a test's lambda run while the dialog is open. The image is looked up relative to the working
 * folder, which InFolder switches and puts back, whereas the documents are looked up below the
 * root that is passed in. Tests add, replace or empty files between steps to show at which moment
 * the dialog and the viewer look at them.
 */
#include "project/actions/AboutDialog.h"

#include "tests/project/project_test_support.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempProject.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using testing_support::DialogRecorder;

namespace
{

// Runs the test inside `folder` as the working folder (the About image is looked for there).
class InFolder final
{
public:
    // The working folder belongs to the whole process. m_previous is initialised before the
    // constructor body runs, so it holds the old folder and not `folder`.
    explicit InFolder(const QString& folder) : m_previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Runs also when a failed ASSERT leaves the test early, so later tests start from the usual
    // folder.
    ~InFolder() { QDir::setCurrent(m_previous); }
    Q_DISABLE_COPY_MOVE(InFolder)

private:
    QString m_previous;
};

// The order is that of the object tree as findChildren walks it, which says nothing about places
// on screen; a test that cares about those compares coordinates.
QStringList button_texts(const QDialog& dialog)
{
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return texts;
}

// Runs the About dialog once; `inspect` sees it while it is open.
void run_about(QWidget& window, const QString& root, const std::function<void(QDialog&)>& inspect,
               const std::function<void(project::AboutDocument)>& show = {})
{
    DialogRecorder rec;
    // Handed over before the dialog is started, because it has to be in place when the dialog
    // opens. The returned value is the answer given for the dialog.
    rec.answer_dialog([&](QDialog& d) {
        inspect(d);
        return int(QDialog::Accepted);
    });
    // Calling an empty std::function throws std::bad_function_call, so a test that passes no
    // `show` gets a lambda that does nothing.
    project::run_about_dialog(
        &window, root, show ? show : [](project::AboutDocument) {});
}

} // namespace

TEST(AboutDialog, ShowsTheVersionAndTheDocumentButtonsInOrder)
{
    testing_support::TempProject folder;
    // The fresh folder holds no image, which is why the second label below is expected to read
    // "Image not found".
    InFolder here(folder.path());
    QWidget window;
    run_about(window, folder.path(), [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("About ZEPRA"));
        EXPECT_EQ(QSize(d.width(), d.height()), QSize(500, 450));
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.parentWidget(), &window);
        QStringList labels;
        for (const QLabel* label : d.findChildren<QLabel*>()) {
            labels << label->text();
        }
        EXPECT_EQ(labels, (QStringList{"ZEPRA - Storyboard Management for AI Film Production", "Image not found",
                                       "Version 1.0 (Vardo) Storyboard Management Software\n(App Version Update "
                                       "1.0.0)\nRelease Date: January 2026\n\nA storyboard management application for "
                                       "AI filmmakers\n\nLicence info:",
                                       "Click to open license files:"}));
        const auto* image = d.findChild<QLabel*>(QStringLiteral("about_image"));
        EXPECT_EQ(image->styleSheet(), QStringLiteral("color: palette(text); font-style: italic;"));
        EXPECT_EQ(button_texts(d), (QStringList{"LICENSE.txt", "QT_LICENSE.txt", "INSTALL_QT.txt", "OK"}));
        // The three stacked in one column, OK alone at the right of the bottom row.
        d.layout()->activate();
        using testing_support::push_button;
        // x() and y() mean something only after the layout has placed the widgets; the activate()
        // call above forces that without waiting for events.
        QPushButton* first = push_button(d, "LICENSE.txt");
        QPushButton* second = push_button(d, "QT_LICENSE.txt");
        QPushButton* third = push_button(d, "INSTALL_QT.txt");
        EXPECT_EQ(first->x(), third->x());
        EXPECT_LT(first->y(), second->y());
        EXPECT_LT(second->y(), third->y());
        QPushButton* ok = push_button(d, "OK");
        // With the width of 500 checked above, OK has to start to the right of pixel 250.
        EXPECT_GT(ok->x(), d.width() / 2);
        EXPECT_GT(ok->y(), third->y());
    });
}

TEST(AboutDialog, TheImageIsScaledToFitFourHundredByThreeHundred)
{
    testing_support::TempProject folder;
    InFolder here(folder.path());
    // A relative path, resolved against the folder that `here` has just made current.
    QDir().mkpath(QStringLiteral("assets/images"));
    struct Case
    {
        // The size of the file written to disk; `shown` is the size its pixmap must have in the
        // dialog.
        QSize image;
        QSize shown;
    };
    // The scale is the smaller of 400/width and 300/height, with the proportions kept: 800x600 is
    // halved, 1600x900 is limited by its width (factor 0.25, so 225 high), and 200x100 is doubled,
    // which shows that small images are enlarged too.
    for (const Case& c : {Case{{800, 600}, {400, 300}}, Case{{1600, 900}, {400, 225}}, Case{{200, 100}, {400, 200}}}) {
        SCOPED_TRACE(c.image.width());
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Each round overwrites the same file. A failed save would leave the previous round's
        // image in place and make the size check misleading, hence the ASSERT.
        ASSERT_TRUE(image.save(QString::fromLatin1(project::ABOUT_IMAGE_PATH)));
        QWidget window;
        run_about(window, folder.path(), [&](QDialog& d) {
            const auto* label = d.findChild<QLabel*>(QStringLiteral("about_image"));
            EXPECT_EQ(label->pixmap().size(), c.shown);
            EXPECT_TRUE(label->text().isEmpty());
        });
    }
    // A file that is no image leaves the area blank, without the missing-image text.
    folder.write(QString::fromLatin1(project::ABOUT_IMAGE_PATH), "no image");
    QWidget window;
    run_about(window, folder.path(), [&](QDialog& d) {
        const auto* label = d.findChild<QLabel*>(QStringLiteral("about_image"));
        EXPECT_TRUE(label->pixmap().isNull());
        EXPECT_TRUE(label->text().isEmpty());
    });
}

TEST(AboutDialog, ADocumentButtonTestsItsFileAtEachPress)
{
    testing_support::TempProject root;
    QWidget window;
    // Collects the documents the dialog asks to have shown; no viewer opens in this test.
    QList<project::AboutDocument> shown;
    DialogRecorder rec;
    rec.answer_dialog([&](QDialog& d) {
        testing_support::push_button(d, "LICENSE.txt")->click(); // missing: the warning over the About dialog
        root.write(QStringLiteral("LICENSE.txt"), "text");
        root.mkdir(QStringLiteral("QT_LICENSE.txt")); // a folder passes the test
        testing_support::push_button(d, "LICENSE.txt")->click();
        testing_support::push_button(d, "QT_LICENSE.txt")->click();
        testing_support::push_button(d, "INSTALL_QT.txt")->click();
        // Index 0 is the About dialog itself, 1 the warning for LICENSE.txt and 2 the one for
        // INSTALL_QT.txt. The two presses that found something add no request, since the callback
        // merely collects.
        EXPECT_EQ(rec.requests().size(), 3u);
        EXPECT_EQ(rec.requests()[1].title, QStringLiteral("File not found"));
        EXPECT_EQ(rec.requests()[1].text,
                  QStringLiteral("Could not find LICENSE.txt in application root: ") + root.path());
        EXPECT_EQ(rec.requests()[2].text,
                  QStringLiteral("Could not find INSTALL_QT.txt in application root: ") + root.path());
        return int(QDialog::Accepted);
    });
    project::run_about_dialog(&window, root.path(), [&](project::AboutDocument d) { shown << d; });
    // The first press on LICENSE.txt and the one on INSTALL_QT.txt ended in warnings, so just the
    // two successful presses appear, in the order they were made.
    EXPECT_EQ(shown,
              (QList<project::AboutDocument>{project::AboutDocument::License, project::AboutDocument::QtLicense}));
}

TEST(AboutDialog, TheViewerShowsTheDocumentAsPlainTextOrSaysWhyItCannot)
{
    testing_support::TempProject root;
    // Mixes CRLF and a lone CR, which both must come out as a plain line feed, with a tag that
    // would vanish if the text were taken as HTML.
    root.write(QStringLiteral("LICENSE.txt"), "<b>GPL</b>\r\n# line two\rthree");
    root.mkdir(QStringLiteral("QT_LICENSE.txt"));
    // A lone 0xE9 byte at the end is not valid UTF-8. Together with the folder named
    // QT_LICENSE.txt this gives two different reasons why a document cannot be read.
    root.write(QStringLiteral("INSTALL_QT.txt"), "caf\xe9");
    QWidget window;
    {
        DialogRecorder rec;
        rec.answer_dialog([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("License: LICENSE.txt"));
            EXPECT_EQ(QSize(d.width(), d.height()), QSize(700, 500));
            EXPECT_EQ(d.parentWidget(), &window);
            const auto* text = d.findChild<QTextEdit*>(QStringLiteral("document_text"));
            EXPECT_TRUE(text->isReadOnly());
            EXPECT_EQ(text->toPlainText(), QStringLiteral("<b>GPL</b>\n# line two\nthree"));
            EXPECT_EQ(button_texts(d), QStringList{"Close"});
            return int(QDialog::Accepted);
        });
        project::show_document_viewer(&window, root.path(), project::AboutDocument::License);
        EXPECT_EQ(rec.count(), 1u);
    }
    struct Case
    {
        project::AboutDocument document;
        // The fixed start of the warning. The reason after it differs from case to case, so the
        // test asks merely that there is one.
        QString prefix;
    };
    for (const Case& c : {Case{project::AboutDocument::QtLicense, "Could not read Qt license file: "},
                          Case{project::AboutDocument::Install, "Could not read install file: "}}) {
        SCOPED_TRACE(c.prefix.toStdString());
        DialogRecorder rec;
        project::show_document_viewer(&window, root.path(), c.document);
        ASSERT_EQ(rec.count(), 1u) << "no viewer, only the warning";
        EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
        EXPECT_EQ(rec.last().title, QStringLiteral("Error"));
        EXPECT_TRUE(rec.last().text.startsWith(c.prefix)) << rec.last().text.toStdString();
        EXPECT_GT(rec.last().text.size(), c.prefix.size()) << "the reason follows";
    }
    // Replaces the undecodable file. An empty document counts as readable: the viewer opens with
    // no text instead of a warning.
    root.write(QStringLiteral("INSTALL_QT.txt"), "");
    DialogRecorder rec;
    rec.answer_dialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Installation: INSTALL_QT.txt"));
        EXPECT_TRUE(d.findChild<QTextEdit*>()->toPlainText().isEmpty());
        return int(QDialog::Accepted);
    });
    project::show_document_viewer(&window, root.path(), project::AboutDocument::Install);
    EXPECT_EQ(rec.count(), 1u);
}
