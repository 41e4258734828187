/*
 * Exercises the page that asks for project name, author and description, which together decide
 * whether it is complete, while its verdict label speaks about the name alone. Text gets in by two
 * routes: simulated key presses pass through the name field's validator, whereas setText() puts in
 * whatever it is given, so the page has to judge the name again itself.
 */
#include "project/wizard/ProjectNamePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

struct NamePage
{
    // Declared first because the pointers below are looked up in it while the struct is being
    // built.
    project::ProjectNamePage page;
    QLineEdit* name = page.findChild<QLineEdit*>(QStringLiteral("name_edit"));
    QLabel* feedback = page.findChild<QLabel*>(QStringLiteral("name_feedback"));
    QLineEdit* author = page.findChild<QLineEdit*>(QStringLiteral("author_edit"));
    QTextEdit* description = page.findChild<QTextEdit*>(QStringLiteral("desc_edit"));
};

} // namespace

TEST(ProjectNamePage, StartsWithAnEmptyVerdictAndIsIncomplete)
{
    NamePage p;
    EXPECT_EQ(p.page.title(), QStringLiteral("Project Name"));
    // Nothing is said about the empty name yet. "Project name is required" appears only once some
    // field has been edited.
    EXPECT_EQ(p.feedback->text(), QString());
    EXPECT_EQ(p.feedback->styleSheet(), QStringLiteral("color: #ff6600;"));
    EXPECT_FALSE(p.page.isComplete());
    EXPECT_EQ(p.description->height(), 80);
}

TEST(ProjectNamePage, TheValidatorRefusesSpacesAndOtherCharactersAsTheyAreTyped)
{
    NamePage p;
    QSignalSpy changes(p.name, &QLineEdit::textChanged);
    // Eleven keys are sent, and the space, the dot and the slash are refused. That leaves eight
    // letters and eight change signals, as a refused key emits none.
    QTest::keyClicks(p.name, QStringLiteral("two words./"));
    EXPECT_EQ(p.name->text(), QStringLiteral("twowords"));
    EXPECT_EQ(changes.count(), 8);
    EXPECT_EQ(p.feedback->text(), QStringLiteral("✓ Project name is valid"));
    EXPECT_EQ(p.feedback->styleSheet(), QStringLiteral("color: #00aa00;"));
}

TEST(ProjectNamePage, NextNeedsAValidNameAnAuthorAndADescription)
{
    struct Case
    {
        const char* name;
        QString project_name, author, description;
        bool complete;
        QString verdict;
    };
    const QString valid = QStringLiteral("✓ Project name is valid");
    // A blank author or description makes the page incomplete but leaves the verdict valid. The
    // name with a space can only be set by program, since the validator would stop it at the
    // keyboard.
    const std::vector<Case> cases{
        {"all three", "Scene_01-b", "A", "d", true, valid},
        {"author of spaces", "Scene_01", "   ", "d", false, valid},
        {"description of blanks", "Scene_01", "A", " \n \n ", false, valid},
        {"no name", "", "A", "d", false, QStringLiteral("Project name is required")},
        {"a space put in by program", "two words", "A", "d", false,
         QStringLiteral("✗ Invalid characters. Use only letters, numbers, hyphens, and underscores.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamePage p;
        p.name->setText(c.project_name);
        p.author->setText(c.author);
        p.description->setPlainText(c.description);
        EXPECT_EQ(p.page.isComplete(), c.complete);
        EXPECT_EQ(p.page.validate_page(), c.complete);
        EXPECT_EQ(p.feedback->text(), c.verdict);
        // The colour follows the verdict and not completeness, so two of the incomplete cases
        // still expect green.
        EXPECT_EQ(p.feedback->styleSheet(),
                  c.verdict == valid ? QStringLiteral("color: #00aa00;") : QStringLiteral("color: #ff6600;"));
    }
}

TEST(ProjectNamePage, EveryEditOfAnyFieldRefreshesTheVerdictAndSignalsCompleteness)
{
    NamePage p;
    QSignalSpy complete_changed(&p.page, &QWizardPage::completeChanged);
    // Each edit signals once, even though the page stays incomplete throughout: three letters here
    // make 3, and two more in the name make 5.
    QTest::keyClicks(p.author, QStringLiteral("Ann"));
    EXPECT_EQ(complete_changed.count(), 3);
    EXPECT_EQ(p.feedback->text(), QStringLiteral("Project name is required"));
    QTest::keyClicks(p.name, QStringLiteral("ab"));
    EXPECT_EQ(complete_changed.count(), 5);
    p.name->clear();
    EXPECT_EQ(p.feedback->text(), QStringLiteral("Project name is required"));
    EXPECT_FALSE(p.page.isComplete());
}

TEST(ProjectNamePage, TheDataAreTrimmedAndKeepTheDescriptionsInnerLineBreak)
{
    NamePage p;
    p.name->setText(QStringLiteral("film"));
    p.author->setText(QStringLiteral("  Ann Lee  "));
    // The description is trimmed as one text, not line by line: the break and two spaces in front
    // go, as do the spaces and breaks after "second line".
    p.description->setPlainText(QStringLiteral("\n  first line\nsecond line  \n\n"));
    const project::ProjectData data = p.page.get_project_data();
    EXPECT_EQ(data.project_name, QStringLiteral("film"));
    EXPECT_EQ(data.author, QStringLiteral("Ann Lee"));
    EXPECT_EQ(data.description, QStringLiteral("first line\nsecond line"));
}
