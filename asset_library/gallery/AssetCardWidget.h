#pragma once

#include "asset_library/gallery/asset_actions.h"

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// One asset in the grid of the Assets page: its name and type, a 280 x 180 preview chosen by the
// preview file's extension (image, 3D thumbnail, or a placeholder for a video, another file or
// none), a badge with its number of media files, and "View Media". A double-click on an image or
// 3D preview shows the file in the floating viewers through the page's actions. Built once and
// never updated: the page makes new cards on every load. Pictures are decoded on the thread pool
// and set when ready. GUI thread.
namespace asset_library
{

class AssetCardWidget final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int PREVIEW_WIDTH = 280;
    static constexpr int PREVIEW_HEIGHT = 180;

    AssetCardWidget(const QString& asset_name, const QString& asset_type, int media_count,
                    const std::optional<QString>& preview_image, AssetPageActions actions = {},
                    QWidget* parent = nullptr);
    ~AssetCardWidget() override;
    Q_DISABLE_COPY_MOVE(AssetCardWidget)

    QString asset_name() const { return m_asset_name; }
    QString asset_type() const { return m_asset_type; }
    int media_count() const { return m_media_count; }
    std::optional<QString> preview_image() const { return m_preview_image; }
    // The preview widget inside the 280 x 180 area, and the count badge over it.
    QWidget* preview_widget() const { return m_preview_widget; }
    QLabel* badge() const { return m_badge; }
    QPushButton* view_button() const { return m_view_button; }

    // Decodes `file` scaled into `box` (in the label's units, times its screen's pixel ratio) on the
    // pool, giving up when `label` goes first; sets the picture on `label`, or `failure_text` when it
    // does not load (with the reason under it for a picture too large to show). The asset media
    // dialog's tiles show theirs the same way.
    static void show_picture_later(QLabel* label, const QString& file, QSize box, const QString& failure_text);

signals:
    void view_media_clicked(const QString& asset_name, const QString& asset_type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_ui();
    QWidget* create_preview_widget();
    QWidget* create_image_preview_widget();
    QWidget* create_3d_thumbnail_preview();
    QLabel* placeholder(const QString& text);
    // A frame of the preview area with a centred picture label, both with a pointing-hand cursor.
    QFrame* picture_frame(const char* frame_name, const char* label_name, QLabel** label);
    void position_badge_immediately(QLabel* badge, QWidget* badge_parent);

    QString m_asset_name;
    QString m_asset_type;
    int m_media_count = 0;
    std::optional<QString> m_preview_image;
    AssetPageActions m_actions;

    QVBoxLayout* m_layout = nullptr;
    QFrame* m_main_container = nullptr;
    QWidget* m_preview_widget = nullptr;
    QLabel* m_badge = nullptr;
    QPushButton* m_view_button = nullptr;
};

} // namespace asset_library
