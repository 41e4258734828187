#pragma once

#include <QWidget>

#include <functional>

namespace ui
{

// Runs `work` once the window of `context` has put its first frame on the screen, so that work a
// page defers while the window opens (the hidden storyboards' first cards) does not keep the
// window black. A window that is not shown, or whose frame is on the screen already, does not
// hold the work back: it runs once events are next handled. Nothing runs once `context` is gone.
// GUI thread only.
void after_first_frame(QWidget* context, std::function<void()> work);

} // namespace ui
