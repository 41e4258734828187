// The shared part of the takes windows: the shot, the grid and its tile records, the button rows,
// the delete confirmation, the add dialog run and the double-click on a tile.

#include "storyboard/gallery/takes_window.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/store/shot_store.h"
#include "storyboard/gallery/takes_window_host.h"

#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <exception>

namespace storyboard
{
namespace
{

// The parent owns the button. A null style leaves the button with the style it inherits.
QPushButton* make_button(const QString& text, const char* object_name, const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    if (style) {
        button->setStyleSheet(QString::fromLatin1(style));
    }
    return button;
}

constexpr const char* ADD_STYLE = "background-color: #4CAF50; color: white;";

} // namespace

TakesWindow::TakesWindow(TakesKind kind, const QString& shot_name, std::optional<qint64> shot_id,
                         const QString& project_path, QWidget* parent)
    : QDialog(parent), m_kind(std::move(kind)), m_shot_name(shot_name), m_shot_id(shot_id),
      m_project_path(project_path), m_db_path(core::project_db_path(project_path))
{
    // The nearest parent that hosts takes windows is the gallery the window calls back.
    for (QObject* object = parent; object; object = object->parent()) {
        // TakesWindowHost is not a QObject, so the cast goes across from the parent object to its
        // other base. Both pointers are kept: one to call through, the other because a QPointer
        // can only guard a QObject.
        if (auto* host = dynamic_cast<TakesWindowHost*>(object)) {
            m_host = host;
            m_host_object = object;
            break;
        }
    }
    // Read once, after the initializer list has set the database path, id and name that the lookup
    // uses; build_header shows this stored value.
    m_section = get_shot_section();
}

TakesWindow::~TakesWindow() = default;

// The plain host pointer is not reset when the gallery is destroyed, but the guarded object
// pointer is. Callers go through here each time and do not keep the result.
TakesWindowHost* TakesWindow::host() const
{
    return m_host_object ? m_host : nullptr;
}

QString TakesWindow::get_shot_section()
{
    return core::read_shot_section(m_db_path, m_shot_id, m_shot_name);
}

// A count that cannot be read is logged and taken as 0, so a failed read forbids the deletion. One
// take gives false, two give true.
bool TakesWindow::can_delete_take()
{
    if (!m_shot_id) {
        return false;
    }
    QString error;
    const std::optional<qint64> count =
        core::read_take_count(m_db_path, *m_shot_id, QLatin1String(m_kind.take_type), &error);
    if (!count) {
        core::console(QStringLiteral("Error checking %1 take deletion safety: ").arg(QLatin1String(m_kind.noun)) +
                      error);
    }
    return count.value_or(0) > 1;
}

bool TakesWindow::star_take(const QString& take_id)
{
    if (!m_shot_id) {
        return false;
    }
    // The host comes first, and its refusal is final: the kind's own starring is not tried after
    // it.
    if (TakesWindowHost* gallery = host()) {
        return gallery->star_take(*m_shot_id, take_id, m_shot_name);
    }
    return m_kind.star(m_project_path, *m_shot_id, take_id, m_shot_name);
}

QLabel* TakesWindow::build_header(const QString& first_line)
{
    QString text = first_line;
    if (!m_section.isEmpty() && m_section != QLatin1String("Unknown")) {
        text += QStringLiteral("\nSection: ") + m_section;
    }
    auto* header = new QLabel(text, this);
    header->setObjectName(QStringLiteral("header_label"));
    // Plain text, so that a shot or section name holding "<" or "&" is shown as typed.
    header->setTextFormat(Qt::PlainText);
    header->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    return header;
}

QScrollArea* TakesWindow::build_grid(Qt::Alignment alignment)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_grid_widget = new QWidget();
    m_grid_layout = new QGridLayout(m_grid_widget);
    m_grid_layout->setAlignment(alignment);
    // The layout is set on the grid widget before the scroll area takes it, as QScrollArea
    // requires; from here the scroll area owns the widget.
    scroll->setWidget(m_grid_widget);
    return scroll;
}

void TakesWindow::build_bottom_buttons(bool add_first)
{
    // A shot without takes, or whose last take lost its file, still gets its way to add takes.
    const auto make_add = [this] {
        // Hidden explicitly, so that showing the window does not show the button with the other
        // children.
        m_bottom_add_button = make_button(QStringLiteral("Add Take…"), "add_button", ADD_STYLE, this);
        m_bottom_add_button->hide();
        connect(m_bottom_add_button, &QPushButton::clicked, this, [this] { add_take(); });
    };
    if (add_first) {
        make_add();
    }
    m_close_button = new QPushButton(QStringLiteral("✕ Close"), this);
    m_close_button->setObjectName(QStringLiteral("close_button"));
    if (!add_first) {
        make_add();
    }
}

