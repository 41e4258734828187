/*
 * Draws one asset as a framed card: name and type, a fixed-size preview with a media-count badge,
 * and a button. The preview file's extension decides the kind of preview. Pictures are decoded by
 * a background task and reach their label afterwards, so a card can appear before its picture. An
 * event filter turns double clicks on image and model previews into calls of the supplied actions,
 * using paths stored as widget properties, while the button emits a signal. Sizes depend on style
 * sheets, so the card is assembled before badge and marker are finally measured.
 */
#include "asset_library/gallery/AssetCardWidget.h"

#include "asset_library/gallery/thumbnail_lookup.h"
#include "core/base/background_task.h"
#include "core/base/console.h"
#include "core/base/error_text.h"
#include "core/media/image_files.h"

#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <exception>

namespace asset_library
{
namespace
{

// QLabel derives from QFrame, so the QFrame rule also gives labels inside the card its border,
// padding and margin unless their own sheet says otherwise.
const QString CARD_SHEET = QStringLiteral("QFrame { border: 1px solid palette(mid); border-radius: 6px; "
                                          "padding: 6px; margin: 6px; }\nQLabel { font-size: 12px; }");
const QString INFO_SHEET = QStringLiteral("font-size: 12px; font-weight: bold;");
const QString TYPE_SHEET = QStringLiteral("font-size: 12px;");
const QString CONTAINER_SHEET = QStringLiteral("border: 1px solid palette(mid); border-radius: 6px;");
// Joined to the end of the preview's existing sheet. Both parts must stay bare declarations: a
// selector block in either one would make the joined text invalid.
const QString PREVIEW_APPENDED_SHEET = QStringLiteral(" border: none; margin: 0px; padding: 0px;");
// The badge draws no border of its own: without "border: none" it would take the dashed border
// of the "No Preview" placeholder it lies on.
const QString BADGE_SHEET = QStringLiteral(
    "background-color: rgba(0, 0, 0, 0.8); color: white; border-radius: 4px; padding: 2px 6px; font-size: 12px; "
    "font-weight: bold; min-width: 30px; max-width: 30px; text-align: center; border: none;");
const QString NO_PREVIEW_SHEET =
    QStringLiteral("border: 2px dashed palette(mid); border-radius: 8px; color: palette(text);");
const QString MARKER_SHEET = QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 0.7); color: palette(text); "
                                            "padding: 2px 6px; border-radius: 4px; font-size: 12px; "
                                            "font-weight: bold; }");

// Written by the preview builders and read by eventFilter(). A widget without the property yields
// an empty text there, which counts as no path.
const char* const MODEL_PATH_PROPERTY = "model_path";
const char* const IMAGE_PATH_PROPERTY = "image_path";

// The comparison is case-sensitive, so the caller lowers the text first: "Hero.PNG" matches ".png"
// only as "hero.png".
bool ends_with_any(const QString& lower, std::initializer_list<const char*> endings)
{
    return std::any_of(endings.begin(), endings.end(),
                       [&lower](const char* ending) { return lower.endsWith(QLatin1String(ending)); });
}

} // namespace

// setup_ui() reads these fields, so all of them are set in the initialiser list before it runs.
AssetCardWidget::AssetCardWidget(const QString& asset_name, const QString& asset_type, int media_count,
                                 const std::optional<QString>& preview_image, AssetPageActions actions, QWidget* parent)
    : QFrame(parent), m_asset_name(asset_name), m_asset_type(asset_type), m_media_count(media_count),
      m_preview_image(preview_image), m_actions(std::move(actions))
{
    setup_ui();
}

AssetCardWidget::~AssetCardWidget() = default;

