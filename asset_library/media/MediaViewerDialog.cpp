// The asset media dialog: its window, the listing of the asset folder, the tiles and their
// previews, double-clicks on previews, the rebuild of the grid and the handling of a close request.

#include "asset_library/media/MediaViewerDialog.h"

#include "asset_library/gallery/AssetCardWidget.h"
#include "asset_library/gallery/thumbnail_lookup.h"
#include "asset_library/media/Plotly3DViewer.h"
#include "asset_library/media/asset_media_files.h"
#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace asset_library
{
namespace
{

// Room the dialog keeps on the screen beside its scroll area: the window frame, the title, the
// buttons below the grid.
constexpr int SCREEN_ROOM_WIDTH = 80;
constexpr int SCREEN_ROOM_HEIGHT = 220;
// Lower bounds for the scroll area's limit, so that a very small screen cannot push the limit
// towards zero or below it.
constexpr int MIN_SCROLL_WIDTH = 240;
constexpr int MIN_SCROLL_HEIGHT = 180;

// Dynamic properties that tie a preview to its file. The preview builders set one of them on both
// the label and the frame around it, and eventFilter reads them to decide which viewer a
// double-click opens.
const char* const IMAGE_PATH_PROPERTY = "image_path";
const char* const MODEL_PATH_PROPERTY = "model_path";

// A scroll area that asks for the whole grid, up to what the screen holds; beyond that it scrolls.
class BoundedScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // With a limit of 1840 x 820, a frame of 1 and a grid asking for 900 x 1000, wanted becomes
    // 902 x 1002. That is too high, so the width grows by the vertical bar, and the result is cut
    // to 820 in height.
    QSize sizeHint() const override
    {
        const QSize limit = screen_limit();
        QSize wanted = widget() ? widget()->sizeHint() : QSize(MIN_SCROLL_WIDTH, MIN_SCROLL_HEIGHT);
        wanted += QSize(2 * frameWidth(), 2 * frameWidth());
        if (wanted.height() > limit.height()) {
            // The vertical bar takes its width from the viewport. Without this extra room the last
            // column would be squeezed or a horizontal bar would appear as well. The width is
            // tested afterwards, so that test already includes the bar.
            wanted.rwidth() += verticalScrollBar()->sizeHint().width();
        }
        if (wanted.width() > limit.width()) {
            wanted.rheight() += horizontalScrollBar()->sizeHint().height();
        }
        return wanted.boundedTo(limit);
    }

private:
    QSize screen_limit() const
    {
        // Falls back from the widget's own screen to the primary one, then to a fixed size, so
        // that a limit exists even when no screen is known.
        const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
        const QSize available = shown_on ? shown_on->availableGeometry().size() : QSize(1280, 800);
        return (available - QSize(SCREEN_ROOM_WIDTH, SCREEN_ROOM_HEIGHT))
            .expandedTo(QSize(MIN_SCROLL_WIDTH, MIN_SCROLL_HEIGHT));
    }
};

struct ButtonColours
{
    const char* normal;
    const char* hover;
    const char* pressed;
};

// A tile's white, bold button on its own colour.
QPushButton* coloured_button(const QString& text, ButtonColours colours, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // The normal colour fills both places marked %1, background and border, so the border does not
    // stand out until the button is hovered or pressed.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %1; "
                       "border-radius: 3px; padding: 5px; font-weight: bold; }"
                       "QPushButton:hover { background-color: %2; }"
                       "QPushButton:pressed { background-color: %3; }")
            .arg(QLatin1String(colours.normal), QLatin1String(colours.hover), QLatin1String(colours.pressed)));
    return button;
}

// Only the kinds without a picture come here from create_preview; images and models are handled
// before it, and whatever is neither video nor audio reads as a plain file.
QString kind_text(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Video:
        return QStringLiteral("🎥 Video");
    case MediaKind::Audio:
        return QStringLiteral("🎵 Audio");
    default:
        return QStringLiteral("📄 File");
    }
}

} // namespace

