#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;

// The modeless dialogs that one owner (a page, a window) has opened and that have not finished:
// the owner keeps hold of each from its show() until its finished signal, and then lets it go
// (deleteLater). The list is a child object of the owner named "_open_modals", so it goes with its
// owner; dialogs still open then are deleted with it.
//
//     connect(dialog, &QDialog::finished, page, &Page::refresh);  // the owner's own reaction first
//     dialog->show();
//     ui::OpenModals::of(page)->add(dialog);
//
// GUI thread only.
namespace ui
{

class OpenModals final : public QObject
{
    Q_OBJECT

public:
    // The owner's list, made on first use; nullptr for no owner.
    static OpenModals* of(QObject* owner);
    // The owner's list if it has one.
    static OpenModals* find(const QObject* owner);

    ~OpenModals() override;
    Q_DISABLE_COPY_MOVE(OpenModals)

    // Holds the dialog until it finishes; then it leaves the list and is deleted later.
    void add(QDialog* dialog);
    // The dialogs still open, in the order they were added.
    QList<QDialog*> dialogs() const;

private:
    explicit OpenModals(QObject* owner);

    QList<QPointer<QDialog>> m_dialogs;
};

} // namespace ui
