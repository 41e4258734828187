/*
 * Builds the single floating image window, hands it out and takes it down again. A request enters
 * through view_image, which obtains the window from get_instance and passes the path on to
 * load_image. The pointer to the open window lives in one function-local slot that the static
 * functions, closeEvent and the destructor share. Construction builds the widgets before it reads
 * any settings, and closing saves the settings before the slot is emptied and viewer_closed is
 * emitted.
 */
#include "viewers/image/FloatingImageViewer.h"

#include "core/base/console.h"
#include "viewers/shared/single_instance_window.h"
#include "viewers/shared/viewer_support.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace viewers
{
namespace
{

// The static inside the function is created on first call and returned by reference, so every
// caller works on the same slot.
SingleInstanceWindow<FloatingImageViewer>& instance_slot()
{
    static SingleInstanceWindow<FloatingImageViewer> slot;
    return slot;
}

QFrame* boxed_frame(QWidget* parent, const char* object_name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(object_name));
    frame->setFrameStyle(QFrame::Box);
    frame->setLineWidth(1);
    return frame;
}

QPushButton* button(const QString& text, const char* object_name)
{
    auto* push = new QPushButton(text);
    push->setObjectName(QString::fromLatin1(object_name));
    return push;
}

} // namespace

FloatingImageViewer* FloatingImageViewer::get_instance(const QString& project_path)
{
    SingleInstanceWindow<FloatingImageViewer>& slot = instance_slot();
    // With no window and an empty project path neither branch runs, and the null returned below is
    // what makes view_image answer false.
    if (!slot.get() && !project_path.isEmpty()) {
        // The window shows itself while it is built; it is registered once construction has finished.
        slot.set(new FloatingImageViewer(project_path));
    } else if (FloatingImageViewer* open = slot.get()) {
        open->raise_and_focus();
    }
    return slot.get();
}

bool FloatingImageViewer::is_open()
{
    return instance_slot().is_open();
}

void FloatingImageViewer::close_viewer()
{
    instance_slot().close();
}

bool FloatingImageViewer::view_image(const QString& image_path, const QString& project_path)
{
    FloatingImageViewer* viewer = get_instance(project_path);
    if (!viewer) {
        return false;
    }
    // True means only that the decode has started. A picture that fails to decode later is
    // reported by a message box, not through this result.
    return viewer->load_image(image_path);
}

FloatingImageViewer::FloatingImageViewer(const QString& project_path, QWidget* parent)
    : QWidget(parent), m_project_path(project_path), m_settings(IMAGE_VIEWER_STORE.open())
{
    // The order matters: both loaders write to m_zoom_label, which setup_ui creates. The settings
    // store is read after the config section so that it wins: a configured zoom of 150 and a
    // stored one of 200 open the window at 200.
    setup_ui();
    load_config_settings();
    load_settings();
    setup_connections();
    show();
    core::console(QStringLiteral("Floating image viewer initialized"));
}

FloatingImageViewer::~FloatingImageViewer()
{
    // Needed beside the call in closeEvent, because a window deleted without being closed never
    // reaches this class's closeEvent and would leave its pointer in the slot.
    instance_slot().clear(this);
}

const QPixmap& FloatingImageViewer::current_pixmap() const
{
    // A static empty pixmap gives the reference something to refer to when no picture is held.
    // Otherwise the reference points into the member, so a later load changes what the caller
    // sees.
    static const QPixmap none;
    return m_current_pixmap ? *m_current_pixmap : none;
}