// The window must be built before the listing, which puts tiles into m_media_grid and measures
// m_scroll_area. As the listing runs in the constructor, the "No Media" warning can come up before
// the dialog itself is shown.
MediaViewerDialog::MediaViewerDialog(const QString& project_path, const QString& asset_name, const QString& asset_type,
                                     const QString& asset_folder_path, AssetPageActions actions, QWidget* parent)
    : QDialog(parent), m_project_path(project_path), m_asset_name(asset_name), m_asset_type(asset_type),
      m_asset_folder_path(asset_folder_path), m_actions(std::move(actions))
{
    setWindowTitle(QStringLiteral("Media for ") + m_asset_name);
    setup_ui();
    load_media_files();
}

MediaViewerDialog::~MediaViewerDialog() = default;

QString MediaViewerDialog::get_db_path() const
{
    return core::project_db_path(m_project_path);
}

// ---- the window ----

void MediaViewerDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QStringLiteral("Media for ") + m_asset_name, this);
    title->setObjectName(QStringLiteral("title_label"));
    // Asset names are shown literally; by default a label would render a name that looks like
    // markup as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: bold; }"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    m_scroll_area = new BoundedScrollArea(this);
    m_scroll_area->setObjectName(QStringLiteral("media_scroll_area"));
    // Lets the grid container follow the viewport's size instead of staying at its own size hint.
    m_scroll_area->setWidgetResizable(true);
    m_grid_container = new QWidget(m_scroll_area);
    m_media_grid = new QGridLayout(m_grid_container);
    m_scroll_area->setWidget(m_grid_container);
    // The stretch factor gives the scroll area the spare height when the user enlarges the window;
    // the title and the buttons keep theirs.
    layout->addWidget(m_scroll_area, 1);

    m_add_media_button = new QPushButton(QStringLiteral("Add Media"), this);
    m_add_media_button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #4CAF50; color: white; border: 1px solid #4CAF50; border-radius: 3px; "
        "padding: 5px 10px; font-weight: bold; }"
        "QPushButton:hover { background-color: #45a049; }"
        "QPushButton:pressed { background-color: #3d8b40; }"));
    connect(m_add_media_button, &QPushButton::clicked, this, &MediaViewerDialog::add_media);
    layout->addWidget(m_add_media_button);

    m_close_button = new QPushButton(QStringLiteral("Close"), this);
    // accept() runs through done(), which sets m_finishing, so this button ends the dialog at
    // once, without the delay that closeEvent puts on a window close request.
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_close_button);
}

// ---- listing the folder ----

void MediaViewerDialog::load_media_files()
{
    setStyleSheet(QStringLiteral("QDialog { } QLabel { } QPushButton:hover { } "
                                 "QPushButton:pressed { background-color: palette(highlight); }"));
    const QDir folder(m_asset_folder_path);
    if (!QFileInfo::exists(m_asset_folder_path)) {
        // The window is fitted before the warning, so that after a rebuild it has already shrunk
        // to the empty grid while the box is open.
        fit_to_grid();
        core::dialogs::warning(this, QStringLiteral("No Media"),
                               QStringLiteral("No media files found for this asset.\nFolder: ") +
                                   QDir::toNativeSeparators(m_asset_folder_path));
        return;
    }
    // By name: the order of a directory listing is arbitrary on Linux file systems.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    m_media_files.clear();
    for (const QFileInfo& entry : entries) {
        if (entry.isFile()) { // links followed: a link to a file counts, a broken one does not
            // This spelling of the path is the one the tile hands on to its preview and to the
            // star, replace and delete operations.
            m_media_files << QDir::toNativeSeparators(folder.filePath(entry.fileName()));
        }
    }
    // Tiles are appended after those already in m_media_widgets, and nothing here removes old
    // ones. A second listing therefore needs the clearing that _complete_refresh does first, or
    // every file would get another tile.
    for (const QString& file : std::as_const(m_media_files)) {
        add_media_file_to_grid(file);
    }
    fit_to_grid();
}

