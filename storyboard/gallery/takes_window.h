#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// What the per-shot windows of image takes and of video takes share: the shot they show (name,
// id, project, section), the scrolling grid of take tiles with a record per tile, the tiles'
// button row (star, replace, delete, add), the bottom "Add Take…" shown while no tile carries
// one, "✕ Close", the delete confirmation that zeroes a take out, the add dialog run, starring
// through the host, and the double-click on a tile that opens its take on the host. The kinds
// build their tiles, load their takes and replace files themselves.
//
// The host is the nearest parent that implements TakesWindowHost (the gallery); it is held
// guarded and may be missing. Boxes and dialogs go through the dialog seam. GUI thread.
namespace storyboard
{

class TakesWindowHost;

// One tile of the grid: its frame, the widget whose double-click opens the take, the take file's
// absolute path and the take's id. A kind derives its own record for what else it keeps.
struct TakeTile
{
    virtual ~TakeTile() = default;
    QPointer<QFrame> frame;
    QPointer<QWidget> opener;
    QString path;
    QString take_id;
};

// What a kind of take gives the shared window.
struct TakesKind
{
    const char* take_type;   // the takes.take_type of the window's takes
    const char* noun;        // "image" or "video", in console lines
    QString delete_question; // the "Delete Take" question
    QString delete_done;     // the "Take Removed" text
    QString added_text;      // the "Success" text after an accepted add dialog
    bool open_needs_file;    // a double-click opens only a take whose file exists
    // The kind's own starring, used without a host.
    bool (*star)(const QString& project_path, qint64 shot_id, const QString& take_id, const QString& shot_name);
};

// The buttons of one tile, in the order star, replace, delete (when deletable), add (when the
// tile carries it).
struct TileButtons
{
    bool starred = false;
    const char* star_name = "select_button";
    QString replace_text;
    bool deletable = false;
    bool carries_add = false;
    int spacing = -1; // the row's spacing; -1: the style's
};

class TakesWindow : public QDialog
{
    Q_OBJECT

public:
    ~TakesWindow() override;
    Q_DISABLE_COPY_MOVE(TakesWindow)

    const QString& shot_name() const { return m_shot_name; }
    std::optional<qint64> shot_id() const { return m_shot_id; }
    const QString& project_path() const { return m_project_path; }
    const QString& db_path() const { return m_db_path; }
    const QString& section() const { return m_section; }
    QWidget* grid_widget() const { return m_grid_widget; }
    QGridLayout* grid_layout() const { return m_grid_layout; }
    QPushButton* close_button() const { return m_close_button; }
    // The "Add Take…" of the bottom row, shown while no tile carries one.
    QPushButton* bottom_add_button() const { return m_bottom_add_button; }
    // The tiles of the grid in grid order.
    QList<QFrame*> tiles() const;
    // The record of a tile, found by its frame or its opener; null for any other widget.
    const TakeTile* tile_record(const QObject* widget) const;

    // The shot's section, "Unknown" when it has none or cannot be read.
    QString get_shot_section();
    // Asks, then zeroes the take's file out and reloads the tiles.
    void confirm_delete_take(const QString& path);
    // Runs the kind's add dialog; accepted, reloads the tiles and says so.
    void add_take();

protected:
    TakesWindow(TakesKind kind, const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                QWidget* parent);

    bool eventFilter(QObject* obj, QEvent* event) override;

    // The gallery that opened the window; null without one, or once it is gone.
    TakesWindowHost* host() const;
    // Whether the shot has more than one take of the kind (emptied and missing files count).
    bool can_delete_take();
    // Stars through the host, or by the kind's own store without one; false without a shot id.
    bool star_take(const QString& take_id);

    // The header label: `first_line`, then "Section: <section>" when the shot has one.
    QLabel* build_header(const QString& first_line);
    // The scroll area holding the tile grid aligned by `alignment`.
    QScrollArea* build_grid(Qt::Alignment alignment);
    // "✕ Close" and the hidden bottom "Add Take…"; the kind connects and places them. The first
    // made comes first in the focus chain and becomes the default button (Enter): with the add
    // button first, Enter does nothing while it is hidden.
    void build_bottom_buttons(bool add_first);
    QHBoxLayout* build_tile_buttons(QFrame* tile, const TileButtons& buttons, const QString& path,
                                    const std::function<void()>& star, const std::function<void()>& replace);

    // Removes every widget of the grid (stopping the tiles' background work) and every record.
    void clear_grid();
    // Adds a tile at (row, column), its opener watched for double-clicks.
    void place_tile(std::unique_ptr<TakeTile> tile, int row, int column);
    const std::vector<std::unique_ptr<TakeTile>>& tile_records() const { return m_tiles; }
    TakeTile* tile_record(const QObject* widget);

    virtual void reload_tiles() = 0;
    // Zeroes out the take at `path` (and what belongs to it); false with `error` when refused.
    virtual bool zero_out_take(const QString& path, QString* error) = 0;
    // The kind's add dialog, parented to the window.
    virtual QDialog* create_add_dialog() = 0;

private:
    TakesKind m_kind;
    QString m_shot_name;
    std::optional<qint64> m_shot_id;
    QString m_project_path;
    QString m_db_path;
    QString m_section;
    TakesWindowHost* m_host = nullptr;
    QPointer<QObject> m_host_object;
    QWidget* m_grid_widget = nullptr;
    QGridLayout* m_grid_layout = nullptr;
    QPushButton* m_close_button = nullptr;
    QPushButton* m_bottom_add_button = nullptr;
    std::vector<std::unique_ptr<TakeTile>> m_tiles;
};

} // namespace storyboard
