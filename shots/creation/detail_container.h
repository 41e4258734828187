#pragma once

#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace shots
{

// A container that callers hand to the creation and bulk code for instruction panels: widgets
// are appended to its vertical layout and cleared again (widgets deleted later, on the event loop).
class DetailContainerWrapper final : public QWidget
{
    Q_OBJECT

public:
    explicit DetailContainerWrapper(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DetailContainerWrapper)

    void addWidget(QWidget* widget);
    // Empties the layout at once; its widgets are scheduled for deletion.
    void clear();
    static void clear_layout(QLayout* layout);

    QVBoxLayout* container_layout() const { return m_layout; }

private:
    QVBoxLayout* m_layout = nullptr;
};

} // namespace shots
