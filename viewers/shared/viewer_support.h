#pragma once

#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

// What the floating viewers (image viewer, video player, 3D viewer) share beside their config
// sections (window_config_section.h): the file test, the size text of their information lines,
// the stay-on-top hint and the settings store's write-out. GUI thread.
namespace viewers::viewer_support
{

// One decimal and a unit of B, KB, MB, GB, TB or PB in steps of 1024: "1023.0B", "1.0KB", "12.3MB".
QString format_file_size(qint64 bytes);
// The size of the file as format_file_size writes it; "Unknown" after the console line
// "Error getting file size: <error>" when it cannot be read. Any thread.
QString file_size_text(const QString& file_path);

// A file the viewer may open: it exists, is not empty, and its extension (lower-cased) is one of
// `extensions`; the content is not read. A status that cannot be read prints
// "Error checking <what> file validity: <error>" and refuses.
bool is_valid_viewer_file(const QString& file_path, const QStringList& extensions, const QString& what);

// Adds the stay-on-top hint when it is missing (setting unchanged flags would re-create a shown
// window, which hides it).
void ensure_stays_on_top(QWidget& window);

// Writes the store out; false with `error` when it could not be written.
bool sync_settings(QSettings& settings, QString* error);

} // namespace viewers::viewer_support
