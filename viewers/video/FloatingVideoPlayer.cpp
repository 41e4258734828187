// The video player's window: its single instance, its media pipeline and widgets, showing and closing.

#include "viewers/video/FloatingVideoPlayer.h"

#include "core/base/background_task.h"
#include "core/base/console.h"
#include "viewers/shared/single_instance_window.h"
#include "viewers/shared/viewer_support.h"
#include "viewers/video/AudioLevelIndicator.h"
#include "viewers/video/media_pipeline.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace viewers
{
namespace
{

SingleInstanceWindow<FloatingVideoPlayer>& instance_slot()
{
    static SingleInstanceWindow<FloatingVideoPlayer> slot;
    return slot;
}

// The picture asks for 400 x 225 but gives way when the window is smaller (the window opens at
// 500 x 300 by default, too small for that picture and the controls below it): a hard minimum
// would let the picture's native window cover the buttons.
class PlayerVideoWidget final : public QVideoWidget
{
public:
    QSize sizeHint() const override { return {400, 225}; }
    QSize minimumSizeHint() const override { return {160, 90}; }
};

// Each open of the player starts threads (GStreamer's streaming and decoding threads, Qt
// Multimedia's), and each takes an arena of the C library's allocator, which keeps what they freed
// for later use there: without this every open would leave about a megabyte behind, with no plateau
// over hundreds of opens. Once the window and its media player are gone, that freed memory goes back
// to the system. The trim takes each arena's lock in turn, so it runs at the window's priority,
// never on a lowered thread that the GUI thread could then wait for, and off the GUI thread, which
// it would hold for tens of milliseconds.
void give_back_freed_memory()
{
#ifdef __GLIBC__
    core::TaskOptions options;
    options.priority = core::WorkPriority::Window;
    core::run_in_background(
        QCoreApplication::instance(), [](const core::CancelCheck&) { return malloc_trim(0); }, [](int) {}, options);
#endif
}

QFrame* boxed_frame()
{
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Box);
    frame->setLineWidth(1);
    return frame;
}

} // namespace

FloatingVideoPlayer* FloatingVideoPlayer::get_instance(const QString& project_path)
{
    SingleInstanceWindow<FloatingVideoPlayer>& slot = instance_slot();
    if (!slot.get() && !project_path.isEmpty()) {
        // The window shows itself while it is built; it is registered once construction has finished.
        slot.set(new FloatingVideoPlayer(project_path));
    } else if (FloatingVideoPlayer* open = slot.get()) {
        open->raise_and_focus();
    }
    return slot.get();
}

bool FloatingVideoPlayer::play_video(const QString& video_path, const QString& project_path)
{
    FloatingVideoPlayer* player = get_instance(project_path);
    return player && player->load_video(video_path);
}

bool FloatingVideoPlayer::is_open()
{
    return instance_slot().is_open();
}

void FloatingVideoPlayer::close_player()
{
    instance_slot().close();
}

FloatingVideoPlayer::FloatingVideoPlayer(const QString& project_path, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_settings(VIDEO_PLAYER_STORE.open())
{
    m_audio_level_timer = new QTimer(this);
    connect(m_audio_level_timer, &QTimer::timeout, this, &FloatingVideoPlayer::update_audio_level);
    setup_player();
    setup_ui();
    load_config_settings();
    load_settings();
    setup_connections();
    show();
    core::console(QStringLiteral("Floating video player initialized"));
}

FloatingVideoPlayer::~FloatingVideoPlayer()
{
    instance_slot().clear(this);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
        // On the next pass of the event loop, once the media player and the video widget are gone too.
        QTimer::singleShot(0, app, &give_back_freed_memory);
    }
}

void FloatingVideoPlayer::setup_player()
{
    m_video_widget = new PlayerVideoWidget;
    m_video_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_media_player = player::make_media_pipeline(m_video_widget, this);
    connect(m_media_player, &player::MediaPipeline::position_changed, this, &FloatingVideoPlayer::position_changed);
    connect(m_media_player, &player::MediaPipeline::duration_changed, this, &FloatingVideoPlayer::duration_changed);
    connect(m_media_player, &player::MediaPipeline::media_status_changed, this,
            &FloatingVideoPlayer::media_status_changed);
}

