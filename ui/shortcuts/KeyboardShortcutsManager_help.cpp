// The shortcut help dialog: a fixed list of the program's keys and the floating viewers' controls.

#include "ui/shortcuts/KeyboardShortcutsManager.h"

#include "ui/shortcuts/shortcuts_log.h"

#include "core/base/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace ui
{
namespace
{

// Each line with the number of line breaks after it.
const std::pair<const char*, int> HELP_LINES[] = {
    {"# ZEPRA Keyboard Shortcuts", 2},
    {"## Navigation (8 shortcuts)", 2},
    {"**Ctrl+1-8** - Switch between all tabs (Shots, Images, Videos, Assets, Unused, Settings, Logs, Routing)", 2},
    {"## File Operations (9 shortcuts)", 2},
    {"**Ctrl+N** - New Project", 2},
    {"**Ctrl+O** - Open Project", 2},
    {"**Ctrl+S** - Save Project", 2},
    {"**Ctrl+F** - Open File Menu", 2},
    {"**Ctrl+P** - Open Project Menu", 2},
    {"**Ctrl+V** - Open View Menu", 2},
    {"**Ctrl+T** - Open Theme Menu", 2},
    {"**Ctrl+H** - Open Help Menu", 2},
    {"**Ctrl+K** - Keyboard Shortcuts", 2},
    {"**Ctrl+Q** - Exit Application", 3},
    {"## View Operations (2 shortcuts)", 2},
    {"**F5** - Refresh All pages", 2},
    {"**F11** - Toggle Full Screen", 3},
    {"## Help (1 shortcut)", 2},
    {"**F1** - Open Help Documentation (Online)", 3},
    {"## Floating Image Viewer (2 shortcuts)", 2},
    {"**Mouse Wheel Up** - Zoom In (25% increments)", 2},
    {"**Mouse Wheel Down** - Zoom Out (25% increments)", 2},
    {"**Left Mouse Button + Drag** - Pan image when zoomed", 3},
    {"## Floating Video Player (Keyboard Shortcuts)", 2},
    {"**Space Bar** - Toggle Play/Pause (always works, regardless of focus)", 2},
    {"**Mouse Wheel** - Adjust volume up/down (5% increments)", 2},
    {"**Left Arrow** - Step backward one frame", 2},
    {"**Right Arrow** - Step forward one frame", 3},
    {"## Floating 3D Model Viewer (UI Controls)", 2},
    {"**Mouse Drag** - Rotate 3D model", 2},
    {"**Mouse Wheel** - Zoom in/out on model", 2},
    {"## Edit Operations (6 shortcuts)", 2},
    {"**(Only work where applicable)**", 2},
    {"**Ctrl+C** - Copy", 2},
    {"**Ctrl+V** - Paste", 2},
    {"**Ctrl+X** - Cut", 2},
    {"**Ctrl+A** - Select All", 2},
    {"**Delete** - Delete selected item", 2},
    {"**Enter** - Edit selected item", 2},
};

} // namespace

// Joins the entries of HELP_LINES in table order, each followed by its own number of line breaks.
// Two breaks leave one blank line, which Markdown needs to end a paragraph; with a single break,
// neighbouring key lines would run together into one paragraph. The text is fixed and does not
// consult the registry, so a change to the registered keys has to be made in the table as well.
QString KeyboardShortcutsManager::help_text()
{
    QString text;
    for (const auto& [line, breaks] : HELP_LINES) {
        // The count comes first in this constructor, which repeats the character: 3 breaks give
        // "\n\n\n", two blank lines in the source text.
        text += QString::fromUtf8(line) + QString(breaks, QLatin1Char('\n'));
    }
    return text;
}

void KeyboardShortcutsManager::show_shortcuts_help()
{
    // Lives on the stack, so it is destroyed when the method returns, and the widgets and layouts
    // below go with it as its children.
    QDialog dialog(m_main_window);
    dialog.setObjectName(QStringLiteral("keyboard_shortcuts_help"));
    dialog.setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    dialog.resize(600, 400);

    // Has no parent yet; setLayout below hands it to the dialog, together with the button row
    // nested in it.
    auto* layout = new QVBoxLayout();
    auto* text = new QTextEdit(&dialog);
    text->setObjectName(QStringLiteral("help_text"));
    text->setReadOnly(true);
    text->setMarkdown(help_text());
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout();
    // The stretch takes up the spare width and keeps the button at the right edge.
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
    close->setObjectName(QStringLiteral("close_button"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    dialog.setLayout(layout);

    // Blocks until the dialog is closed, so the log line below is written afterwards.
    core::dialogs::run_dialog(dialog);
    shortcuts_log::info(QStringLiteral("Showing keyboard shortcuts help popup"));
}

} // namespace ui
