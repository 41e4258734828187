#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QObject;
class QTableWidget;

// How the main window asks a page what it offers, without knowing the page's class. A page makes
// an ability known through Qt's meta-object system:
//   - `Q_INVOKABLE void refresh_data(const QString& section = QString(), bool skip_section_refresh = false)`
//     (the one-argument and no-argument forms are found too);
//   - `Q_INVOKABLE void update_section_filter(const QString& section)`;
//   - `Q_PROPERTY(QString section_filter READ ... WRITE ...)`;
//   - `Q_INVOKABLE void navigate_to_shot(int shot_id, const QString& shot_name)` (or a QVariant id);
//   - the shot table: a child QTableWidget named "shots_table", or a `shots_table` property;
//   - `main_window`: a `QObject*` property (a dynamic one is set when the page declares none);
//   - the signals `navigate_to_image_storyboard_signal(int, QString)` and
//     `navigate_to_video_storyboard_signal(int, QString)`.
// Every call runs directly on the caller's (GUI) thread; a failing call throws std::runtime_error.
namespace app::page_abilities
{

bool offers_refresh_data(const QObject* page);
// `section` no value: the no-argument form. With a section: the two-argument form when the page
// has it, otherwise the one-argument form.
void call_refresh_data(QObject* page, const std::optional<QString>& section, bool skip_section_refresh);

bool offers_update_section_filter(const QObject* page);
void call_update_section_filter(QObject* page, const QString& section);

bool offers_section_filter(const QObject* page);
QString section_filter(const QObject* page);
void set_section_filter(QObject* page, const QString& section);

bool offers_navigate_to_shot(const QObject* page);
void call_navigate_to_shot(QObject* page, const QVariant& shot_id, const QString& shot_name);

// The page's shot table, or nullptr.
QTableWidget* shots_table(const QObject* page);

void set_main_window(QObject* page, QObject* window);

// True when the object has a signal with that exact signature, e.g. "navigate_to_image_storyboard_signal(int,QString)".
bool offers_signal(const QObject* object, const char* normalized_signature);

} // namespace app::page_abilities
