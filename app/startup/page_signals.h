#pragma once

#include <QObject>
#include <QString>

namespace app
{

// The main window's signals object: the current page and the section filter, each as one text.
// The main window creates one and keeps it.
class PageSignals final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void page_changed(const QString& page);
    void section_changed(const QString& section);
};

} // namespace app
