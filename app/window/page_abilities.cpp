/*
 * Lets a caller use a page's abilities by name through Qt's meta-object system, so the page's
 * class need not be known. The offers functions look for a normalized signature or a property, and
 * the matching call and set functions do the work. Those do not need a prior offers check, because
 * a missing method or a refused property ends in std::runtime_error. Invocations use
 * Qt::DirectConnection, so the page's method has finished when the call returns. No state is kept
 * between calls.
 */
#include "app/window/page_abilities.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QTableWidget>

#include <stdexcept>

namespace app::page_abilities
{
namespace
{

// The signature is compared as text, so it must be in Qt's normalized form: a parameter declared
// `const QString&` is looked up as `QString`, with no spaces. A null object and an absent method
// both give -1, so callers need no null check of their own.
int method_index(const QObject* object, const char* normalized_signature)
{
    return object ? object->metaObject()->indexOfMethod(normalized_signature) : -1;
}

void fail(const char* what)
{
    throw std::runtime_error(what);
}

} // namespace

bool offers_refresh_data(const QObject* page)
{
    return method_index(page, "refresh_data(QString,bool)") >= 0 || method_index(page, "refresh_data(QString)") >= 0
           || method_index(page, "refresh_data()") >= 0;
}

// With a section, a page that has only the no-argument form matches no branch and the call throws;
// a null page does too.
void call_refresh_data(QObject* page, const std::optional<QString>& section, bool skip_section_refresh)
{
    bool ok = false;
    if (!section) {
        if (method_index(page, "refresh_data()") >= 0) {
            ok = QMetaObject::invokeMethod(page, "refresh_data", Qt::DirectConnection);
        } else if (method_index(page, "refresh_data(QString)") >= 0) {
            ok = QMetaObject::invokeMethod(page, "refresh_data", Qt::DirectConnection, Q_ARG(QString, QString()));
        } else if (method_index(page, "refresh_data(QString,bool)") >= 0) {
            // Without a section the caller's skip_section_refresh is not passed on: the call
            // (nullopt, true) reaches the page as an empty section and false.
            ok = QMetaObject::invokeMethod(page, "refresh_data", Qt::DirectConnection, Q_ARG(QString, QString()),
                                           Q_ARG(bool, false));
        }
    } else if (method_index(page, "refresh_data(QString,bool)") >= 0) {
        ok = QMetaObject::invokeMethod(page, "refresh_data", Qt::DirectConnection, Q_ARG(QString, *section),
                                       Q_ARG(bool, skip_section_refresh));
    } else if (method_index(page, "refresh_data(QString)") >= 0) {
        ok = QMetaObject::invokeMethod(page, "refresh_data", Qt::DirectConnection, Q_ARG(QString, *section));
    }
    if (!ok) {
        fail("the page does not take refresh_data with these arguments");
    }
}

bool offers_update_section_filter(const QObject* page)
{
    return method_index(page, "update_section_filter(QString)") >= 0;
}

void call_update_section_filter(QObject* page, const QString& section)
{
    if (!QMetaObject::invokeMethod(page, "update_section_filter", Qt::DirectConnection, Q_ARG(QString, section))) {
        fail("the page does not take update_section_filter");
    }
}

bool offers_section_filter(const QObject* page)
{
    if (!page) {
        return false;
    }
    // Only a declared property counts; a dynamic one has no index in the meta-object.
    const int index = page->metaObject()->indexOfProperty("section_filter");
    return index >= 0 && page->metaObject()->property(index).isWritable();
}

QString section_filter(const QObject* page)
{
    // A null page, a missing property and an empty filter all read as an empty string.
    return page ? page->property("section_filter").toString() : QString();
}

void set_section_filter(QObject* page, const QString& section)
{
    // setProperty returns false for a name the class does not declare, so such a page throws here
    // as well.
    if (!page || !page->setProperty("section_filter", section)) {
        fail("the page's section_filter cannot be set");
    }
}

bool offers_navigate_to_shot(const QObject* page)
{
    return method_index(page, "navigate_to_shot(int,QString)") >= 0
           || method_index(page, "navigate_to_shot(QVariant,QString)") >= 0;
}

void call_navigate_to_shot(QObject* page, const QVariant& shot_id, const QString& shot_name)
{
    bool ok = false;
    // The QVariant form is preferred because the id then passes through unchanged. The int form
    // needs a conversion first: the text "12" becomes 12, while "abc" throws before the page is
    // called.
    if (method_index(page, "navigate_to_shot(QVariant,QString)") >= 0) {
        ok = QMetaObject::invokeMethod(page, "navigate_to_shot", Qt::DirectConnection, Q_ARG(QVariant, shot_id),
                                       Q_ARG(QString, shot_name));
    } else if (method_index(page, "navigate_to_shot(int,QString)") >= 0) {
        bool converted = false;
        const int id = shot_id.toInt(&converted);
        if (!converted) {
            fail("the shot id is not a whole number");
        }
        ok = QMetaObject::invokeMethod(page, "navigate_to_shot", Qt::DirectConnection, Q_ARG(int, id),
                                       Q_ARG(QString, shot_name));
    }
    if (!ok) {
        fail("the page does not take navigate_to_shot");
    }
}

QTableWidget* shots_table(const QObject* page)
{
    if (!page) {
        return nullptr;
    }
    // The property goes first. If it is null or holds some other class, the cast gives nullptr and
    // the search by object name, which covers nested children, still runs.
    if (page->metaObject()->indexOfProperty("shots_table") >= 0) {
        if (auto* table = qobject_cast<QTableWidget*>(page->property("shots_table").value<QObject*>())) {
            return table;
        }
    }
    return page->findChild<QTableWidget*>(QStringLiteral("shots_table"));
}

void set_main_window(QObject* page, QObject* window)
{
    if (page) {
        page->setProperty("main_window", QVariant::fromValue(window));
    }
}

bool offers_signal(const QObject* object, const char* normalized_signature)
{
    return object && object->metaObject()->indexOfSignal(normalized_signature) >= 0;
}

} // namespace app::page_abilities
