// A window with every widget kind the application styles, for looking at a theme by eye:
//   zepra_theme_gallery [theme.xml] [--menu] [--combo] [--dialog]
// Not a test: it is run by hand (under Xvfb for screenshots).

#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/ThemeSettingsDialog.h"
#include "ui/theme/material_stylesheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

// Builds the lower part of the window. Widgets are frozen in states that are hard to hold by hand,
// such as default, checked, partly checked, disabled and read only, so that they can be compared
// in one view. The page is returned without a parent, and the layout that main adds it to takes it
// over.
QWidget* build_controls()
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);

    auto* buttons = new QGroupBox(QStringLiteral("Buttons and choices"));
    auto* bl = new QVBoxLayout(buttons);
    auto* row = new QHBoxLayout;
    auto* def = new QPushButton(QStringLiteral("Save"));
    def->setDefault(true);
    row->addWidget(def);
    row->addWidget(new QPushButton(QStringLiteral("Cancel")));
    auto* off = new QPushButton(QStringLiteral("Disabled"));
    off->setEnabled(false);
    row->addWidget(off);
    // The row's buttons have no parent until this call: joining the nested layout to one that is
    // already set on the group box makes the box their parent.
    bl->addLayout(row);
    auto* row2 = new QHBoxLayout;
    auto* toggle = new QPushButton(QStringLiteral("Checkable"));
    toggle->setCheckable(true);
    // A button ignores setChecked unless it is checkable, so this has to follow setCheckable.
    toggle->setChecked(true);
    row2->addWidget(toggle);
    auto* flat = new QPushButton(QStringLiteral("Flat"));
    flat->setFlat(true);
    row2->addWidget(flat);
    auto* with_menu = new QPushButton(QStringLiteral("Menu"));
    // setMenu does not take ownership, so the menu gets the button as its parent and is destroyed
    // with it.
    auto* button_menu = new QMenu(with_menu);
    button_menu->addAction(QStringLiteral("One"));
    with_menu->setMenu(button_menu);
    row2->addWidget(with_menu);
    bl->addLayout(row2);
    auto* c1 = new QCheckBox(QStringLiteral("Checked box"));
    c1->setChecked(true);
    auto* c2 = new QCheckBox(QStringLiteral("Unchecked box"));
    auto* c3 = new QCheckBox(QStringLiteral("Partly checked"));
    // A tristate box steps through all three states when clicked, so the partial look can be
    // brought back by hand.
    c3->setTristate(true);
    c3->setCheckState(Qt::PartiallyChecked);
    auto* c4 = new QCheckBox(QStringLiteral("Disabled checked"));
    c4->setChecked(true);
    c4->setEnabled(false);
    auto* r1 = new QRadioButton(QStringLiteral("Radio on"));
    // Radio buttons with the same parent exclude each other. Once both are in the group box,
    // clicking the second one turns this one off.
    r1->setChecked(true);
    auto* r2 = new QRadioButton(QStringLiteral("Radio off"));
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(c1), static_cast<QWidget*>(c2), static_cast<QWidget*>(c3),
                       static_cast<QWidget*>(c4), static_cast<QWidget*>(r1), static_cast<QWidget*>(r2)}) {
        bl->addWidget(w);
    }
    auto* progress = new QProgressBar;
    // The default range is 0 to 100, so 62 leaves both a filled and an unfilled part to look at.
    // The slider's 40 does the same within its default 0 to 99.
    progress->setValue(62);
    bl->addWidget(progress);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    bl->addWidget(slider);
    // The stretch takes the spare height, which keeps the widgets together at the top of the box.
    bl->addStretch();
    layout->addWidget(buttons);

    auto* fields = new QGroupBox(QStringLiteral("Fields"));
    auto* form = new QFormLayout(fields);
    auto* name = new QLineEdit(QStringLiteral("Shot 010 - opening"));
    form->addRow(QStringLiteral("Shot name:"), name);
    auto* empty = new QLineEdit;
    // Placeholder text is drawn only while the field is empty, so this one is given no text.
    empty->setPlaceholderText(QStringLiteral("Search shots..."));
    form->addRow(QStringLiteral("Search:"), empty);
    auto* ro = new QLineEdit(QStringLiteral("read only text"));
    ro->setReadOnly(true);
    form->addRow(QStringLiteral("Read only:"), ro);
    auto* dis = new QLineEdit(QStringLiteral("disabled"));
    dis->setEnabled(false);
    form->addRow(QStringLiteral("Disabled:"), dis);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("All Sections"), QStringLiteral("Intro"), QStringLiteral("Finale")});
    form->addRow(QStringLiteral("Section:"), combo);
    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItems({QStringLiteral("Editable"), QStringLiteral("Other")});
    form->addRow(QStringLiteral("Editable:"), editable);
    auto* spin = new QSpinBox;
    spin->setValue(24);
    form->addRow(QStringLiteral("Frame rate:"), spin);
    auto* dspin = new QDoubleSpinBox;
    dspin->setValue(2.5);
    form->addRow(QStringLiteral("Duration:"), dspin);
    form->addRow(QStringLiteral("Date:"), new QDateEdit(QDate(2026, 12, 18)));
    auto* text = new QPlainTextEdit(QStringLiteral("A wide shot of the harbour at dawn, mist over the water."));
    // Without a limit the text edit would grow with the window; at 80 pixels it stays a few lines
    // high.
    text->setMaximumHeight(80);
    form->addRow(QStringLiteral("Prompt:"), text);
    layout->addWidget(fields);
    return page;
}

