// The image takes dialog: construction, layout, tiles and the two look-ups it is built with.

#include "storyboard/images/ImageModalDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/safe_paths.h"
#include "core/media/image_files.h"
#include "core/store/shot_store.h"
#include "storyboard/images/image_metadata.h"

#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace storyboard
{
namespace
{

constexpr int MAX_COLUMNS = 6;
constexpr int MARGIN = 20;
constexpr int NAME_LENGTH = 20;

QString id_text(std::optional<qint64> shot_id)
{
    return shot_id ? QString::number(*shot_id) : QStringLiteral("Unknown");
}

int floor_div(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

QPushButton* tile_button(const QString& text, const char* object_name, const char* style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    if (style) {
        button->setStyleSheet(QString::fromLatin1(style));
    }
    return button;
}

} // namespace

ImageModalDialog::ImageModalDialog(const QString& shot_name, std::optional<qint64> shot_id,
                                   const QString& project_path, ImageModalHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_shot_name(shot_name)
    , m_shot_id(shot_id)
    , m_project_path(project_path)
    , m_hooks(std::move(hooks))
{
    m_starred_images = get_all_starred_images(project_path);
    m_db_path = core::project_db_path(project_path);
    m_section = get_shot_section();
    setWindowTitle(QStringLiteral("%1 (%2) - Image Management").arg(shot_name, id_text(shot_id)));
    resize(1000, 700);
    // An accepted dialog ("✕ Close" or a star) has the gallery show what changed.
    connect(this, &QDialog::accepted, this, [this] {
        if (m_hooks.refresh_gallery) {
            m_hooks.refresh_gallery();
        }
    });
    setup_ui();
    load_images();
}

void ImageModalDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    QString header_text = QStringLiteral("%1 (%2)").arg(m_shot_name, id_text(m_shot_id));
    if (!m_section.isEmpty() && m_section != QLatin1String("Unknown")) {
        header_text += QStringLiteral("\nSection: ") + m_section;
    }
    auto* header = new QLabel(header_text, this);
    header->setTextFormat(Qt::PlainText);
    header->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    header->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    header->setObjectName(QStringLiteral("header_label"));
    layout->addWidget(header);

    m_scroll_area = new QScrollArea(this);
    m_scroll_area->setWidgetResizable(true);
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid_widget = new QWidget();
    m_grid_layout = new QGridLayout(m_grid_widget);
    m_grid_layout->setSpacing(10);
    m_grid_layout->setContentsMargins(10, 10, 10, 10);
    m_grid_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll_area->setWidget(m_grid_widget);
    m_grid_widget->installEventFilter(this);
    layout->addWidget(m_scroll_area, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_bottom_add_button = tile_button(QStringLiteral("Add Take…"), "add_button", "background-color: #4CAF50; color: white;", this);
    connect(m_bottom_add_button, &QPushButton::clicked, this, [this] { add_take(); });
    m_bottom_add_button->hide();
    buttons->addWidget(m_bottom_add_button);
    m_close_button = new QPushButton(QStringLiteral("✕ Close"), this);
    m_close_button->setObjectName(QStringLiteral("close_button"));
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_close_button);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ImageModalDialog::clear_tiles()
{
    for (int i = m_grid_layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_grid_layout->itemAt(i);
        if (QWidget* widget = item ? item->widget() : nullptr) {
            delete m_grid_layout->takeAt(i);
            widget->hide();
            widget->deleteLater();
        }
    }
}

void ImageModalDialog::load_images()
{
    clear_tiles();
    const std::vector<BaseImageTake> takes = get_base_images_for_shot(m_project_path, m_shot_name, m_shot_id);
    bool add_on_a_tile = false;
    m_columns = 0;
    if (!m_shot_id || takes.empty()) {
        auto* label = new QLabel(QStringLiteral("No images found for this shot."), m_grid_widget);
        label->setObjectName(QStringLiteral("no_shots_label"));
        m_grid_layout->addWidget(label, 0, 0, 1, 6);
    } else {
        int width = m_grid_widget->width();
        if (width <= 0) {
            width = 800;
        }
        const int columns = calculate_modal_columns_for_width(width);
        m_columns = columns;
        const bool deletable = can_delete_image_take();
        const int last = int(takes.size()) - 1;
        for (int idx = 0; idx <= last; ++idx) {
            const BaseImageTake& take = takes[size_t(idx)];
            if (!take.exists) {
                continue; // its cell stays empty
            }
            const QString path = core::media_file_path(m_project_path, take.file_path);
            QFrame* tile = create_image_widget(path, take.take_id, take, take.starred, idx == last, deletable);
            m_grid_layout->addWidget(tile, idx / columns, idx % columns);
            add_on_a_tile = add_on_a_tile || idx == last;
        }
    }
    // A shot without takes, or whose last take lost its file, still gets its way to add takes.
    m_bottom_add_button->setVisible(!add_on_a_tile);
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
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(1);

    auto* picture = new QLabel(tile);
    picture->setObjectName(QStringLiteral("image_label"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumSize(PICTURE_WIDTH, PICTURE_HEIGHT);
    picture->setMaximumHeight(PICTURE_HEIGHT);
    picture->setMouseTracking(true);
    // Decoded at the size shown; an empty or unreadable file leaves the picture blank.
    const QImage image = core::load_scaled_image(img_path, QSize(PICTURE_WIDTH, PICTURE_HEIGHT));
    if (!image.isNull()) {
        picture->setPixmap(QPixmap::fromImage(image));
    }
    layout->addWidget(picture);

    QString name = img_info.filename.isEmpty() ? take_id : img_info.filename;
    if (name.size() > NAME_LENGTH) {
        name = name.left(NAME_LENGTH) + QStringLiteral("...");
    }
    auto* name_label = new QLabel(name, tile);
    name_label->setTextFormat(Qt::PlainText);
    name_label->setObjectName(QStringLiteral("take_label"));
    name_label->setAlignment(Qt::AlignCenter);
    name_label->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold;"));
    name_label->setFixedHeight(20);
    layout->addWidget(name_label);

    QString size_text = QStringLiteral("missing");
    if (QFileInfo::exists(img_path)) {
        size_text = QStringLiteral("-");
        if (const std::optional<core::Json> size = get_image_info_with_fallback(img_path, true, m_project_path)) {
            if (const std::optional<QSize> dimensions = image_dimensions(*size)) {
                size_text = QStringLiteral("%1×%2").arg(dimensions->width()).arg(dimensions->height());
            }
        }
    }
    auto* size_label = new QLabel(size_text, tile);
    size_label->setObjectName(QStringLiteral("metadata_label"));
    size_label->setAlignment(Qt::AlignCenter);
    // Dimmed in the theme's placeholder colour, readable on light and dark themes (a fixed #666
    // is not on a dark one).
    size_label->setForegroundRole(QPalette::PlaceholderText);
    size_label->setStyleSheet(QStringLiteral("font-size: 10px;"));
    size_label->setFixedHeight(16);
    layout->addWidget(size_label);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    auto* select = tile_button(is_starred ? QStringLiteral("⭐") : QStringLiteral("☆"), "select_button", nullptr, tile);
    connect(select, &QPushButton::clicked, this, [this, img_path, take_id] { select_image(img_path, take_id); });
    buttons->addWidget(select);
    auto* replace = tile_button(QStringLiteral("Replace"), "replace_button", "background-color: #2196F3; color: white;", tile);
    connect(replace, &QPushButton::clicked, this, [this, img_path] { replace_image(img_path); });
    buttons->addWidget(replace);
    if (deletable) {
        auto* remove = tile_button(QStringLiteral("🗑️ Delete"), "delete_button", "background-color: #F44336; color: white;", tile);
        connect(remove, &QPushButton::clicked, this,
                [this, img_path, take_id] { confirm_delete_image_take(img_path, take_id); });
        buttons->addWidget(remove);
    }
    if (is_last_take) {
        auto* add = tile_button(QStringLiteral("Add Take…"), "add_button", "background-color: #4CAF50; color: white;", tile);
        connect(add, &QPushButton::clicked, this, [this] { add_take(); });
        buttons->addWidget(add);
    }
    layout->addLayout(buttons);

    tile->setProperty("image_path", img_path);
    tile->setProperty("take_id", take_id);
    tile->installEventFilter(this);
    return tile;
}

QString ImageModalDialog::get_shot_section()
{
    return core::read_shot_section(m_db_path, m_shot_id, m_shot_name);
}

bool ImageModalDialog::can_delete_image_take()
{
    if (!m_shot_id) {
        return false;
    }
    QString error;
    const std::optional<qint64> count = core::read_take_count(m_db_path, *m_shot_id, QLatin1String(core::TAKE_BASE_IMAGE), &error);
    if (!count) {
        core::console(QStringLiteral("Error checking image take deletion safety: ") + error);
    }
    return count.value_or(0) > 1;
}

} // namespace storyboard
