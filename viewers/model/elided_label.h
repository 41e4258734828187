#pragma once

#include <QLabel>

// A one-line plain-text label that never asks for more width than it is given: a text longer than
// its width is drawn cut short with "…" at its end, and shown whole in the label's tool tip, so that
// a long text neither widens the window nor runs under the widgets beside it. text() is always the
// whole text. GUI thread only.
namespace viewers
{

class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it is drawn at the label's present width.
    QString shown_text() const;
    bool is_elided() const { return shown_text() != text(); }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace viewers