// The buttons belong to the tile and go with it. The row is returned without a parent, so the
// caller has to add it to a layout of the tile.
QHBoxLayout* TakesWindow::build_tile_buttons(QFrame* tile, const TileButtons& buttons, const QString& path,
                                             const std::function<void()>& star, const std::function<void()>& replace)
{
    auto* row = new QHBoxLayout();
    if (buttons.spacing >= 0) {
        row->setSpacing(buttons.spacing);
    }
    auto* select =
        make_button(buttons.starred ? QStringLiteral("⭐") : QStringLiteral("☆"), buttons.star_name, nullptr, tile);
    connect(select, &QPushButton::clicked, this, star);
    row->addWidget(select);
    auto* change =
        make_button(buttons.replace_text, "replace_button", "background-color: #2196F3; color: white;", tile);
    connect(change, &QPushButton::clicked, this, replace);
    row->addWidget(change);
    if (buttons.deletable) {
        auto* remove = make_button(QStringLiteral("🗑️ Delete"), "delete_button",
                                   "background-color: #F44336; color: white;", tile);
        // The path is captured by value: the click comes long after the caller's string may be
        // gone.
        connect(remove, &QPushButton::clicked, this, [this, path] { confirm_delete_take(path); });
        row->addWidget(remove);
    }
    if (buttons.carries_add) {
        auto* add = make_button(QStringLiteral("Add Take…"), "add_button", ADD_STYLE, tile);
        connect(add, &QPushButton::clicked, this, [this] { add_take(); });
        row->addWidget(add);
    }
    return row;
}

// The records go first, so no lookup finds a tile that is being removed. Grid items that hold no
// widget stay in the layout.
void TakesWindow::clear_grid()
{
    m_tiles.clear();
    // Walks backwards because takeAt moves the later items down by one; the indexes still to visit
    // stay valid.
    for (int i = m_grid_layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_grid_layout->itemAt(i);
        if (QWidget* widget = item ? item->widget() : nullptr) {
            // Deletes only the layout's item; the widget itself is still owned by the grid widget.
            delete m_grid_layout->takeAt(i);
            widget->hide();
            core::cancel_background_tasks(widget);
            // Deferred, because the grid may be cleared from a click on a button inside one of
            // these tiles, whose handler is still running. Hiding the widget first keeps the old
            // tile from showing until it is destroyed.
            widget->deleteLater();
        }
    }
}

void TakesWindow::place_tile(std::unique_ptr<TakeTile> tile, int row, int column)
{
    // The frame must be set by now; adding it makes the grid widget its parent. The record is
    // moved last because the lines before still read it.
    m_grid_layout->addWidget(tile->frame, row, column);
    if (tile->opener) {
        tile->opener->installEventFilter(this);
    }
    m_tiles.push_back(std::move(tile));
}

QList<QFrame*> TakesWindow::tiles() const
{
    QList<QFrame*> found;
    for (const std::unique_ptr<TakeTile>& tile : m_tiles) {
        // The frame pointers are guarded, so a frame destroyed elsewhere reads as null and is left
        // out.
        if (tile->frame) {
            found << tile->frame.data();
        }
    }
    return found;
}

const TakeTile* TakesWindow::tile_record(const QObject* widget) const
{
    for (const std::unique_ptr<TakeTile>& tile : m_tiles) {
        // The null check matters: a guarded pointer whose widget is gone equals null, so a null
        // argument would otherwise match a dead tile.
        if (widget && (tile->frame == widget || tile->opener == widget)) {
            return tile.get();
        }
    }
    return nullptr;
}

TakeTile* TakesWindow::tile_record(const QObject* widget)
{
    // Reuses the const lookup. Dropping const is allowed because the window holds the records as
    // non-const objects.
    return const_cast<TakeTile*>(std::as_const(*this).tile_record(widget));
}

// A refusal and an exception from the kind end in the same error box, and the tiles then stay as
// they are. After a success the tiles are reloaded once the user has closed the message.
void TakesWindow::confirm_delete_take(const QString& path)
{
    const QMessageBox::StandardButton answer = core::dialogs::question(
        this, QStringLiteral("Delete Take"), m_kind.delete_question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    QString error;
    bool zeroed = false;
    try {
        zeroed = zero_out_take(path, &error);
    } catch (const std::exception& e) {
        error = core::error_text(e);
    }
    if (!zeroed) {
        core::dialogs::critical(this, QStringLiteral("Error"), QStringLiteral("Failed to delete take: ") + error);
        return;
    }
    core::dialogs::information(this, QStringLiteral("Take Removed"), m_kind.delete_done);
    reload_tiles();
}

void TakesWindow::add_take()
{
    try {
        auto dialog = core::dialogs::Owned<QDialog>::adopt(create_add_dialog());
        // The kind may return no dialog; that counts as a cancel, and nothing is reloaded.
        if (!dialog.get() || core::dialogs::run_dialog(dialog) != QDialog::Accepted) {
            return;
        }
        reload_tiles();
        core::dialogs::information(this, QStringLiteral("Success"), m_kind.added_text);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error adding takes: ") + core::error_text(e));
    }
}

bool TakesWindow::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const TakeTile* tile = tile_record(obj);
        // A record is also found by its frame, so the opener is compared again: only a
        // double-click on the opener itself opens the take. A tile without a path or id lets the
        // event through.
        if (tile && tile->opener == obj && !tile->path.isEmpty() && !tile->take_id.isEmpty() &&
            (!m_kind.open_needs_file || QFileInfo::exists(tile->path))) {
            core::console(QStringLiteral("Double-clicked on take %1: %2, path: %3")
                              .arg(QLatin1String(m_kind.noun), tile->take_id, tile->path));
            if (TakesWindowHost* gallery = host()) {
                gallery->open_take(tile->path);
            }
            // The double-click is consumed even when no host is there to open the take.
            return true;
        }
    }
    return QDialog::eventFilter(obj, event);
}

} // namespace storyboard
