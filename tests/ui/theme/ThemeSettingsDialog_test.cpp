/*
 * Drives the theme settings dialog against a real manager and checks what reaches the parent
 * widget, the dialog, the application and the config file. Moving the selector previews a theme on
 * the parent alone; reject() puts the starting theme back there, while apply_and_close() applies
 * through the manager, stores the result, emits the dialog's signals and shows a message box.
 * SheetHistory records the sheets a widget goes through, and BusyProbe reads the dialog's controls
 * at the moment a box is requested. Fallback, total failure, a missing generator, a missing parent
 * and deletion during the apply have tests of their own.
 */
#include "tests/support/DialogRecorder.h"
#include "tests/ui/theme/theme_test_support.h"
#include "ui/theme/QtMaterialThemeManager.h"
#include "ui/theme/ThemeSettingsDialog.h"
#include "ui/theme/resource_paths.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

using testing_support::DialogRecorder;
using theme_testing::ThemeTest;

// Notes every distinct style sheet a widget carries after a style change.
class SheetHistory final : public QObject
{
public:
    // The widget is watched through an event filter, so it has to outlive this object's use of
    // m_widget. The tests declare the history after the widget, which destroys the history first.
    explicit SheetHistory(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QStringList sheets;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) {
            const QString sheet = m_widget->styleSheet();
            // Drops empty sheets and direct repeats. The comparison is with the last entry alone,
            // so a sheet that returns after a different one is listed again: A, B, A gives three
            // entries.
            if (!sheet.isEmpty() && (sheets.isEmpty() || sheets.last() != sheet)) {
                sheets << sheet;
            }
        }
        // Returning false lets the widget handle the event as usual, so watching does not alter
        // the styling under test.
        return false;
    }

private:
    QWidget* m_widget;
};

// A dialog seam that notes the state of the dialog's controls whenever a message box is asked for.
class BusyProbe final : public core::dialogs::Handler
{
public:
    // Installs itself as the handler while initialising m_previous. That member is declared last,
    // so the dialog pointer and the list are ready before a box can arrive.
    explicit BusyProbe(ui::ThemeSettingsDialog* dialog) : m_dialog(dialog), m_previous(core::dialogs::set_handler(this))
    {
    }
    // Puts the earlier handler back, so probes and other handlers must end in the reverse order of
    // their start.
    ~BusyProbe() override { core::dialogs::set_handler(m_previous); }
    Q_DISABLE_COPY_MOVE(BusyProbe)

    QStringList seen;
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // One entry reads title|text|close button text|flags. The four digits are the enabled
        // states of close, reset, cancel and selector in that order, so 0000 means that all four
        // are disabled.
        seen << QStringLiteral("%1|%2|%3|%4%5%6%7")
                    .arg(title, text, m_dialog->close_btn()->text())
                    .arg(int(m_dialog->close_btn()->isEnabled()))
                    .arg(int(m_dialog->reset_btn()->isEnabled()))
                    .arg(int(m_dialog->cancel_btn()->isEnabled()))
                    .arg(int(m_dialog->theme_combo()->isEnabled()));
        return QMessageBox::Ok;
    }
    void message_box(QMessageBox&) override {}
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList open_files(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QString text_input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int run(QDialog&) override { return QDialog::Rejected; }

private:
    ui::ThemeSettingsDialog* m_dialog;
    core::dialogs::Handler* m_previous;
};

class ThemeSettingsDialog : public ThemeTest
{
protected:
    // A preview uses the resolved path, so a custom file takes part. Passing a bare name to
    // builtin_sheet gives the sheet of the built-in theme instead, and the tests rely on that
    // difference.
    static QString preview_sheet(const QString& name) { return builtin_sheet(ui::get_theme_path(name)); }
    static void select(ui::ThemeSettingsDialog& dialog, const QString& name)
    {
        const int index = dialog.theme_combo()->findData(name);
        // findData gives -1 for an unknown name. A fatal assertion leaves just this helper, so the
        // calling test carries on with the old selection.
        ASSERT_GE(index, 0);
        dialog.theme_combo()->setCurrentIndex(index);
    }
};