void AssetCardWidget::setup_ui()
{
    setFrameShape(QFrame::Box);
    setStyleSheet(CARD_SHEET);
    m_layout = new QVBoxLayout();
    auto* info_layout = new QVBoxLayout();
    info_layout->setSpacing(2);
    info_layout->setContentsMargins(0, 0, 0, 0);
    // The name is shown bold as rich text; whatever it holds is shown as written.
    auto* info_label = new QLabel(QStringLiteral("<b>") + m_asset_name.toHtmlEscaped() + QStringLiteral("</b>"), this);
    info_label->setTextFormat(Qt::RichText);
    info_label->setAlignment(Qt::AlignCenter);
    info_label->setStyleSheet(INFO_SHEET);
    auto* type_label = new QLabel(QStringLiteral("Type: ") + m_asset_type, this);
    type_label->setTextFormat(Qt::PlainText);
    type_label->setAlignment(Qt::AlignCenter);
    type_label->setStyleSheet(TYPE_SHEET);
    info_layout->addWidget(info_label);
    info_layout->addWidget(type_label);

    // Has no parent yet; setLayout() below makes it a child of the card, and only then does the
    // card's style sheet reach it and the preview inside.
    m_main_container = new QFrame();
    m_main_container->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    m_main_container->setStyleSheet(CONTAINER_SHEET);
    m_preview_widget = create_preview_widget();
    m_preview_widget->setParent(m_main_container);
    // The container has no layout, so the preview is placed by hand, one pixel in, which is the
    // width of the container's border.
    m_preview_widget->setGeometry(1, 1, PREVIEW_WIDTH - 2, PREVIEW_HEIGHT - 2);
    // setStyleSheet() replaces the whole text, so the present sheet is put in front to keep it.
    m_preview_widget->setStyleSheet(m_preview_widget->styleSheet() + PREVIEW_APPENDED_SHEET);

    m_badge = new QLabel(QString::number(m_media_count), m_preview_widget);
    m_badge->setStyleSheet(BADGE_SHEET);
    // Lets a double click on the badge reach the preview beneath it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->adjustSize();

    m_view_button = new QPushButton(QStringLiteral("View Media"), this);
    connect(m_view_button, &QPushButton::clicked, this,
            [this] { emit view_media_clicked(m_asset_name, m_asset_type); });

    m_layout->addLayout(info_layout);
    m_layout->addWidget(m_main_container);
    m_layout->addWidget(m_view_button);
    setLayout(m_layout);
    // Placed once the card holds it: the card's style sheet (its margins) decides the badge's size.
    position_badge_immediately(m_badge, m_preview_widget);
    // The 3D marker likewise: the card's rule for frames and the preview's appended margins, which
    // reach it only now, decide its size, so it is sized again to hug its sign.
    if (auto* marker = m_preview_widget->findChild<QLabel*>(QStringLiteral("model_marker"))) {
        marker->ensurePolished();
        marker->adjustSize();
    }
}

// Decides by the extension alone and does not open the file here: "clip.MP4" gives the video
// placeholder, "voice.wav" the general file one. Placeholders get no event filter, so a double
// click on them triggers no action.
QWidget* AssetCardWidget::create_preview_widget()
{
    if (!m_preview_image || m_preview_image->isEmpty()) {
        QLabel* none = placeholder(QStringLiteral("No Preview"));
        none->setStyleSheet(NO_PREVIEW_SHEET);
        return none;
    }
    const QString lower = m_preview_image->toLower();
    if (ends_with_any(lower, {".png", ".jpg", ".jpeg", ".gif"})) {
        return create_image_preview_widget();
    }
    if (lower.endsWith(QLatin1String(".mp4"))) {
        return placeholder(QStringLiteral("🎥 Video"));
    }
    if (ends_with_any(lower, {".fbx", ".usd", ".glb"})) {
        return create_3d_thumbnail_preview();
    }
    return placeholder(QStringLiteral("📄 File"));
}

// Has the same fixed size as picture_frame(), because the badge position is computed from the
// preview constants whichever widget lies below.
QLabel* AssetCardWidget::placeholder(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    return label;
}

// Returns the frame and hands its still empty label back through `label`, which must not be null.
// The layout makes the label a child of the frame, and without margins the label covers it
// completely.
QFrame* AssetCardWidget::picture_frame(const char* frame_name, const char* label_name, QLabel** label)
{
    auto* frame = new QFrame(this);
    frame->setFixedSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    frame->setObjectName(QString::fromLatin1(frame_name));
    frame->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    *label = new QLabel();
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setMinimumSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    (*label)->setObjectName(QString::fromLatin1(label_name));
    (*label)->setCursor(Qt::PointingHandCursor);
    layout->addWidget(*label);
    return frame;
}

QWidget* AssetCardWidget::create_image_preview_widget()
{
    QLabel* image_label = nullptr;
    QFrame* frame = picture_frame("image_preview_widget", "image_label", &image_label);
    show_picture_later(image_label, *m_preview_image, QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT),
                       QStringLiteral("❌ Load Error"));
    // Only the frame carries the path. A double click on the label finds none in eventFilter(), is
    // ignored by the plain label and passes on to the frame, where the filter finds it.
    frame->setProperty(IMAGE_PATH_PROPERTY, *m_preview_image);
    frame->installEventFilter(this);
    image_label->installEventFilter(this);
    return frame;
}

