#include "app/window/page_tabs.h"

#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWidgetItem>

namespace app
{

PageTabs::PageTabs(QWidget* parent) : QTabWidget(parent)
{
    // The tab widget places its page stack when it is shown or resized. A child widget that has
    // never been sized takes its own size hint when first shown, and the stack's is the largest of
    // all its pages: marked as sized, the stack waits for its place instead.
    if (auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        stack->setAttribute(Qt::WA_Resized);
    }
}

bool PageTabs::horizontal() const
{
    return tabPosition() == North || tabPosition() == South;
}

QSize PageTabs::bar_hint(bool least) const
{
    if (tabBarAutoHide() && count() <= 1) {
        return QSize(0, 0);
    }
    return least ? tabBar()->minimumSizeHint() : tabBar()->sizeHint();
}

QSize PageTabs::around(QSize page, QSize bar) const
{
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    const QSize size = horizontal() ? QSize(qMax(page.width(), bar.width()), page.height() + bar.height())
                                    : QSize(page.width() + bar.width(), qMax(page.height(), bar.height()));
    return style()->sizeFromContents(QStyle::CT_TabWidget, &option, size, this);
}

QSize PageTabs::sizeHint() const
{
    const QWidget* page = currentWidget();
    return around(page ? page->sizeHint() : QSize(0, 0), bar_hint(false));
}

QSize PageTabs::minimumSizeHint() const
{
    QWidget* page = currentWidget();
    // A page's least size as a layout takes it: from its hints, its minimum and its size policy.
    return around(page ? QWidgetItem(page).minimumSize() : QSize(0, 0), bar_hint(true));
}

bool PageTabs::hasHeightForWidth() const
{
    const QWidget* page = currentWidget();
    return sizePolicy().hasHeightForWidth() || (page && page->hasHeightForWidth());
}

int PageTabs::heightForWidth(int width) const
{
    const QWidget* page = currentWidget();
    if (!page || !page->hasHeightForWidth()) {
        return -1;
    }
    const QSize frame = around(QSize(0, 0), QSize(0, 0));
    const QSize bar = bar_hint(false);
    const int page_width = width - frame.width() - (horizontal() ? 0 : bar.width());
    return around(QSize(page_width, page->heightForWidth(page_width)), bar).height();
}

} // namespace app