void MediaViewerDialog::fit_to_grid()
{
    // The window takes the size its layout asks for after every listing: a row more grows it,
    // a row or column less shrinks it, so that no tile hides behind scroll bars and none
    // stretches across room that the others left. Beyond the screen the scroll area scrolls.
    // Tiles added to an open window would be shown only by a queued call of their layout and
    // left out of the measure until then: they are shown first.
    if (isVisible()) {
        for (QFrame* tile : std::as_const(m_media_widgets)) {
            tile->show();
        }
    }
    // The order matters: style sheets must be applied before anything is measured, the grid must
    // drop its cached sizes, and the scroll area must tell the dialog's layout that its hint
    // changed. Only then does sizeHint() give the size for the present tiles.
    ensurePolished();
    m_media_grid->invalidate();
    m_scroll_area->updateGeometry();
    resize(sizeHint());
}

// ---- the tiles ----

void MediaViewerDialog::add_media_file_to_grid(const QString& file_path)
{
    const QString file_name = QFileInfo(file_path).fileName();
    // One database lookup per tile. A failure is printed and the tile gets the empty star, so a
    // database problem does not keep the files from being listed.
    const bool starred = is_starred_safe(file_path);

    auto* tile = new QFrame(m_grid_container);
    tile->setFrameStyle(QFrame::Box);
    tile->setStyleSheet(QStringLiteral("QFrame { border: 2px solid palette(highlight); border-radius: 8px; "
                                       "padding: 5px; margin: 5px; }"
                                       "QFrame:hover { border-color: palette(highlight); }"));
    auto* layout = new QVBoxLayout(tile);

    auto* name_label = new QLabel(file_name, tile);
    name_label->setObjectName(QStringLiteral("file_name_label"));
    name_label->setTextFormat(Qt::PlainText);
    name_label->setAlignment(Qt::AlignCenter);
    name_label->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    layout->addWidget(name_label);

    // Both helpers return widgets without a parent; adding them to the layout makes them children
    // of the tile, which then deletes them.
    layout->addWidget(create_preview(file_path));
    layout->addWidget(build_tile_buttons(file_path, starred));

    // The tile's index is the number of tiles before it, so it must be read before the append.
    // Index 5 with four columns goes to row 1, column 1, which is the second place of the second
    // row.
    const auto n = static_cast<int>(m_media_widgets.size());
    m_media_grid->addWidget(tile, n / GRID_COLUMNS, n % GRID_COLUMNS);
    m_media_widgets.append(tile);
}

QWidget* MediaViewerDialog::build_tile_buttons(const QString& file_path, bool starred)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* star = new QPushButton(starred ? QStringLiteral("⭐") : QStringLiteral("☆"), row);
    star->setObjectName(QStringLiteral("star_button"));
    // The path is captured by value because the button is clicked long after this call has
    // returned. The same holds for the two buttons below.
    connect(star, &QPushButton::clicked, this, [this, file_path] { toggle_star(file_path); });

    QPushButton* replace = coloured_button(QStringLiteral("Replace"), {"#2196F3", "#1976D2", "#1565C0"}, row);
    replace->setObjectName(QStringLiteral("replace_button"));
    connect(replace, &QPushButton::clicked, this, [this, file_path] { replace_media(file_path); });

    QPushButton* remove = coloured_button(QStringLiteral("Delete"), {"#F44336", "#da190b", "#b71c1c"}, row);
    remove->setObjectName(QStringLiteral("delete_button"));
    connect(remove, &QPushButton::clicked, this, [this, file_path] { delete_media(file_path); });

    layout->addWidget(star);
    layout->addWidget(replace);
    layout->addWidget(remove);
    return row;
}

// ---- previews ----

