/*
 * Ties dialogs to an owner through a named child object that is looked up or created on demand and
 * drops each dialog on its finished signal.
 */
#include "ui/widgets/open_modals.h"

#include <QDialog>

namespace ui
{
namespace
{

const QString LIST_NAME = QStringLiteral("_open_modals");

} // namespace

OpenModals* OpenModals::of(QObject* owner)
{
    if (!owner) {
        return nullptr;
    }
    OpenModals* list = find(owner);
    return list ? list : new OpenModals(owner);
}

OpenModals* OpenModals::find(const QObject* owner)
{
    // Direct children only, so the list of a nested widget is not taken for this owner's.
    return owner ? owner->findChild<OpenModals*>(LIST_NAME, Qt::FindDirectChildrenOnly) : nullptr;
}

OpenModals::OpenModals(QObject* owner) : QObject(owner)
{
    setObjectName(LIST_NAME);
}

OpenModals::~OpenModals()
{
    for (const QPointer<QDialog>& dialog : m_dialogs) {
        // A dialog destroyed elsewhere has nulled its QPointer, and deleting null does nothing.
        delete dialog.data();
    }
}

void OpenModals::add(QDialog* dialog)
{
    if (!dialog) {
        return;
    }
    m_dialogs.append(QPointer<QDialog>(dialog));
    connect(dialog, &QDialog::finished, this, [this, dialog](int) {
        m_dialogs.removeAll(QPointer<QDialog>(dialog));
        // The dialog is still emitting finished here, so deleting it at once would destroy the
        // sender in mid-signal.
        dialog->deleteLater();
    });
}

QList<QDialog*> OpenModals::dialogs() const
{
    QList<QDialog*> open;
    for (const QPointer<QDialog>& dialog : m_dialogs) {
        if (dialog) {
            open.append(dialog.data());
        }
    }
    return open;
}

} // namespace ui
