/*
 * Follows a theme from its XML file to the widget: the file is parsed into colours, the colours
 * fill a style sheet template and glyph files, the sheet is cached per file and then set on a
 * widget or on the application. The sheets are checked as text, by searching for selectors,
 * colours and icon paths, and in two tests through the real state of polished widgets. Contrast
 * ratios are computed here from the parsed colours, independently of the theme code. The
 * generation counter is shared between tests, so cache tests compare it with a value read
 * beforehand.
 */
#include "tests/ui/theme/theme_test_support.h"
#include "ui/theme/stylesheet_template.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>

namespace
{

using theme_testing::ThemeTest;
namespace material = ui::material;

// Adds nothing to the fixture; it exists because googletest names the test suite after the fixture
// class.
class MaterialStylesheet : public ThemeTest
{
};

// Relative luminance between 0 for black and 1 for white: the three weights add up to 1.
double luminance(const QColor& c)
{
    // Turns a gamma-encoded channel from 0 to 1 into linear light; dark values lie on a straight
    // line, the others on a power curve.
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter and the result is
// at least 1. White against black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts the style changes a widget receives, i.e. every time a style sheet is really set.
class StyleChangeCounter final : public QObject
{
public:
    int count = 0;
    // Returning false passes the event on, so the widget behaves as it would without the counter.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) {
            ++count;
        }
        return false;
    }
};

TEST_F(MaterialStylesheet, EveryBuiltInThemeReadsWithReadableColours)
{
    const QStringList names = material::list_themes();
    // Adding or removing a built-in theme changes this number, and the same number in the theme
    // manager's tests.
    ASSERT_EQ(names.size(), 26);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        const auto theme = material::read_theme_file(material::builtin_themes_dir() + "/" + name, &error);
        ASSERT_TRUE(theme.has_value()) << error.toStdString();
        // The flag parsed from the file has to agree with the file name, because other code
        // decides darkness by the name.
        EXPECT_EQ(theme->dark, name.startsWith("dark_"));
        // Text on the two surface colours must reach a higher ratio than text on the accent
        // colour, where 3.0 is enough.
        EXPECT_GE(contrast(theme->secondary_text, theme->secondary), 7.0);
        EXPECT_GE(contrast(theme->secondary_text, theme->secondary_dark), 7.0);
        EXPECT_GE(contrast(theme->primary_text, theme->primary), 3.0);
    }
}

TEST_F(MaterialStylesheet, RejectsThemeFilesThatAreNotWellFormed)
{
    // The broken variants are made from this document by replacing exact pieces of text. If the
    // helper's wording changes, a replacement finds nothing, the document stays valid and its case
    // fails.
    const QByteArray good = custom_theme_xml();
    const struct
    {
        const char* label;
        // QByteArray::replace changes the array in place, so the rows below work on copies of the
        // good document.
        QByteArray bytes;
        // A part of the expected error text; it makes sure that a document is refused for the
        // intended reason and not for another one.
        const char* fragment;
    } cases[] = {
        {"empty", QByteArray(), "no XML element"},
        {"not xml", "just text", "no XML element"},
        {"wrong root", "<palette><color name=\"primaryColor\">#fff</color></palette>", "unexpected root"},
        {"cut short", good.left(good.size() / 2), "malformed"},
        {"missing colour", QByteArray(good).replace("<color name=\"secondaryTextColor\">#e8eaed</color>", ""),
         "secondaryTextColor"},
        {"bad colour", QByteArray(good).replace("#123456", "#12x456"), "invalid colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QString error;
        EXPECT_FALSE(material::parse_theme(c.bytes, &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fragment))) << error.toStdString();
    }
    QString error;
    // The unedited document parses, so the refusals above come from the edits alone.
    const auto parsed = material::parse_theme(good, &error);
    ASSERT_TRUE(parsed.has_value()) << error.toStdString();
    EXPECT_EQ(parsed->primary, QColor("#123456"));
    EXPECT_EQ(parsed->name, "Custom");
}

