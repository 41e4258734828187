#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support
{

// A temporary folder that a test fills as a project (or as anything else); removed afterwards.
class TempProject final
{
public:
    TempProject();
    Q_DISABLE_COPY_MOVE(TempProject)

    QString path() const { return m_dir.path(); }
    // Absolute path of a file or folder inside.
    QString file(const QString& relative) const;

    // Creates data/, data/csv, data/backup, data/saves, logs/, media/ with characters/, locations/, other/.
    void make_layout() const;
    // Creates a folder (with parents).
    void mkdir(const QString& relative) const;
    // Writes bytes to a file (creating its folder).
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
