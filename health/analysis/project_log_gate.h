#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>

// The health analysis's lines in the project log (a warning for each orphaned asset folder and
// empty folder it finds). The Routing page shares one gate with all its runs and closes it when it
// stops, before the window releases the project's lock: from then on a line of a run that is still
// going is dropped, however far the run has got. close() waits only for the one line being written.
// Any thread.
namespace health
{

class ProjectLogGate final
{
public:
    ProjectLogGate() = default;
    Q_DISABLE_COPY_MOVE(ProjectLogGate)

    // One warning of `module` through the project logger of `project_path`, unless the gate is
    // closed; throws what the project logger throws.
    void warning(const QString& project_path, const QString& module, const QString& message);

    void close();
    bool is_closed() const;

private:
    mutable QMutex m_mutex;
    bool m_closed = false;
};

} // namespace health
