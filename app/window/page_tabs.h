#pragma once

#include <QTabWidget>

namespace app
{

// The main window's tab widget: a QTabWidget whose size hints are those of its current page and its
// tab bar. Qt's own take the largest of every page, which lays out the page of each hidden tab
// (all of its text shaped, every wrapped label measured for its height) before the window's first
// frame can be painted, and again at every change of style. The window's size and minimum are set
// explicitly and it has no dock widgets, so the hints of pages that are not shown change nothing on
// the screen: a page is laid out when it is first shown. GUI thread only.
class PageTabs final : public QTabWidget
{
    Q_OBJECT

public:
    explicit PageTabs(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PageTabs)

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    bool horizontal() const;
    // The tab bar's hint (`least`: its minimum hint); none while it hides itself.
    QSize bar_hint(bool least) const;
    // The tab widget's hint around a page of hint `page` beside a tab bar of hint `bar`.
    QSize around(QSize page, QSize bar) const;
};

} // namespace app
