/*
 * Decides whether a project may be written by two tests in turn: first the lock file of the target
 * project, then the pending project switch reported by the lock manager. The first refuses
 * whatever the operation; the second lets reads through with a warning and otherwise stops only
 * calls without a target. A refusal is a throw, so validate_operation never returns false.
 */
#include "core/lock/operation_validator.h"

#include "core/base/console.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"

#include <QWidget>

namespace core
{
namespace
{

// A map entry as text: "unknown" when the entry is absent, "None" when it holds no value.
QString entry_text(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return QStringLiteral("unknown");
    if (!it->isValid() || it->isNull())
        return QStringLiteral("None");
    // QVariant's own text for a bool would be lower case, "true" or "false".
    if (it->typeId() == QMetaType::Bool)
        return it->toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return it->toString();
}

} // namespace

OperationValidator::OperationValidator(QObject* parent) : QObject(parent) {}

bool OperationValidator::validate_operation(const QString& operation_type, const QString& /*operation_details*/,
                                            const QString& target_project_path)
{
    // With neither a target nor a configured project the path is empty, and only the switch test
    // below applies.
    const QString project =
        target_project_path.isEmpty() ? lock_manager.get_current_project_path() : target_project_path;
    if (!project.isEmpty()) {
        QString refusal;
        try {
            const QVariantMap state = lock_manager.is_project_locked(project);
            if (state.value(QStringLiteral("locked"), false).toBool()) {
                refusal = lock_refusal_text(
                    operation_type, state.value(QStringLiteral("locked_by"), QStringLiteral("unknown")).toString(),
                    state.value(QStringLiteral("locked_at"), QString()).toString());
            }
        } catch (const std::exception& e) {
            console(QString("Error checking network lock: " + error_text(e)));
        }
        // Kept out of the try so that the exception reaches the caller and not the handler above.
        if (!refusal.isEmpty())
            refuse(refusal);
    }

    const QVariantMap info = lock_manager.get_lock_info();
    if (!info.value(QStringLiteral("locked"), false).toBool())
        return true;
    // Case does not matter: "Read" and "READ" pass too, but only after the lock file test above.
    if (operation_type.toLower() == QLatin1String("read")) {
        show_readonly_warning(info);
        return true;
    }
    // A named project passes even during a switch; an empty target, meaning the current project,
    // is refused.
    if (!target_project_path.isEmpty())
        return true;
    refuse(QString(
        "Cannot perform '" + operation_type + "' operation during project switching. Project is locked for reason: " +
        entry_text(info, QStringLiteral("reason")) + ". Please restart ZEPRA to complete the project switch."));
}

void OperationValidator::show_readonly_warning(const QVariantMap& lock_info)
{
    const QString text = QString("Project switching in progress - operating in read-only mode.\n\nReason: " +
                                 entry_text(lock_info, QStringLiteral("reason")) +
                                 "\nStarted: " + entry_text(lock_info, QStringLiteral("locked_at")) +
                                 "\n\nWrite operations are temporarily disabled to prevent data corruption.");
    console(QString("WARNING: " + text));
    if (parent())
        dialogs::warning(qobject_cast<QWidget*>(parent()), QStringLiteral("Read-Only Mode"), text);
}

void OperationValidator::refuse(const QString& text)
{
    // A parent that is not a widget casts to null, so the box has no owner window; without a
    // parent only the exception tells of the refusal.
    if (parent())
        dialogs::critical(qobject_cast<QWidget*>(parent()), QStringLiteral("Operation Blocked"), text);
    throw ProjectLockError(text);
}

} // namespace core
