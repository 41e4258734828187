#pragma once

#include "core/logging/logging_manager.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace storyboard_testing
{

// The metadata loader's log messages written while it lives. The loader logs through the
// process-wide project logger, which the first use here makes in a folder of the test run's own;
// the messages are read back from its log file.
class MetadataLog final
{
public:
    MetadataLog() : m_start(QFile(log_file()).size()) {}
    Q_DISABLE_COPY_MOVE(MetadataLog)

    // The message part of every "[<LEVEL>] ZEPRA.ProjectLogger.Metadata: <message>" line since construction.
    QStringList messages() const
    {
        QFile file(log_file());
        QStringList found;
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_start)) {
            return found;
        }
        static const QString marker = QStringLiteral(" ZEPRA.ProjectLogger.Metadata: ");
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(marker);
            if (at >= 0) {
                found << line.mid(at + marker.size());
            }
        }
        return found;
    }

    int count_containing(const QString& fragment) const
    {
        int count = 0;
        for (const QString& message : messages()) {
            count += message.contains(fragment) ? 1 : 0;
        }
        return count;
    }
    bool contains(const QString& fragment) const { return count_containing(fragment) > 0; }

private:
    static QString log_file()
    {
        static QTemporaryDir folder;
        static const QString path = [] {
            core::get_project_logger(folder.path());
            return QDir(folder.path()).filePath(QStringLiteral("logs/project_log.log"));
        }();
        return path;
    }

    qint64 m_start = 0;
};

} // namespace storyboard_testing