void FloatingImageViewer::setup_ui()
{
    setWindowTitle(QStringLiteral("ZEPRA - Floating Image Viewer"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(800, 600);
    setMinimumSize(400, 300);

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(5, 5, 5, 5);
    main_layout->setSpacing(5);

    m_scroll_area = new QScrollArea(this);
    m_scroll_area->setObjectName(QStringLiteral("scroll_area"));
    // The frame keeps the size it is given, so a picture larger than the viewport brings up scroll
    // bars. With true, the scroll area would resize the frame itself.
    m_scroll_area->setWidgetResizable(false);
    m_scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_image_frame = boxed_frame(nullptr, "image_frame");
    m_image_layout = new QVBoxLayout(m_image_frame);
    m_image_layout->setContentsMargins(0, 0, 0, 0);
    m_image_label = new PictureLabel;
    m_image_label->setObjectName(QStringLiteral("image_label"));
    m_image_label->setAlignment(Qt::AlignCenter);
    m_image_label->setScaledContents(false);
    m_image_layout->addWidget(m_image_label);
    // Hands the parentless frame over to the scroll area, which then owns it. Qt requires the
    // frame's layout to be in place before this call.
    m_scroll_area->setWidget(m_image_frame);
    main_layout->addWidget(m_scroll_area);

    QFrame* controls_frame = boxed_frame(this, "controls_frame");
    auto* controls_layout = new QVBoxLayout(controls_frame);
    controls_layout->setSpacing(8);
    controls_layout->addLayout(build_zoom_row());
    controls_layout->addLayout(build_info_row());
    main_layout->addWidget(controls_frame);
}

QHBoxLayout* FloatingImageViewer::build_zoom_row()
{
    // The row and its widgets start without a parent. They get one when setup_ui adds the returned
    // layout to the controls frame, so the result must not be dropped.
    auto* zoom_layout = new QHBoxLayout;
    QPushButton* zoom_out_button = button(QStringLiteral("\u2796 Zoom Out"), "zoom_out_button");
    m_zoom_label = new QLabel(QStringLiteral("100%"));
    m_zoom_label->setObjectName(QStringLiteral("zoom_label"));
    m_zoom_label->setAlignment(Qt::AlignCenter);
    QPushButton* zoom_in_button = button(QStringLiteral("\u2795 Zoom In"), "zoom_in_button");
    QPushButton* reset_zoom_button = button(QStringLiteral("\U0001F504 Reset"), "reset_zoom_button");
    QPushButton* fit_window_button = button(QStringLiteral("\U0001F5BC\uFE0F Fit Window"), "fit_window_button");
    zoom_layout->addWidget(zoom_out_button);
    zoom_layout->addWidget(m_zoom_label);
    zoom_layout->addWidget(zoom_in_button);
    zoom_layout->addWidget(reset_zoom_button);
    zoom_layout->addWidget(fit_window_button);
    zoom_layout->addStretch();
    connect(zoom_out_button, &QPushButton::clicked, this, &FloatingImageViewer::zoom_out);
    connect(zoom_in_button, &QPushButton::clicked, this, &FloatingImageViewer::zoom_in);
    connect(reset_zoom_button, &QPushButton::clicked, this, &FloatingImageViewer::reset_zoom);
    connect(fit_window_button, &QPushButton::clicked, this, &FloatingImageViewer::fit_to_window);
    return zoom_layout;
}

QHBoxLayout* FloatingImageViewer::build_info_row()
{
    auto* info_layout = new QHBoxLayout;
    m_info_label = new QLabel(QStringLiteral("No image loaded"));
    m_info_label->setObjectName(QStringLiteral("info_label"));
    // Keeps a file name that contains markup, such as "<b>", from being rendered as rich text.
    m_info_label->setTextFormat(Qt::PlainText);
    QPushButton* close_button = button(QStringLiteral("\u2715 Close"), "close_button");
    info_layout->addWidget(m_info_label);
    info_layout->addWidget(close_button);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    return info_layout;
}

void FloatingImageViewer::setup_connections()
{
    // An accepted close deletes the window, so a pointer from get_instance must not be kept past
    // it.
    setAttribute(Qt::WA_DeleteOnClose, true);
    m_image_label->installEventFilter(this);
    // Mouse and wheel events over a scroll area arrive at its viewport, so the filter goes there
    // and not on the area itself.
    m_scroll_area->viewport()->installEventFilter(this);
}

void FloatingImageViewer::raise_and_focus()
{
    raise();
    activateWindow();
}

void FloatingImageViewer::ensure_stays_on_top()
{
    viewer_support::ensure_stays_on_top(*this);
}

void FloatingImageViewer::showEvent(QShowEvent* event)
{
    ensure_stays_on_top();
    show();
    QWidget::showEvent(event);
}

void FloatingImageViewer::closeEvent(QCloseEvent* event)
{
    // Saving comes first, while the window still has its final size and zoom. The slot is cleared
    // before the signal, so a receiver that asks for the viewer does not meet this closing window.
    save_settings();
    instance_slot().clear(this);
    emit viewer_closed();
    core::console(QStringLiteral("Floating image viewer closed"));
    event->accept();
}

} // namespace viewers
