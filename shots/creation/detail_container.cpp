/*
 * Wraps a vertical box layout in a widget and empties it recursively, so nested layouts are
 * cleared together with the widgets inside them.
 */
#include "shots/creation/detail_container.h"

#include <QLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace shots
{

DetailContainerWrapper::DetailContainerWrapper(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout)
{
    setLayout(m_layout);
}

void DetailContainerWrapper::addWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

void DetailContainerWrapper::clear()
{
    clear_layout(m_layout);
}

void DetailContainerWrapper::clear_layout(QLayout* layout)
{
    if (!layout) {
        return;
    }
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Deleting the item below does not delete its widget, so the widget needs its own
            // call.
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clear_layout(nested);
        }
        // For a nested layout the item is the layout itself, freed here once the recursion has
        // emptied it.
        delete item;
    }
}

} // namespace shots