QWidget* AssetCardWidget::create_3d_thumbnail_preview()
{
    QLabel* thumbnail_label = nullptr;
    QFrame* frame = picture_frame("3d_thumbnail_widget", "thumbnail_label", &thumbnail_label);
    const std::optional<QString> thumbnail = get_cached_thumbnail(*m_preview_image);
    // No cache entry, an empty one, or a thumbnail since deleted from disk all end in the text
    // below.
    if (thumbnail && !thumbnail->isEmpty() && QFileInfo::exists(*thumbnail)) {
        show_picture_later(thumbnail_label, *thumbnail, QSize(PREVIEW_WIDTH, PREVIEW_HEIGHT),
                           QStringLiteral("3D Model\n(Thumbnail Error)"));
    } else {
        thumbnail_label->setText(QStringLiteral("🎬 3D Model\n(Double-click to view)"));
    }
    // The properties hold the model's path, not the thumbnail's, since the model is what a double
    // click opens.
    frame->setProperty(MODEL_PATH_PROPERTY, *m_preview_image);
    thumbnail_label->setProperty(MODEL_PATH_PROPERTY, *m_preview_image);
    frame->installEventFilter(this);
    thumbnail_label->installEventFilter(this);

    // A child of the frame but not in its layout, so it floats over the thumbnail at the place
    // move() gives it.
    auto* marker = new QLabel(QStringLiteral("🎬"), frame);
    marker->setStyleSheet(MARKER_SHEET);
    marker->setAlignment(Qt::AlignTop | Qt::AlignRight);
    marker->setObjectName(QStringLiteral("model_marker"));
    marker->adjustSize(); // as small as its sign, not a label's default 100 x 30; sized again in setup_ui
    marker->move(5, 5);
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

void AssetCardWidget::show_picture_later(QLabel* label, const QString& file, QSize box, const QString& failure_text)
{
    // Decoded for the box in the pixels of the label's screen, and drawn at its ratio: the label
    // keeps no more than it shows.
    const qreal ratio = label->devicePixelRatioF();
    // Rounded up so that the picture is not a fraction of a pixel short: a 101 x 75 box at ratio
    // 1.5 gives 151.5 x 112.5, hence 152 x 113.
    const QSize shown(qCeil(box.width() * ratio), qCeil(box.height() * ratio));
    core::run_in_background(
        label,
        [file, shown](const core::CancelCheck& cancelled) {
            // This lambda captures no widget; the label is touched only in the one that receives
            // the result. Keeping the aspect ratio can leave the picture smaller than the box on
            // one side, and the label centres it.
            return core::decode_scaled_image(file, shown, Qt::KeepAspectRatio, cancelled);
        },
        [label, failure_text, ratio](core::DecodedImage decoded) {
            if (!decoded.image.isNull()) {
                // Marks the pixels as screen pixels. Without it, a picture decoded 300 pixels wide
                // for a 200-wide box at ratio 1.5 would be drawn 300 wide and not fit.
                decoded.image.setDevicePixelRatio(ratio);
                label->setPixmap(QPixmap::fromImage(std::move(decoded.image)));
            } else if (decoded.reason.isEmpty()) {
                label->setText(failure_text);
            } else {
                // The reason can be long; wrapping breaks it into lines instead of letting it run
                // past the label's width.
                label->setWordWrap(true);
                label->setText(failure_text + QLatin1Char('\n') + decoded.reason);
            }
        });
}

// Puts the badge in the lower right corner of the preview, two pixels from each edge. With a
// preview 200 wide and a badge 46 wide, x is 200 - 46 - 2 = 152.
void AssetCardWidget::position_badge_immediately(QLabel* badge, QWidget* badge_parent)
{
    if (!badge || !badge_parent) {
        return;
    }
    try {
        // Its style sheet (padding, minimum width) decides its size: polished first.
        badge->ensurePolished();
        badge->adjustSize();
        // A badge larger than the preview would give a negative position; zero keeps its left and
        // top edges visible.
        const int x = std::max(0, PREVIEW_WIDTH - badge->width() - 2);
        const int y = std::max(0, PREVIEW_HEIGHT - badge->height() - 2);
        badge->move(x, y);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Warning: Could not position badge: ") + core::error_text(e));
    }
}

// Looks for a model path first, then an image path. A path whose file no longer exists is passed
// over, and the event then continues as if unhandled. Returning true ends the event here, so the
// parent widgets do not see it.
bool AssetCardWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick) {
        return QFrame::eventFilter(watched, event);
    }
    const QString model_path = watched->property(MODEL_PATH_PROPERTY).toString();
    if (!model_path.isEmpty() && QFileInfo::exists(model_path)) {
        core::console(QStringLiteral("Double-clicked on 3D model: ") + model_path);
        // The action may be empty; the double click is consumed all the same.
        if (m_actions.view_3d_model) {
            m_actions.view_3d_model(model_path);
        }
        return true;
    }
    const QString image_path = watched->property(IMAGE_PATH_PROPERTY).toString();
    if (!image_path.isEmpty() && QFileInfo::exists(image_path)) {
        core::console(QStringLiteral("Double-clicked on image: ") + image_path);
        if (m_actions.view_image) {
            m_actions.view_image(image_path);
        } else {
            core::console(QStringLiteral("Error: Could not find parent with view_image_in_floating_viewer method"));
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace asset_library
