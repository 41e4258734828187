/*
 * Checks that message boxes quoting shot names or error texts are set to plain text, since Qt
 * would otherwise render a name such as <b>Intro</b> as markup. Two dialog handlers are chained
 * for this: TextFormatSpy notes the text and format of a box and hands it on to the DialogRecorder
 * built before it, which records title and icon. The tests run the creation dialogs and the shots
 * page and then read both records.
 */
#include "shots/creation/AddShotDialog.h"
#include "shots/creation/AddTakesDialog.h"
#include "shots/page/ShotsManagementPage.h"

#include "core/base/dialogs.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/project_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing_support::DialogRecorder;
using testing_support::TestProject;

namespace
{

// Sits in front of a DialogRecorder and notes the text format of every prepared box.
class TextFormatSpy final : public core::dialogs::Handler
{
public:
    // Installing the spy returns the handler that was active until then, and that one becomes the
    // next in the chain. The recorder therefore has to be built before the spy and outlive it;
    // declaring them in that order in one scope gives the reverse order of destruction.
    TextFormatSpy() : m_next(core::dialogs::set_handler(this)) {}
    ~TextFormatSpy() override { core::dialogs::set_handler(m_next); }
    // A copy would put the previous handler back a second time, and a moved spy would leave its
    // old address installed.
    Q_DISABLE_COPY_MOVE(TextFormatSpy)

    struct Box
    {
        QString text;
        Qt::TextFormat format;
    };
    // Boxes shown through the plain message() call count as Qt's automatic format.
    std::vector<Box> boxes;

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override
    {
        // No QMessageBox exists here to ask for its format. With AutoText noted, text shown by
        // this route fails a check for PlainText.
        boxes.push_back({text, Qt::AutoText});
        return m_next->message(parent, icon, title, text, buttons, default_button);
    }
    void message_box(QMessageBox& box) override
    {
        // Noted before the box is handed on, so the entry shows the box as the caller prepared it.
        boxes.push_back({box.text(), box.textFormat()});
        m_next->message_box(box);
    }
    QString open_file(QWidget* p, const QString& c, const QString& d, const QString& f) override
    {
        // The file, folder and input prompts are passed on untouched; the spy is interested in
        // message boxes alone, but has to stand in for the whole interface.
        return m_next->open_file(p, c, d, f);
    }
    QStringList open_files(QWidget* p, const QString& c, const QString& d, const QString& f) override
    {
        return m_next->open_files(p, c, d, f);
    }
    QString save_file(QWidget* p, const QString& c, const QString& d, const QString& f) override
    {
        return m_next->save_file(p, c, d, f);
    }
    QString existing_directory(QWidget* p, const QString& c, const QString& d) override
    {
        return m_next->existing_directory(p, c, d);
    }
    QString text_input(QWidget* p, const QString& t, const QString& l, const QString& x) override
    {
        return m_next->text_input(p, t, l, x);
    }
    int run(QDialog& dialog) override { return m_next->run(dialog); }

private:
    // Borrowed, not owned.
    core::dialogs::Handler* m_next;
};

} // namespace

TEST(ShotCreationBoxes, ShowNamesAndErrorTextsAsTypedInsteadOfAsMarkup)
{
    TestProject p;
    const QString name = QStringLiteral("<b>Intro</b>");
    DialogRecorder rec;
    TextFormatSpy spy;

    shots::AddShotDialog add_shot(QStringLiteral("NEW_SHOT"), 1, p.path(), p.db(), nullptr, true);
    add_shot.shot_name_input()->setText(name);
    add_shot.submit_new_shot();
    // Fatal, because the takes dialog further down finds its shot by this name.
    ASSERT_EQ(p.count("SELECT COUNT(*) FROM shots"), 1);

    // A shot that cannot be resolved: the error box quotes the name.
    shots::AddTakesDialog unknown(QStringLiteral("<i>gone</i>"), p.path(), p.db());
    unknown.submit_new_takes();

    // Built only now, since the name is looked up in the constructor and the shot has to be stored
    // by then.
    shots::AddTakesDialog takes(name, p.path(), p.db());
    takes.submit_new_takes();

    const QStringList expected = {
        QStringLiteral("Successfully added new shot '<b>Intro</b>' at position 1."),
        QStringLiteral("Error adding new takes: Cannot create take file: shot_id is None for shot '<i>gone</i>'"),
        QStringLiteral("Successfully added 1 new take(s) to shot '<b>Intro</b>'."),
    };
    // Fatal as well, because the loop indexes both lists with one counter. The boxes have to come
    // in the order of the three submits.
    ASSERT_EQ(spy.boxes.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(spy.boxes[size_t(i)].text, expected[i]);
        // Qt would take each of these texts for rich text if left to guess.
        EXPECT_TRUE(Qt::mightBeRichText(expected[i]));
        EXPECT_EQ(spy.boxes[size_t(i)].format, Qt::PlainText);
    }
    // The recorder saw the same boxes through the chain, and the last one is the success of the
    // takes dialog.
    EXPECT_EQ(rec.last().icon, QMessageBox::Information);
    EXPECT_EQ(rec.last().title, QStringLiteral("Success"));
}

TEST(ShotCreationBoxes, PageErrorBoxesShowTheirTextAsTyped)
{
    TestProject p;
    p.add_shot(QStringLiteral("a"), 1);
    shots::ShotsManagementPage page(p.path());
    // The page is built while the database still exists and loses it afterwards, so the failure
    // comes from the check in add_new_shot() and not from the constructor.
    ASSERT_TRUE(QFile::remove(p.db()));
    DialogRecorder rec;
    TextFormatSpy spy;
    page.add_new_shot();
    ASSERT_EQ(spy.boxes.size(), 1u);
    EXPECT_TRUE(spy.boxes.front().text.startsWith(QStringLiteral("Error checking database: ")));
    EXPECT_EQ(spy.boxes.front().format, Qt::PlainText);
    EXPECT_EQ(rec.last().title, QStringLiteral("Database Error"));
    EXPECT_EQ(rec.last().icon, QMessageBox::Critical);
}