TEST_F(ThemeSettingsDialog, OpeningFillsTheSelectorAndPreviewsFirstThenCurrentTheme)
{
    write_config(R"({"theme": "light_blue.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    // Attached before the dialog is built, because the previews to be recorded happen during its
    // construction.
    SheetHistory history(&parent);
    ui::ThemeSettingsDialog dialog(&manager, &parent);

    EXPECT_EQ(dialog.windowTitle(), "Theme Settings");
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(400, 250));
    ASSERT_EQ(dialog.theme_combo()->count(), 26);
    const ui::ThemeMap& themes = manager.get_available_themes();
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(dialog.theme_combo()->itemText(i), themes.entries()[i].display_name);
        EXPECT_EQ(dialog.theme_combo()->itemData(i).toString(), themes.entries()[i].file_name);
    }
    EXPECT_EQ(dialog.theme_combo()->currentText(), "Light Blue");
    // The first catalogue entry is previewed before the stored theme, giving two sheets. When the
    // stored theme is itself the first entry, the next test expects one.
    EXPECT_EQ(history.sheets, QStringList({preview_sheet("dark_amber.xml"), preview_sheet("light_blue.xml")}));
    EXPECT_TRUE(dialog.theme_modified());
    EXPECT_EQ(dialog.original_theme(), "light_blue.xml");
    EXPECT_TRUE(dialog.styleSheet().isEmpty());

    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Theme Selection");
    EXPECT_EQ(dialog.findChild<QLabel*>("heading_label")->text(), "🎨 Theme Settings");
    EXPECT_EQ(dialog.reset_btn()->text(), "Reset");
    EXPECT_EQ(dialog.cancel_btn()->text(), "Cancel");
    EXPECT_EQ(dialog.close_btn()->text(), "Close");
}

