// The image takes dialog: construction, layout and tiles.

#include "storyboard/images/ImageModalDialog.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "core/store/shot_records.h"
#include "storyboard/gallery/shown_picture.h"
#include "storyboard/gallery/takes_window_host.h"
#include "storyboard/images/image_metadata.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace storyboard
{
namespace
{

constexpr int MAX_COLUMNS = 6;
constexpr int MARGIN = 20;
constexpr int NAME_LENGTH = 20;
constexpr int SIGN_INSET = 8;
// The theme's buttons carry 16 px of padding on either side: four of them in a row make the tile
// that carries "Add Take…" about 335 px wide, wider than a column of the default window. In a tile
// they are set as small as its name label, so every tile keeps the width of its picture.
constexpr const char* TILE_BUTTONS_STYLE = "QPushButton { padding: 4px 4px; font-size: 11px; }";

QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("Unknown");
}

int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

TakesKind image_kind()
{
    return {
        core::TAKE_BASE_IMAGE,
        "image",
        QStringLiteral("This will permanently remove this take. The image file will be zeroed out and can be cleaned "
                       "up later.\n\nThis action cannot be undone. Continue?"),
        QStringLiteral("Take has been zeroed out. Run 'Analyze Unused Takes' to clean up."),
        QStringLiteral("New image takes added successfully."),
        true,
        &star_image_for_shot};
}

QLabel* picture_label(const QString& img_path, QWidget* tile, int width, int height)
{
    auto* picture = new QLabel(tile);
    picture->setObjectName(QStringLiteral("image_label"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumSize(width, height);
    picture->setMaximumHeight(height);
    picture->setMouseTracking(true);
    picture->setWordWrap(true);
    // Decoded at the size shown (in the screen's pixels) on a worker, and shown when it arrives; a
    // picture too large to show says why, as its card does; an empty or unreadable file leaves the
    // picture blank. A decode not started yet is dropped when the tile or the window goes, so
    // closing the window waits for none.
    core::TaskOptions options;
    options.on_failure = [picture, img_path](const QString& error) {
        core::console(QStringLiteral("Error loading image %1: %2").arg(img_path, error));
        picture->setText(QStringLiteral("Empty File"));
    };
    const QSize box = device_box(picture, QSize(width, height));
    core::run_in_background(
        picture,
        [img_path, box](const core::CancelCheck& cancelled) {
            return core::decode_scaled_image(img_path, box, Qt::KeepAspectRatio, cancelled);
        },
        [picture, box](core::DecodedImage decoded) {
            if (!decoded.image.isNull()) {
                picture->setPixmap(
                    shown_pixmap(std::move(decoded.image), box, Qt::KeepAspectRatio, picture->devicePixelRatioF()));
            } else if (!decoded.reason.isEmpty()) {
                picture->setText(refusal_text(decoded.reason));
            }
        },
        std::move(options));
    return picture;
}

// The sign over a tile's picture while its take is being replaced: a line and a bar that moves,
// along the foot of the picture (which stays the old one until the new one is written), following
// the picture's size without changing it.
class ReplacingSign final : public QWidget
{
public:
    explicit ReplacingSign(QLabel* picture) : QWidget(picture)
    {
        setObjectName(QStringLiteral("replacing_sign"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#replacing_sign { background-color: rgba(0, 0, 0, 160); border-radius: 4px; }"
                                     "QLabel { color: white; font-size: 11px; background: transparent; }"));
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(6, 3, 6, 4);
        lines->setSpacing(2);
        auto* text = new QLabel(QStringLiteral("\u23F3 Replacing\u2026"), this);
        text->setObjectName(QStringLiteral("replacing_label"));
        text->setAlignment(Qt::AlignCenter);
        lines->addWidget(text);
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("replacing_bar"));
        bar->setRange(0, 0); // no end known: the bar moves while the window answers
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        lines->addWidget(bar);
        picture->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        const QWidget* picture = parentWidget();
        const int height = sizeHint().height();
        setGeometry(SIGN_INSET, std::max(0, picture->height() - height - SIGN_INSET),
                    std::max(0, picture->width() - 2 * SIGN_INSET), height);
    }
};

void show_replacing_sign(QLabel* picture, bool shown)
{
    QWidget* sign = picture->findChild<QWidget*>(QStringLiteral("replacing_sign"));
    if (shown && !sign) {
        (new ReplacingSign(picture))->show();
    } else if (!shown && sign) {
        sign->hide();
        sign->deleteLater();
    }
}

QString size_text(const QString& img_path, const QString& project_path)
{
    if (!QFileInfo::exists(img_path)) {
        return QStringLiteral("missing");
    }
    // Stored with the load's other sizes in one write once every tile is built.
    if (const std::optional<core::Json> size =
            get_image_info_with_fallback(img_path, true, project_path, CacheWrite::Deferred)) {
        if (const std::optional<QSize> dimensions = image_dimensions(*size)) {
            return QStringLiteral("%1×%2").arg(dimensions->width()).arg(dimensions->height());
        }
    }
    return QStringLiteral("-");
}

QLabel* name_label(QString name, QWidget* tile)
{
    if (name.size() > NAME_LENGTH) {
        name = name.left(NAME_LENGTH) + QStringLiteral("...");
    }
    auto* label = new QLabel(name, tile);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("take_label"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold;"));
    label->setFixedHeight(20);
    return label;
}

QLabel* size_label(const QString& text, QWidget* tile)
{
    auto* label = new QLabel(text, tile);
    label->setObjectName(QStringLiteral("metadata_label"));
    label->setAlignment(Qt::AlignCenter);
    // Dimmed in the theme's placeholder colour, readable on light and dark themes (a fixed #666
    // is not on a dark one).
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setStyleSheet(QStringLiteral("font-size: 10px;"));
    label->setFixedHeight(16);
    return label;
}

} // namespace

ImageModalDialog::ImageModalDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                                   QWidget* parent)
    : TakesWindow(image_kind(), shot_name, shot_id, project_path, parent)
{
    m_starred_images = get_all_starred_images(project_path);
    setWindowTitle(QStringLiteral("%1 (%2) - Image Management").arg(shot_name, id_text(shot_id)));
    resize(1000, 700);
    // An accepted dialog ("✕ Close" or a star) has the gallery show what changed.
    connect(this, &QDialog::accepted, this, [this] {
        if (TakesWindowHost* gallery = host()) {
            gallery->refresh_takes(false);
        }
    });
    setup_ui();
    load_images();
}

void ImageModalDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    QLabel* header = build_header(QStringLiteral("%1 (%2)").arg(shot_name(), id_text(shot_id())));
    header->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    layout->addWidget(header);

    m_scroll_area = build_grid(Qt::AlignTop | Qt::AlignLeft);
    grid_layout()->setSpacing(10);
    grid_layout()->setContentsMargins(10, 10, 10, 10);
    // The tiles follow the width the scroll area shows: the grid itself grows with tiles wider
    // than that, and laying them out again for its own width would never end.
    m_scroll_area->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll_area, 1);

    build_bottom_buttons(true);
    connect(close_button(), &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(bottom_add_button());
    buttons->addWidget(close_button());
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ImageModalDialog::load_images()
{
    clear_grid();
    const std::vector<BaseImageTake> takes = get_base_images_for_shot(project_path(), shot_name(), shot_id());
    bool add_on_a_tile = false;
    m_columns = 0;
    if (!shot_id() || takes.empty()) {
        auto* label = new QLabel(QStringLiteral("No images found for this shot."), grid_widget());
        label->setObjectName(QStringLiteral("no_shots_label"));
        grid_layout()->addWidget(label, 0, 0, 1, 6);
    } else {
        const int width = visible_width();
        m_columns = calculate_modal_columns_for_width(width <= 0 ? 800 : width);
        const bool deletable = can_delete_image_take();
        const int last = int(takes.size()) - 1;
        for (int idx = 0; idx <= last; ++idx) {
            const BaseImageTake& take = takes[size_t(idx)];
            if (!take.exists) {
                continue; // its cell stays empty
            }
            auto tile = std::make_unique<TakeTile>();
            tile->path = core::media_file_path(project_path(), take.file_path);
            tile->take_id = take.take_id;
            tile->frame = create_image_widget(tile->path, take.take_id, take, take.starred, idx == last, deletable);
            tile->opener = tile->frame;
            place_tile(std::move(tile), idx / m_columns, idx % m_columns);
            add_on_a_tile = add_on_a_tile || idx == last;
        }
        save_deferred_image_cache(project_path());
    }
    bottom_add_button()->setVisible(!add_on_a_tile);
}

void ImageModalDialog::set_replacing(const QString& img_path, int change)
{
    const int under_way = std::max(0, m_replacing.value(img_path) + change);
    if (under_way > 0) {
        m_replacing.insert(img_path, under_way);
    } else {
        m_replacing.remove(img_path);
    }
    for (const std::unique_ptr<TakeTile>& tile : tile_records()) {
        if (tile->path == img_path && tile->frame) {
            if (auto* picture = tile->frame->findChild<QLabel*>(QStringLiteral("image_label"))) {
                show_replacing_sign(picture, under_way > 0);
            }
        }
    }
}

int ImageModalDialog::visible_width() const
{
    return m_scroll_area->viewport()->width();
}

int ImageModalDialog::calculate_modal_columns_for_width(int container_width)
{
    const int available = container_width - MARGIN;
    const int most = std::max(1, floor_div(available, MIN_TILE_WIDTH));
    const int least = std::max(1, floor_div(available, MAX_TILE_WIDTH));
    return std::max(least, std::min(most, MAX_COLUMNS));
}

QFrame* ImageModalDialog::create_image_widget(const QString& img_path, const QString& take_id,
                                              const BaseImageTake& img_info, bool is_starred, bool is_last_take,
                                              bool deletable)
{
    auto* tile = new QFrame();
    tile->setFrameShape(QFrame::Box);
    tile->setLineWidth(2);
    tile->setObjectName(QStringLiteral("image_widget"));
    tile->setMouseTracking(true);
    tile->setStyleSheet(QLatin1String(TILE_BUTTONS_STYLE));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(1);
    QLabel* picture = picture_label(img_path, tile, PICTURE_WIDTH, PICTURE_HEIGHT);
    show_replacing_sign(picture, is_replacing(img_path));
    layout->addWidget(picture);
    layout->addWidget(name_label(img_info.filename.isEmpty() ? take_id : img_info.filename, tile));
    layout->addWidget(size_label(size_text(img_path, project_path()), tile));

    TileButtons buttons;
    buttons.starred = is_starred;
    buttons.replace_text = QStringLiteral("Replace");
    buttons.deletable = deletable;
    buttons.carries_add = is_last_take;
    buttons.spacing = 2;
    layout->addLayout(build_tile_buttons(
        tile, buttons, img_path, [this, img_path, take_id] { select_image(img_path, take_id); },
        [this, img_path] { replace_image(img_path); }));
    return tile;
}

} // namespace storyboard
