#pragma once

#include <QString>
#include <QStringList>

// Empty placeholder take files and the clean-up of what one operation created.
namespace shots
{

// Creates `path` empty when absent (`created` true); an existing file keeps its content and only
// gets the current modification time. A symbolic link in the file's place is refused, so that
// nothing is created or touched wherever it points. False with `error` on failure.
bool ensure_placeholder_file(const QString& path, bool* created, QString* error);

// What one operation made on disk, so that a failure can take exactly that back.
class CreatedMedia final
{
public:
    void add_folder(const QString& folder) { m_folders << folder; }
    void add_file(const QString& file) { m_files << file; }
    bool empty() const { return m_folders.isEmpty() && m_files.isEmpty(); }

    // Removes the recorded files, then the recorded folders (without following symbolic links),
    // newest first. Returns false when something could not be removed.
    bool remove_all(QString* error = nullptr);
    void forget();

private:
    QStringList m_folders;
    QStringList m_files;
};

} // namespace shots