// Builds the upper part: a table, a tree and a list side by side, each with a current row so that
// the selection colours show. Like build_controls, it returns a widget without a parent, which the
// tab widget then adopts.
QWidget* build_views()
{
    auto* splitter = new QSplitter;
    auto* table = new QTableWidget(12, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Order"), QStringLiteral("Shot"), QStringLiteral("Section"), QStringLiteral("Description")});
    for (int r = 0; r < 12; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        // The number is padded to three digits: r = 0 gives SH010, r = 9 gives SH100 and r = 11
        // gives SH120.
        table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("SH%1").arg((r + 1) * 10, 3, 10, QLatin1Char('0'))));
        table->setItem(r, 2, new QTableWidgetItem(r < 6 ? QStringLiteral("Intro") : QStringLiteral("Finale")));
        table->setItem(r, 3, new QTableWidgetItem(QStringLiteral("Description of shot %1").arg(r + 1)));
    }
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    // Sorting is switched on only after the cells are filled. With it on, setItem could move the
    // row just written, and the next cells would land in a different one.
    table->setSortingEnabled(true);
    // Row 2 is counted in the order shown after sorting, so the selection has to come after it.
    table->selectRow(2);
    splitter->addWidget(table);

    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Media"), QStringLiteral("Status")});
    for (int i = 0; i < 3; ++i) {
        // Passing the tree or the parent item to the constructor both inserts the new item and
        // hands over its ownership, which is why the inner items need no variable.
        auto* top = new QTreeWidgetItem(tree, {QStringLiteral("media/%1").arg(i + 1), QStringLiteral("ok")});
        for (int j = 0; j < 3; ++j) {
            new QTreeWidgetItem(top, {QStringLiteral("base_0%1.png").arg(j + 1), j == 1 ? "missing" : "ok"});
        }
    }
    // Only the first branch is opened, so open and closed branches are both visible, and the child
    // selected next, base_02.png with the status "missing", is on show.
    tree->expandItem(tree->topLevelItem(0));
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    splitter->addWidget(tree);

    auto* list = new QListWidget;
    for (int i = 0; i < 20; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("project_log.log.%1").arg(i), list);
        if (i == 1) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A view draws a check mark only for items that hold a check state, so the second row
            // alone gets one.
            item->setCheckState(Qt::Checked);
        }
    }
    list->setCurrentRow(3);
    splitter->addWidget(list);
    // The sizes work as proportions: they add up to 1200, and the splitter scales them to the
    // width it really has.
    splitter->setSizes({600, 350, 250});
    return splitter;
}

} // namespace