QWidget* MediaViewerDialog::create_preview(const QString& file_path)
{
    // Picks the builder by file kind. Images and models get a frame that reacts to double-clicks;
    // the other kinds get a text label with neither property nor event filter, so a double-click
    // there opens nothing.
    const MediaKind kind = media_kind(file_path);
    if (kind == MediaKind::Image) {
        return create_image_preview_for_media(file_path);
    }
    if (kind == MediaKind::Model) {
        return create_3d_thumbnail_preview_for_media(file_path);
    }
    auto* label = new QLabel(kind_text(kind));
    label->setObjectName(QStringLiteral("kind_label"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 4px; padding: 5px; "
                                        "color: palette(text); font-size: 14px; }"));
    return label;
}

// Builds the container, an inner frame and a label covering it. It returns the container and hands
// the label out through the pointer, which must not be null. Callers reach the inner frame as the
// label's parent, so that nesting must stay if the layout changes.
QFrame* MediaViewerDialog::make_preview_frame(const QString& inner_name, QLabel** label, const QString& label_name)
{
    auto* container = new QFrame;
    container->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    container->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 6px;"));

    auto* inner = new QFrame(container);
    inner->setObjectName(inner_name);
    inner->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    inner->setCursor(Qt::PointingHandCursor);
    inner->setGeometry(1, 1, PREVIEW_WIDTH - 2, PREVIEW_HEIGHT - 2);

    *label = new QLabel(inner);
    (*label)->setObjectName(label_name);
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    (*label)->setCursor(Qt::PointingHandCursor);
    (*label)->setGeometry(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);

    // The label covers the inner frame and normally gets the clicks. Watching both means a
    // double-click is noticed whichever of the two receives it.
    inner->installEventFilter(this);
    (*label)->installEventFilter(this);
    return container;
}

QWidget* MediaViewerDialog::create_image_preview_for_media(const QString& file_path)
{
    QLabel* label = nullptr;
    QFrame* container =
        make_preview_frame(QStringLiteral("image_preview_widget"), &label, QStringLiteral("image_label"));
    // The picture is loaded from the resolved path, while the property below keeps the path as
    // given; eventFilter resolves it again when the double-click comes.
    const QString source = core::media_file_path(m_project_path, file_path);
    AssetCardWidget::show_picture_later(label, source, QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT),
                                        QStringLiteral("❌ Load Error"));
    label->parentWidget()->setProperty(IMAGE_PATH_PROPERTY, file_path);
    label->setProperty(IMAGE_PATH_PROPERTY, file_path);
    return container;
}

QWidget* MediaViewerDialog::create_3d_thumbnail_preview_for_media(const QString& file_path)
{
    QLabel* label = nullptr;
    QFrame* container =
        make_preview_frame(QStringLiteral("3d_thumbnail_widget"), &label, QStringLiteral("thumbnail_label"));
    // Without a stored thumbnail the label shows a text instead. The model path is attached in
    // both cases, so the double-click works before any thumbnail exists.
    const std::optional<QString> thumbnail = get_cached_thumbnail(file_path);
    if (thumbnail && QFileInfo::exists(*thumbnail)) {
        AssetCardWidget::show_picture_later(label, *thumbnail, QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT),
                                            QStringLiteral("3D Model\n(Thumbnail Error)"));
    } else {
        label->setText(QStringLiteral("🎬 3D Model\n(Double-click to view)"));
    }
    label->parentWidget()->setProperty(MODEL_PATH_PROPERTY, file_path);
    label->setProperty(MODEL_PATH_PROPERTY, file_path);
    return container;
}