TEST_F(MaterialStylesheet, ModeFallsBackToTheBackgroundBrightness)
{
    QByteArray light = custom_theme_xml();
    // Without the mode attribute the background has to decide, so this variant also swaps the dark
    // #1f2125 for #fafafa.
    light.replace(" mode=\"dark\"", "").replace("#1f2125", "#fafafa");
    QByteArray dark = custom_theme_xml();
    // The background stays #1f2125, so the brightness alone must lead to dark. A null error
    // pointer is allowed in both calls below.
    dark.replace(" mode=\"dark\"", "");
    EXPECT_FALSE(material::parse_theme(light, nullptr)->dark);
    EXPECT_TRUE(material::parse_theme(dark, nullptr)->dark);
}

TEST_F(MaterialStylesheet, SheetCoversEveryWidgetKindInDarkAndLight)
{
    // Searched as plain text, so each entry must be spelled exactly as in the sheet, including
    // pseudo-states and sub-controls.
    const QStringList selectors = {"QMainWindow",
                                   "QDialog",
                                   "QTabWidget::pane",
                                   "QTabBar::tab:selected",
                                   "QTableView",
                                   "QTreeView::branch",
                                   "QHeaderView::section",
                                   "QPushButton:default",
                                   "QLineEdit:focus",
                                   "QTextEdit",
                                   "QPlainTextEdit",
                                   "QComboBox::drop-down",
                                   "QComboBox QAbstractItemView",
                                   "QAbstractSpinBox::up-button",
                                   "QScrollBar::handle:vertical",
                                   "QScrollBar::handle:horizontal",
                                   "QMenu::item:selected",
                                   "QMenuBar::item:selected",
                                   "QStatusBar",
                                   "QToolTip",
                                   "QGroupBox::title",
                                   "QProgressBar::chunk",
                                   "QSlider::handle:horizontal",
                                   "QCheckBox::indicator:checked",
                                   "QRadioButton::indicator:checked",
                                   "QListView::item",
                                   "QAbstractItemView::item:selected",
                                   "QMessageBox"};
    const QString dark = builtin_sheet("dark_teal.xml");
    const QString light = builtin_sheet("light_teal.xml");
    for (const QString& selector : selectors) {
        SCOPED_TRACE(selector.toStdString());
        EXPECT_TRUE(dark.contains(selector));
        EXPECT_TRUE(light.contains(selector));
    }
    // A leftover "{{" would mean a placeholder that got no value.
    EXPECT_FALSE(dark.contains("{{"));
    EXPECT_TRUE(dark.contains("background-color: #1f2125;"));
    EXPECT_TRUE(light.contains("background-color: #f3f4f6;"));
    EXPECT_TRUE(dark.contains("#1de9b6"));
    EXPECT_TRUE(light.contains("#00796b"));
    // An unpaired brace would make the rules after it belong to the wrong block.
    EXPECT_EQ(dark.count('{'), dark.count('}'));

    // Every icon the sheet names exists.
    const QRegularExpression url(QStringLiteral(R"re(url\("([^"]+)"\))re"));
    int icons = 0;
    for (auto it = url.globalMatch(dark + light); it.hasNext(); ++icons) {
        const QString path = it.next().captured(1);
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    // Guards the loop above: if the pattern stopped matching, no file would be checked and the
    // test would pass without testing anything.
    EXPECT_GT(icons, 10);
}

// The template and the glyphs are resource files: every placeholder is filled for every built-in
// theme without changing the sheet's lines, and a glyph file is exactly its SVG in one colour.
TEST_F(MaterialStylesheet, ResourceTemplateAndGlyphsAreFilledWholeForEveryTheme)
{
    const QString sheet_template = material::stylesheet_template();
    EXPECT_TRUE(sheet_template.startsWith("QWidget {\n"));
    // The template ends with exactly one line break.
    EXPECT_TRUE(sheet_template.endsWith("}\n") && !sheet_template.endsWith("\n\n"));
    EXPECT_GT(sheet_template.count("{{"), 40);

    // The raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain raw string early.
    const QRegularExpression url(QStringLiteral(R"re(url\("([^"]+)"\))re"));
    for (const QString& name : material::list_themes()) {
        SCOPED_TRACE(name.toStdString());
        const QString sheet = builtin_sheet(name);
        EXPECT_FALSE(sheet.contains("{{") || sheet.contains("}}"));
        EXPECT_EQ(sheet.count('\n'), sheet_template.count('\n'));
        for (auto it = url.globalMatch(sheet); it.hasNext();) {
            QFile glyph(it.next().captured(1));
            // Reading goes on only with an open file; the path comes straight from the sheet, so
            // this also proves that the icon exists.
            ASSERT_TRUE(glyph.open(QIODevice::ReadOnly)) << glyph.fileName().toStdString();
            const QByteArray svg = glyph.readAll();
            EXPECT_TRUE(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\""));
            EXPECT_TRUE(svg.endsWith("/></svg>"));
            EXPECT_FALSE(svg.contains("{{"));
        }
    }

    // The colour is part of the glyph's file name, so dot_1de9b6.svg must be the circle filled
    // with #1de9b6. The whole file is compared below.
    const QRegularExpression dot(QStringLiteral(R"re(url\("([^"]+/dot_1de9b6\.svg)"\))re"));
    const QRegularExpressionMatch match = dot.match(builtin_sheet("dark_teal.xml"));
    ASSERT_TRUE(match.hasMatch());
    QFile glyph(match.captured(1));
    ASSERT_TRUE(glyph.open(QIODevice::ReadOnly));
    EXPECT_EQ(glyph.readAll(),
              QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                         "viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"4.5\" fill=\"#1de9b6\"/></svg>"));
}

TEST_F(MaterialStylesheet, BareNamesResolveAmongBuiltInsOnly)
{
    // A file of the same name in the working folder or the custom folder does not count.
    QFile stray(core::work_file("dark_teal.xml"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(custom_theme_xml());
    stray.close();
    write_custom("dark_teal.xml", custom_theme_xml());

    QString error;
    EXPECT_EQ(material::resolve_theme("dark_teal.xml", &error), material::builtin_themes_dir() + "/dark_teal.xml");
    // The bare name and the full resource path must lead to the same sheet, while the full path of
    // the custom file below gives a different one.
    EXPECT_EQ(material::generate_stylesheet("dark_teal.xml", &error),
              builtin_sheet(":/zepra/material/themes/dark_teal.xml"));
    EXPECT_NE(material::generate_stylesheet(custom_dir() + "/dark_teal.xml", &error), builtin_sheet("dark_teal.xml"));

    // Each failure returns an empty path, and the message tells the cases apart: an unknown bare
    // name is quoted, a missing path is "not found" and a folder is "not a file".
    EXPECT_TRUE(material::resolve_theme("dark_orange.xml", &error).isEmpty());
    EXPECT_TRUE(error.contains("dark_orange.xml"));
    EXPECT_TRUE(material::resolve_theme(custom_dir() + "/none.xml", &error).isEmpty());
    EXPECT_TRUE(error.contains("not found"));
    EXPECT_TRUE(material::resolve_theme(custom_dir(), &error).isEmpty());
    EXPECT_TRUE(error.contains("not a file"));
    EXPECT_TRUE(material::resolve_theme(QString(), &error).isEmpty());
    // Removed here so that later tests do not meet a stray theme in the working folder.
    QFile::remove(core::work_file("dark_teal.xml"));
}

TEST_F(MaterialStylesheet, CacheRebuildsOnlyWhenTheFileChanges)
{
    const QString path = write_custom("mine.xml", custom_theme_xml("#123456"));
    QString error;
    // Later checks count from this value, as other tests may already have generated sheets.
    const int start = material::generation_count();
    const QString first = material::generate_stylesheet(path, &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_EQ(material::generate_stylesheet(path, &error), first);
    // Two calls, one generation: the second sheet came from the cache.
    EXPECT_EQ(material::generation_count(), start + 1);

    // Same size, other content, other modification time: rebuilt.
    write_custom("mine.xml", custom_theme_xml("#654321"));
    // Two writes in quick succession can get the same time on a file system with coarse time
    // stamps, so the new time is set by hand, two seconds ahead.
    const auto later = std::filesystem::last_write_time(path.toStdString()) + std::chrono::seconds(2);
    std::filesystem::last_write_time(path.toStdString(), later);
    const QString second = material::generate_stylesheet(path, &error);
    EXPECT_EQ(material::generation_count(), start + 2);
    EXPECT_TRUE(second.contains("#654321"));

    // Only the modification time moves: rebuilt as well.
    std::filesystem::last_write_time(path.toStdString(), later + std::chrono::nanoseconds(1));
    // One nanosecond is enough, so the times must be compared at full resolution. Rounding to
    // seconds would return the cached sheet and leave the count at start + 2.
    material::generate_stylesheet(path, &error);
    EXPECT_EQ(material::generation_count(), start + 3);

    // A file that became unreadable is an error, never the stale sheet.
    write_custom("mine.xml", "<theme>");
    // The root element is never closed, so parsing fails, and the sheet cached for this path must
    // not be returned in its place.
    EXPECT_TRUE(material::generate_stylesheet(path, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MaterialStylesheet, CacheEvictsTheLeastRecentlyUsedTheme)
{
    // Sheets cached by other tests would take up places and shift which theme is evicted.
    material::clear_stylesheet_cache();
    QString error;
    QStringList paths;
    // One theme more than the 32 the cache holds.
    for (int i = 0; i < 33; ++i) {
        // Gives each file a colour of its own, padded to two digits: 7 becomes #123407 and 32
        // becomes #123432.
        paths << write_custom(QStringLiteral("t%1.xml").arg(i),
                              custom_theme_xml(QStringLiteral("#1234%1").arg(i, 2, 10, QChar('0'))));
    }
    for (int i = 0; i < 32; ++i) {
        material::generate_stylesheet(paths[i], &error);
    }
    material::generate_stylesheet(paths[0], &error); // t0 becomes the most recent
    const int before = material::generation_count();
    // The cache is full with t1 as the oldest entry, since t0 was just used. This is the one
    // generation counted below; the following request for t0 is a hit.
    material::generate_stylesheet(paths[32], &error); // evicts t1
    material::generate_stylesheet(paths[0], &error);
    EXPECT_EQ(material::generation_count(), before + 1);
    // t1 is gone and has to be built again, which brings the count to before + 2. Evicting by age
    // of insertion would have dropped t0 instead.
    material::generate_stylesheet(paths[1], &error);
    EXPECT_EQ(material::generation_count(), before + 2);
}

TEST_F(MaterialStylesheet, ApplyingSetsTheSheetOnceAndKeepsItOnFailure)
{
    QWidget widget;
    StyleChangeCounter counter;
    // The counter is destroyed before the widget at the end of the test; Qt removes a destroyed
    // event filter by itself.
    widget.installEventFilter(&counter);
    QString error;
    ASSERT_TRUE(material::apply_stylesheet(&widget, "light_red.xml", &error)) << error.toStdString();
    EXPECT_EQ(widget.styleSheet(), builtin_sheet("light_red.xml"));
    // How many events one setStyleSheet call causes is Qt's business, so the number is only
    // remembered and compared.
    const int changes = counter.count;
    EXPECT_GT(changes, 0);
    ASSERT_TRUE(material::apply_stylesheet(&widget, "light_red.xml", &error));
    EXPECT_EQ(counter.count, changes); // identical sheet: not set again

    EXPECT_FALSE(material::apply_stylesheet(&widget, "no_such.xml", &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed call must leave the sheet set before it in place.
    EXPECT_EQ(widget.styleSheet(), builtin_sheet("light_red.xml"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty()); // a widget target leaves the application alone

    ASSERT_TRUE(material::apply_stylesheet(qApp, "dark_blue.xml", &error));
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("dark_blue.xml"));
    // With the application as target the palette is set too, so parts drawn from palette colours
    // match the sheet's background.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#1f2125"));
    EXPECT_FALSE(material::apply_stylesheet(qApp, custom_dir() + "/gone.xml", &error));
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("dark_blue.xml"));
}

TEST_F(MaterialStylesheet, ButtonsKeepTheFixedSizesTheirPagesGiveThem)
{
    // A minimum size in a style sheet rule is set on the widget itself and would undo a fixed
    // width or height that the code gave a button, so that the button follows its text.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* fixed = new QPushButton(QStringLiteral("View"));
    fixed->setFixedWidth(280);
    auto* fixed_size = new QPushButton(QStringLiteral("Open"));
    fixed_size->setFixedSize(150, 40);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok);
    layout->addWidget(fixed);
    layout->addWidget(fixed_size);
    layout->addWidget(box);
    QString error;
    ASSERT_TRUE(material::apply_stylesheet(&window, "dark_teal.xml", &error)) << error.toStdString();
    // Style sheet rules and the layout take effect once the window is shown and its events are
    // handled; the sizes read earlier would prove nothing.
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(fixed->minimumWidth(), 280);
    EXPECT_EQ(fixed->width(), 280);
    // A button whose fixed width had been undone would now grow with the longer text.
    fixed->setText(QStringLiteral("View Selected Shot Details (2 selected)"));
    QApplication::processEvents();
    EXPECT_EQ(fixed->width(), 280);
    EXPECT_EQ(fixed_size->size(), QSize(150, 40));
    // A dialog's short "OK" keeps a usable width.
    EXPECT_GE(box->button(QDialogButtonBox::Ok)->minimumWidth(), 56);
}

TEST_F(MaterialStylesheet, ErrorLabelsReadAsErrorsOnEveryTheme)
{
    const QRegularExpression rule(QStringLiteral(R"re(QLabel#error_label \{\s*color: (#[0-9a-f]{6});)re"));
    // The sheet begins with the rule for QWidget, so the first match is the general background. In
    // both patterns the colour has to be the first property of its rule, in six lower-case hex
    // digits.
    const QRegularExpression window(QStringLiteral(R"re(QWidget \{\s*background-color: (#[0-9a-f]{6});)re"));
    for (const QString& name : material::list_themes()) {
        SCOPED_TRACE(name.toStdString());
        const QString sheet = builtin_sheet(name);
        const auto error_colour = rule.match(sheet);
        const auto bg = window.match(sheet);
        ASSERT_TRUE(error_colour.hasMatch());
        ASSERT_TRUE(bg.hasMatch());
        const QColor red(error_colour.captured(1));
        // A rough test for a reddish colour; the next line makes sure that it can be read on the
        // background.
        EXPECT_GT(red.red(), red.green());
        EXPECT_GE(contrast(red, QColor(bg.captured(1))), 4.5);
    }

    // A label renamed to error_label at run time takes the colour once it is polished again.
    QWidget window_widget;
    auto* label = new QLabel(QStringLiteral("Please enter a valid number"), &window_widget);
    // Starts under another name so that the rule for error_label does not match yet.
    label->setObjectName(QStringLiteral("status_label"));
    QString error;
    ASSERT_TRUE(material::apply_stylesheet(&window_widget, "dark_teal.xml", &error)) << error.toStdString();
    // The label was never shown, so the sheet is applied to it here; the colour read next would
    // otherwise be the one from before.
    label->ensurePolished();
    const QColor plain = label->palette().color(QPalette::WindowText);
    label->setObjectName(QStringLiteral("error_label"));
    // A new object name alone does not make Qt match the selectors again; taking the style off and
    // putting it back on does.
    label->style()->unpolish(label);
    label->style()->polish(label);
    EXPECT_NE(label->palette().color(QPalette::WindowText), plain);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#ef9a9a"));
}

} // namespace