// Applies the theme, fills the window, then lets the options open popups by timer. The options can
// be combined, and the exit code is 1 when the theme cannot be applied.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A fixed base style under the sheet keeps the desktop's own style from changing what is seen.
    QApplication::setStyle(QStringLiteral("Windows"));
    const QStringList args = app.arguments();
    // The theme counts only as the first argument. With "--menu light.xml" the first one starts
    // with "--", so dark_teal.xml is used.
    const QString theme = args.size() > 1 && !args[1].startsWith("--") ? args[1] : QStringLiteral("dark_teal.xml");

    QString error;
    if (!ui::material::apply_stylesheet(&app, theme, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The window is declared after the application object and is therefore destroyed before it, as
    // Qt needs for widgets.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZEPRA theme gallery - ") + theme);
    auto* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New Project..."));
    file->addAction(QStringLiteral("Open Project..."));
    auto* recent = file->addMenu(QStringLiteral("Recent"));
    recent->addAction(QStringLiteral("Film A"));
    file->addSeparator();
    auto* check = file->addAction(QStringLiteral("Auto-save"));
    check->setCheckable(true);
    check->setChecked(true);
    auto* disabled = file->addAction(QStringLiteral("Disabled entry"));
    disabled->setEnabled(false);
    file->addAction(QStringLiteral("Exit"));
    // The menu entries are there for their looks; no action is connected to a handler.
    window.menuBar()->addMenu(QStringLiteral("Theme"))->addAction(QStringLiteral("Theme Settings..."));
    window.menuBar()->addMenu(QStringLiteral("Help"));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabWidget;
    tabs->addTab(build_views(), QStringLiteral("Shots"));
    tabs->addTab(new QWidget, QStringLiteral("Images"));
    tabs->addTab(new QWidget, QStringLiteral("Videos"));
    tabs->addTab(new QWidget, QStringLiteral("Logs"));
    tabs->setTabEnabled(3, false);
    // The stretch factors 3 and 4 give the tabs about three sevenths of the height and the
    // controls the rest.
    layout->addWidget(tabs, 3);
    layout->addWidget(build_controls(), 4);
    window.setCentralWidget(central);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Project: Harbour Film")));
    window.statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Theme: ") + theme));
    window.resize(1400, 900);
    window.move(0, 0);
    window.show();

    if (args.contains(QStringLiteral("--menu"))) {
        // The delay lets the event loop start and the window appear before positions are mapped to
        // the screen. With the window as context, the call is dropped if the window is gone by
        // then.
        QTimer::singleShot(500, &window, [&window, file] {
            // popup returns at once, unlike exec, so the tool tip on the next line appears while
            // the menu is still open.
            file->popup(window.mapToGlobal(QPoint(8, 30)));
            QToolTip::showText(window.mapToGlobal(QPoint(900, 60)), QStringLiteral("A tool tip text"), &window);
        });
    }
    if (args.contains(QStringLiteral("--combo"))) {
        QTimer::singleShot(500, &window, [&window] {
            // The search returns the first match in child order: the Section box, which joined the
            // form before the editable one.
            if (auto* combo = window.findChild<QComboBox*>()) {
                combo->showPopup();
            }
        });
    }
    if (args.contains(QStringLiteral("--dialog"))) {
        QTimer::singleShot(500, &window, [&window] {
            // The manager is made first because the dialog takes it in its constructor.
            auto* manager = new ui::QtMaterialThemeManager(qApp, &window);
            auto* dialog = new ui::ThemeSettingsDialog(manager, &window);
            dialog->show();
        });
    }
    return QApplication::exec();
}