TEST_F(ThemeSettingsDialog, OpeningWithTheFirstThemeRunsOnePreview)
{
    write_config(R"({"theme": "dark_amber.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    SheetHistory history(&parent);
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    EXPECT_EQ(history.sheets, QStringList({preview_sheet("dark_amber.xml")}));
}

TEST_F(ThemeSettingsDialog, CancelPutsTheStartingThemeBackByItsBareName)
{
    // A custom file of the current theme: the preview uses it, the restore the built-in one.
    write_custom("light_blue.xml", custom_theme_xml("#445566"));
    write_config(R"({"theme": "light_blue.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    // The preview comes from the custom file, whose colour differs from the built-in theme, so the
    // restored sheet below can be told apart from it.
    EXPECT_EQ(parent.styleSheet(), builtin_sheet(custom_dir() + "/light_blue.xml"));

    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(parent.styleSheet(), builtin_sheet("light_blue.xml"));
    EXPECT_EQ(manager.get_current_theme(), "light_blue.xml");
    EXPECT_TRUE(read_config().contains("light_blue.xml"));
    // Saving through the dialog adds a last_modified entry, so its absence shows that cancelling
    // wrote nothing.
    EXPECT_FALSE(read_config().contains("last_modified"));
}

TEST_F(ThemeSettingsDialog, EscapeAndTheCloseButtonOfTheWindowBehaveAsCancel)
{
    ui::QtMaterialThemeManager manager(qApp);
    // Both rounds share one manager. Neither applies a theme, so the second dialog also starts
    // from dark_teal.xml.
    for (const char* how : {"escape", "close"}) {
        SCOPED_TRACE(how);
        QWidget parent;
        ui::ThemeSettingsDialog dialog(&manager, &parent);
        select(dialog, "light_pink.xml");
        EXPECT_EQ(parent.styleSheet(), preview_sheet("light_pink.xml"));
        // QDialog turns a close request into reject() only while it is visible, so the dialog has
        // to be shown first.
        dialog.show();
        if (QByteArray(how) == "escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.close();
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(parent.styleSheet(), builtin_sheet("dark_teal.xml"));
    }
    EXPECT_FALSE(config_exists());
}

TEST_F(ThemeSettingsDialog, ResetSelectsAndPreviewsTheDefaultWithoutApplying)
{
    write_config(R"({"theme": "light_red.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    DialogRecorder rec;
    dialog.reset_to_default();
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Information);
    EXPECT_EQ(rec.last().title, "Reset");
    EXPECT_EQ(rec.last().text, "Theme reset to default");
    EXPECT_EQ(dialog.theme_combo()->currentData().toString(), "dark_teal.xml");
    EXPECT_EQ(parent.styleSheet(), preview_sheet("dark_teal.xml"));
    // Reset touches the selection and the preview. The manager, the application sheet and the
    // remembered starting theme stay at light_red.xml, which is why the later reject() can still
    // bring that theme back.
    EXPECT_EQ(manager.get_current_theme(), "light_red.xml");
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("light_red.xml"));
    EXPECT_EQ(dialog.original_theme(), "light_red.xml");

    // Reset again with the default already selected: still the box, nothing else changes.
    dialog.reset_to_default();
    EXPECT_EQ(rec.count(), 2u);
    dialog.reject();
    EXPECT_EQ(parent.styleSheet(), builtin_sheet("light_red.xml"));
    EXPECT_EQ(read_config(), QByteArray(R"({"theme": "light_red.xml"})"));
}

TEST_F(ThemeSettingsDialog, CloseWithTheStartingThemeStoresItAndConfirms)
{
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    // The spies are connected after construction, so they count signals from apply_and_close() and
    // none from opening the dialog.
    QSignalSpy changed(&manager, &ui::QtMaterialThemeManager::theme_changed);
    QSignalSpy applied(&dialog, &ui::ThemeSettingsDialog::theme_applied);
    QSignalSpy selection(&dialog, &ui::ThemeSettingsDialog::theme_selection_changed);
    DialogRecorder rec;
    core::ConsoleCapture cap;
    // The clock is pinned before the close because the stored text, including last_modified, is
    // compared byte for byte.
    core::clock::set_fixed_now(core::clock::from_utc(2026, 12, 18, 20, 40, 0));
    dialog.apply_and_close();

    // The selected theme is already the current one, so the manager announces no change. The
    // dialog still emits both of its signals, stores the name and confirms.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(dialog.styleSheet().isEmpty()); // not restyled: nothing was applied
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toString(), "dark_teal.xml");
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0).at(0).toString(), "dark_teal.xml");
    EXPECT_TRUE(cap.contains("Saved theme settings: dark_teal.xml"));
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().title, "Theme Applied");
    EXPECT_EQ(rec.last().text, "Theme applied successfully!");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(read_config(), QByteArray("{\n    \"theme\": \"dark_teal.xml\",\n"
                                        "    \"last_modified\": \"2026-12-18T20:40:00Z\"\n}"));
    // Hands the clock back, since the fixed time is set through a global function and would
    // otherwise carry over into later tests.
    core::clock::set_fixed_now(std::nullopt);
}

TEST_F(ThemeSettingsDialog, CloseWithAnotherThemeAppliesStoresAndAnnouncesIt)
{
    write_config(R"({"theme": "dark_teal.xml", "version": "1.0"})");
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    select(dialog, "light_purple_500.xml");

    QStringList order;
    // Receiver for the three connections. It is declared after the order list, so it is destroyed
    // first and the lambdas are disconnected before the list they write to goes away.
    QObject context;
    QObject::connect(&manager, &ui::QtMaterialThemeManager::theme_changed, &context,
                     [&](const QString& t) { order << "changed:" + t; });
    QObject::connect(&dialog, &ui::ThemeSettingsDialog::theme_applied, &context,
                     [&](const QString& t) { order << "applied:" + t; });
    QObject::connect(&dialog, &ui::ThemeSettingsDialog::theme_selection_changed, &context,
                     [&](const QString& t) { order << "selection:" + t; });
    {
        BusyProbe probe(&dialog);
        dialog.apply_and_close();
        // The box is requested while the controls are still locked and the close button shows its
        // busy text. The checks after this block confirm that both are undone by the time
        // apply_and_close() returns.
        EXPECT_EQ(probe.seen, QStringList({"Theme Applied|Theme applied successfully!|Applying Theme...|0000"}));
    }
    // The manager's signal comes first, so the theme is already in place when listeners of the
    // dialog's two signals run.
    EXPECT_EQ(order, QStringList({"changed:light_purple_500.xml", "applied:light_purple_500.xml",
                                  "selection:light_purple_500.xml"}));
    EXPECT_EQ(manager.get_current_theme(), "light_purple_500.xml");
    EXPECT_EQ(qApp->styleSheet(), builtin_sheet("light_purple_500.xml"));
    EXPECT_EQ(dialog.styleSheet(), builtin_sheet("light_purple_500.xml"));
    EXPECT_EQ(dialog.close_btn()->text(), "Close");
    EXPECT_TRUE(dialog.close_btn()->isEnabled() && dialog.reset_btn()->isEnabled() &&
                dialog.cancel_btn()->isEnabled() && dialog.theme_combo()->isEnabled());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QByteArray stored = read_config();
    // The stored object is updated in place: theme keeps its position with a new value, version
    // survives, and last_modified is appended.
    EXPECT_TRUE(
        stored.contains("\"theme\": \"light_purple_500.xml\",\n    \"version\": \"1.0\",\n    \"last_modified\""));
}