void FloatingVideoPlayer::setup_ui()
{
    setWindowTitle(QStringLiteral("ZEPRA - Floating Video Player"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    setMinimumSize(300, 175);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(5, 5, 5, 5);
    main_layout->setSpacing(5);
    main_layout->addWidget(build_video_frame());
    main_layout->addWidget(build_controls_frame());
    // The slider shows 50 before its connection exists; this call applies it to the audio output.
    set_volume(50);
}

QWidget* FloatingVideoPlayer::build_video_frame()
{
    QFrame* video_frame = boxed_frame();
    auto* video_layout = new QHBoxLayout(video_frame);
    video_layout->setContentsMargins(0, 0, 0, 0);
    video_layout->setSpacing(0);
    video_layout->addWidget(m_video_widget);
    m_audio_level_indicator = new AudioLevelIndicator(this);
    m_audio_level_indicator->setFixedWidth(20);
    m_audio_level_indicator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    video_layout->addWidget(m_audio_level_indicator);
    return video_frame;
}

QWidget* FloatingVideoPlayer::build_controls_frame()
{
    QFrame* controls_frame = boxed_frame();
    auto* controls_layout = new QVBoxLayout(controls_frame);
    controls_layout->setSpacing(8);
    controls_layout->addLayout(build_transport_row());
    controls_layout->addLayout(build_position_row());
    controls_layout->addLayout(build_volume_row());
    return controls_frame;
}

QLayout* FloatingVideoPlayer::build_transport_row()
{
    auto* transport_layout = new QHBoxLayout;
    m_play_button = new QPushButton(QStringLiteral("\u25B6\uFE0F Play"));
    connect(m_play_button, &QPushButton::clicked, this, &FloatingVideoPlayer::toggle_play_pause);
    auto* stop_button = new QPushButton(QStringLiteral("\u23F9\uFE0F Stop"));
    connect(stop_button, &QPushButton::clicked, this, &FloatingVideoPlayer::stop);
    auto* reset_button = new QPushButton(QStringLiteral("\u23EE Reset"));
    connect(reset_button, &QPushButton::clicked, this, &FloatingVideoPlayer::reset_position);
    m_metadata_label = new QLabel(QStringLiteral("No video loaded"));
    m_metadata_label->setTextFormat(Qt::PlainText);
    m_metadata_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // In a narrow window the line wraps rather than losing its start (the frame size) at the edge.
    m_metadata_label->setWordWrap(true);
    m_metadata_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_metadata_label->setStyleSheet(
        QStringLiteral("QLabel { font-size: 12px; font-weight: 600; padding: 4px 8px; min-width: 150px; }"));
    transport_layout->addWidget(m_play_button);
    transport_layout->addWidget(stop_button);
    transport_layout->addWidget(reset_button);
    transport_layout->addWidget(m_metadata_label);
    return transport_layout;
}

QLayout* FloatingVideoPlayer::build_position_row()
{
    auto* position_layout = new QHBoxLayout;
    m_position_label = new QLabel(QStringLiteral("00:00 / 00:00"));
    m_position_label->setFixedWidth(100);
    m_position_slider = new QSlider(Qt::Horizontal);
    m_position_slider->setRange(0, 0);
    connect(m_position_slider, &QSlider::sliderMoved, this, [this](int position) { set_position(position); });
    position_layout->addWidget(m_position_label);
    position_layout->addWidget(m_position_slider);
    return position_layout;
}

QLayout* FloatingVideoPlayer::build_volume_row()
{
    auto* volume_layout = new QHBoxLayout;
    volume_layout->addWidget(new QLabel(QStringLiteral("\U0001F50A Volume:")));
    m_volume_slider = new QSlider(Qt::Horizontal);
    m_volume_slider->setRange(0, 100);
    m_volume_slider->setValue(50);
    m_volume_slider->setFixedWidth(100);
    connect(m_volume_slider, &QSlider::valueChanged, this, &FloatingVideoPlayer::set_volume);
    volume_layout->addWidget(m_volume_slider);
    volume_layout->addStretch();
    return volume_layout;
}

void FloatingVideoPlayer::setup_connections()
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    installEventFilter(this);
    QApplication::instance()->installEventFilter(this);
}

void FloatingVideoPlayer::raise_and_focus()
{
    raise();
    activateWindow();
}

void FloatingVideoPlayer::ensure_stays_on_top()
{
    viewer_support::ensure_stays_on_top(*this);
}

void FloatingVideoPlayer::showEvent(QShowEvent* event)
{
    ensure_stays_on_top();
    show();
    QWidget::showEvent(event);
}

void FloatingVideoPlayer::closeEvent(QCloseEvent* event)
{
    save_settings();
    m_media_player->stop();
    // The probes' ffprobe runs are killed; nothing of theirs reaches the window any more.
    core::cancel_background_tasks(this);
    instance_slot().clear(this);
    emit player_closed();
    core::console(QStringLiteral("Floating video player closed"));
    event->accept();
}

bool FloatingVideoPlayer::is_probing() const
{
    return !m_info_task.is_finished() || !m_audio_task.is_finished();
}

} // namespace viewers