// Handles double-clicks on the watched frames and labels and passes everything else to QDialog.
// The model property is tried first and its path used as it stands; an image path is resolved
// against the project. If the file no longer exists, the event goes on to the base class.
bool MediaViewerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick) {
        return QDialog::eventFilter(watched, event);
    }
    const QString model_path = watched->property(MODEL_PATH_PROPERTY).toString();
    if (!model_path.isEmpty() && QFileInfo::exists(model_path)) {
        core::console(QStringLiteral("Double-clicked on 3D model in media viewer: ") + model_path);
        // The page's callbacks may be empty, as they are by default, and calling an empty
        // std::function would throw. The double-click is still consumed, which also keeps it from
        // travelling from the label to the watched frame behind it.
        if (m_actions.view_3d_model) {
            m_actions.view_3d_model(model_path);
        }
        return true;
    }
    const QString image_path = watched->property(IMAGE_PATH_PROPERTY).toString();
    if (!image_path.isEmpty()) {
        const QString resolved = core::media_file_path(m_project_path, image_path);
        if (QFileInfo::exists(resolved)) {
            core::console(QStringLiteral("Double-clicked on image in media viewer: ") + image_path);
            if (m_actions.view_image) {
                m_actions.view_image(resolved);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- rebuilding the grid ----

void MediaViewerDialog::refresh_viewer()
{
    // The embedded views are released now and the tiles replaced later, so their cleanup has the
    // delay to finish. With this dialog as the timer's context, the rebuild is dropped if the
    // dialog is destroyed first.
    for (QFrame* tile : std::as_const(m_media_widgets)) {
        _cleanup_widget_tree(tile);
    }
    QTimer::singleShot(MEDIA_REFRESH_DELAY.ms(), this, &MediaViewerDialog::_complete_refresh);
}

void MediaViewerDialog::_complete_refresh()
{
    // deleteLater() keeps the old tiles alive until control returns to the event loop. Until then
    // they are still children of the grid container, so they are taken out of the layout and
    // hidden at once, or they would show among the new ones.
    for (QFrame* tile : std::as_const(m_media_widgets)) {
        m_media_grid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    // Emptying the list restarts the grid positions at row 0, column 0, and drops pointers that
    // are about to dangle. It must come before the listing, which counts the entries to place each
    // tile.
    m_media_widgets.clear();
    load_media_files();
}

void MediaViewerDialog::_cleanup_widget_tree(QWidget* widget)
{
    if (!widget) {
        return;
    }
    // findChildren() searches the descendants but not the widget itself, so the root is tested on
    // its own.
    if (auto* view = qobject_cast<Plotly3DViewer*>(widget)) {
        view->cleanup();
    }
    const QList<Plotly3DViewer*> views = widget->findChildren<Plotly3DViewer*>();
    for (Plotly3DViewer* view : views) {
        view->cleanup();
    }
}

// ---- closing ----

void MediaViewerDialog::done(int result)
{
    // QDialog::done closes the window: that close request must go through, not be deferred again.
    const QPointer<MediaViewerDialog> self(this);
    m_finishing = true;
    QDialog::done(result);
    // Code that reacts to the dialog finishing runs inside QDialog::done and may delete the
    // dialog, so the flag is reset only if the object still exists.
    if (self) {
        m_finishing = false;
    }
}

// A close request from the window is refused at first and starts a timer. When it fires, accept()
// leads to done(), which sets m_finishing, and the close request coming from there is let through.
// Closed this way, the dialog therefore finishes with the result Accepted. The embedded views are
// released on both passes.
void MediaViewerDialog::closeEvent(QCloseEvent* event)
{
    for (QFrame* tile : std::as_const(m_media_widgets)) {
        _cleanup_widget_tree(tile);
    }
    if (m_finishing) {
        event->accept();
        return;
    }
    event->ignore();
    // Further close requests during the wait are refused too but start no second timer, so
    // accept() runs once for them all.
    if (!m_close_pending) {
        m_close_pending = true;
        QTimer::singleShot(MEDIA_CLOSE_DELAY.ms(), this, [this] {
            m_close_pending = false;
            QDialog::accept();
        });
    }
}

MediaDialogFactory media_dialog_factory(const QString& project_path)
{
    // The project path is captured by value, so the factory can outlive the argument. The dialog
    // comes from a plain new: its parent deletes it, and without a parent that falls to the
    // caller.
    return [project_path](const QString& asset_name, const QString& asset_type, const QString& asset_folder_path,
                          const AssetPageActions& actions, QWidget* parent) -> QDialog* {
        return new MediaViewerDialog(project_path, asset_name, asset_type, asset_folder_path, actions, parent);
    };
}

} // namespace asset_library