TEST_F(ThemeSettingsDialog, MovingThroughTheSelectorEmitsNothing)
{
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    QSignalSpy applied(&dialog, &ui::ThemeSettingsDialog::theme_applied);
    QSignalSpy selection(&dialog, &ui::ThemeSettingsDialog::theme_selection_changed);
    for (int i = 0; i < dialog.theme_combo()->count(); ++i) {
        dialog.theme_combo()->setCurrentIndex(i);
    }
    // The loop ends on the last entry, light_yellow.xml, so the parent shows that preview while
    // the manager still reports the starting theme.
    EXPECT_EQ(parent.styleSheet(), preview_sheet("light_yellow.xml"));
    EXPECT_EQ(applied.count() + selection.count(), 0);
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    EXPECT_FALSE(config_exists());
}

TEST_F(ThemeSettingsDialog, ThemeThatFallsBackIsReportedAsAFailureAndTheAppliedThemeStored)
{
    write_config(R"({"theme": "light_red.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    // Unparseable custom file under a known name. It wins the lookup over the built-in theme, so
    // both the preview and the later apply fail on it.
    write_custom("light_blue.xml", "<theme>broken");
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    core::ConsoleCapture cap;
    select(dialog, "light_blue.xml");
    EXPECT_TRUE(cap.contains("Error applying preview theme: "));
    // A failed preview still marks the theme as modified.
    EXPECT_TRUE(dialog.theme_modified());

    QSignalSpy applied(&dialog, &ui::ThemeSettingsDialog::theme_applied);
    DialogRecorder rec;
    dialog.apply_and_close();
    // The fallback is the default theme, not the light_red.xml that was active before. The signal,
    // the config and the dialog's own sheet all follow what was really applied instead of what was
    // selected.
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toString(), "dark_teal.xml");
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().icon, QMessageBox::Warning);
    EXPECT_EQ(rec.last().title, "Error");
    EXPECT_TRUE(rec.last().text.startsWith("Failed to apply theme: ")) << rec.last().text.toStdString();
    EXPECT_TRUE(cap.contains("Error applying theme: "));
    EXPECT_TRUE(read_config().contains("\"theme\": \"dark_teal.xml\""));
    EXPECT_EQ(dialog.styleSheet(), builtin_sheet("dark_teal.xml"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ThemeSettingsDialog, FailedApplyClosesWithoutStoringOrMessage)
{
    write_config(R"({"theme": "light_red.xml"})");
    ui::QtMaterialThemeManager manager(qApp);
    write_custom("light_blue.xml", "<theme>broken");
    // Breaking the default as well leaves the fallback nothing to load, so the apply fails
    // outright. The previous test differs in having a usable fallback.
    write_custom("dark_teal.xml", "<theme>broken");
    QWidget parent;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    select(dialog, "light_blue.xml");
    QSignalSpy applied(&dialog, &ui::ThemeSettingsDialog::theme_applied);
    dialog.apply_and_close(); // the failing handler of the test main refuses any box
    EXPECT_EQ(applied.count(), 0);
    // The config must match its starting bytes, so even a rewrite with the same theme would fail
    // here. The dialog closes as accepted all the same.
    EXPECT_EQ(read_config(), QByteArray(R"({"theme": "light_red.xml"})"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ThemeSettingsDialog, WithoutTheGeneratorTheDialogDoesNothingButReset)
{
    ui::QtMaterialThemeManager manager(qApp);
    // Switched off after the manager is built but before the dialog, so the dialog opens with an
    // empty selector and previews nothing.
    ui::override_stylesheet_generator_for_tests(false);
    QWidget parent;
    core::ConsoleCapture cap;
    ui::ThemeSettingsDialog dialog(&manager, &parent);
    EXPECT_TRUE(cap.lines().first().startsWith("Warning: "));
    EXPECT_EQ(dialog.theme_combo()->count(), 0);
    EXPECT_FALSE(dialog.theme_modified());
    EXPECT_TRUE(parent.styleSheet().isEmpty());
    {
        DialogRecorder rec;
        dialog.reset_to_default();
        EXPECT_EQ(rec.last().title, "Reset");
        dialog.apply_and_close();
        // The single box is the one from reset; apply_and_close() adds none.
        EXPECT_EQ(rec.count(), 1u);
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(config_exists());
    // No preview ever ran, so rejecting must not put a sheet on the parent.
    dialog.reject();
    EXPECT_TRUE(parent.styleSheet().isEmpty());
}

TEST_F(ThemeSettingsDialog, WithoutParentPreviewsChangeNothingButTheDialogStillRestyles)
{
    ui::QtMaterialThemeManager manager(qApp);
    ui::ThemeSettingsDialog dialog(&manager);
    select(dialog, "light_cyan.xml");
    EXPECT_TRUE(dialog.styleSheet().isEmpty());
    // Applied directly on the manager, not through the dialog. The dialog picks the new sheet up
    // by itself, whereas the preview above left it unstyled.
    ASSERT_TRUE(manager.apply_theme("light_amber.xml"));
    EXPECT_EQ(dialog.styleSheet(), builtin_sheet("light_amber.xml"));
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ThemeSettingsDialog, ShowBuildsAFreshDialogPerRequestAndRunsItThroughTheSeam)
{
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    // Guarded pointers turn null when their dialog is destroyed, so they can be checked after the
    // run without touching freed memory.
    QList<QPointer<QDialog>> seen;
    DialogRecorder rec;
    for (int i = 0; i < 2; ++i) {
        // Queued before the call it answers. The lambda stands in for the user: it notes the
        // dialog and its parent, then ends the run as rejected.
        rec.answer_dialog([&](QDialog& d) {
            seen << QPointer<QDialog>(&d);
            EXPECT_EQ(d.parentWidget(), &parent);
            return int(QDialog::Rejected);
        });
        ui::show_theme_settings_dialog(&manager, &parent);
    }
    ASSERT_EQ(rec.count(), 2u);
    EXPECT_EQ(rec.requests()[0].dialog_class, "ui::ThemeSettingsDialog");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].isNull() && seen[1].isNull()); // each deleted once its run ended
    EXPECT_TRUE(parent.findChildren<ui::ThemeSettingsDialog*>().isEmpty());
}

TEST_F(ThemeSettingsDialog, CloseDoesNothingMoreWhenTheDialogIsDeletedWhilePendingEventsRun)
{
    ui::QtMaterialThemeManager manager(qApp);
    QWidget parent;
    // Allocated on the heap because the timer deletes it; a dialog on the stack would be destroyed
    // twice. The parent owns it in case the timer does not fire.
    QPointer<ui::ThemeSettingsDialog> dialog = new ui::ThemeSettingsDialog(&manager, &parent);
    select(*dialog, "light_orange.xml");
    QSignalSpy changed(&manager, &ui::QtMaterialThemeManager::theme_changed);
    QObject context;
    // A zero timer waits until events are processed, which apply_and_close() does before it
    // applies the theme. The dialog is therefore destroyed inside its own method, and that method
    // must not touch its members or go on to apply, store or show a box.
    QTimer::singleShot(0, &context, [&dialog] { delete dialog.data(); });
    dialog->apply_and_close(); // the test main's dialog handler fails the test on any box
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(manager.get_current_theme(), "dark_teal.xml");
    EXPECT_FALSE(config_exists());
}

} // namespace
