// Names in Chinese or Japanese script are drawn with glyphs of their own in the Shots table and in
// the shot editor (the setup script installs a font that covers them), not as the identical empty
// boxes that a font without them draws for every such character.
#include "shots/details/ShotDetailsWidget.h"
#include "shots/page/ShotsManagementPage.h"
#include "tests/support/TempProject.h"
#include "tests/support/project_fixture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include <gtest/gtest.h>

namespace
{

// One character drawn alone in `font`, black on white.
QImage drawn(const QFont& font, const QString& character)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, character);
    return image;
}

bool has_ink(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
                return true;
            }
        }
    }
    return false;
}

// Every character of `text` draws a glyph of its own, unlike the box of an unassigned character.
void expect_own_glyphs(const QFont& font, const QString& text)
{
    const QImage missing = drawn(font, QString(QChar(0x0378)));
    QList<QImage> glyphs;
    for (const QChar c : text) {
        SCOPED_TRACE(QString(c).toStdString());
        glyphs << drawn(font, QString(c));
        EXPECT_TRUE(has_ink(glyphs.last()));
        EXPECT_NE(glyphs.last(), missing);
        for (int i = 0; i + 1 < glyphs.size(); ++i) {
            EXPECT_NE(glyphs[i], glyphs.last());
        }
    }
}

} // namespace

TEST(CjkNames, TheShotsTableAndTheEditorDrawTokyoWithItsOwnGlyphs)
{
    const QString tokyo = QStringLiteral("東京");
    testing_support::TempProject project;
    testing_support::make_project(project, {{tokyo, QStringLiteral("Intro")}});

    shots::ShotsManagementPage page(project.path());
    QTableView* table = page.shots_table();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(page.shot_name_at(0), tokyo);
    expect_own_glyphs(table->font(), page.shot_name_at(0).value_or(QString()));

    shots::ShotDetailsWidget editor(project.path(), tokyo);
    EXPECT_EQ(editor.shot_name_input()->text(), tokyo);
    expect_own_glyphs(editor.shot_name_input()->font(), editor.shot_name_input()->text());
}
