#pragma once

#include "core/lock/project_lock_manager.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace core
{

// The write-operation guard: asked just before a project is written (the File menu's switch to a
// created or opened project, the new project wizard's creation). Refuses while the project's lock
// file shows a holder (this instance's own lock included) and, for the current project, while a
// project switch waits for the restart. A refusal shows "Operation Blocked" over the Qt parent (when
// it is a widget) and then throws ProjectLockError. Make one per check; GUI thread only.
class OperationValidator final : public QObject
{
    Q_OBJECT

public:
    explicit OperationValidator(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OperationValidator)

    // Returns true or throws ProjectLockError with the refusal text. `operation_details` takes no
    // part in the decision. An empty target means the project of config.json.
    bool validate_operation(const QString& operation_type, const QString& operation_details = QString(),
                            const QString& target_project_path = QString());

    ProjectLockManager lock_manager;

private:
    void show_readonly_warning(const QVariantMap& lock_info);
    [[noreturn]] void refuse(const QString& text);
};

} // namespace core
