/*
 * Builds the callback that swaps the content of a stacked widget or splitter for a new shot editor
 * each time a shot name arrives. The container is first reduced to three functions and a guarded
 * parent pointer, so the callback holds no raw pointer to it. Each call schedules the old widgets
 * for deletion, builds the new editor and appends it. A failure on the way goes to the console
 * and, where the container still accepts widgets, to a label in it.
 */
#include "shots/details/shot_details_handler.h"

#include "core/base/console.h"
#include "core/base/error_text.h"
#include "shots/details/ShotDetailsManager.h"
#include "shots/details/ShotDetailsWidget.h"

#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>

#include <exception>
#include <stdexcept>

namespace shots
{

namespace
{

// The container's count, widget and add operations, each answering as empty once it is gone.
template <typename Container> void bind_container(DetailContainer& out, Container* container)
{
    // Each lambda keeps its own copy of the guard. Once the container is deleted, count gives 0,
    // so the replacement loop has nothing to do, and add_widget then throws, which leads the
    // handler to its error path.
    QPointer<Container> guard(container);
    out.count = [guard] { return guard ? guard->count() : 0; };
    out.widget = [guard](int i) { return guard ? guard->widget(i) : nullptr; };
    out.add_widget = [guard](QWidget* w) {
        if (!guard) {
            throw std::runtime_error("the detail container is gone");
        }
        guard->addWidget(w);
    };
}

} // namespace

DetailContainer make_detail_container(QWidget* container)
{
    DetailContainer out;
    out.parent_widget = container;
    // For null or another widget class both casts give null and the three functions stay empty;
    // the handler tests for that on every call.
    if (auto* stacked = qobject_cast<QStackedWidget*>(container)) {
        bind_container(out, stacked);
    } else if (auto* splitter = qobject_cast<QSplitter*>(container)) {
        bind_container(out, splitter);
    }
    return out;
}

ShotDetailsDisplay create_shot_details_handler(const QString& project_path, QObject* shots_table,
                                               const DetailContainer& detail_container,
                                               std::function<void()> section_refresh_callback,
                                               ui::FloatingViewers floating_viewers)
{
    {
        // Runs the database upgrade check once; the manager is not kept.
        ShotDetailsManager details_manager(project_path, shots_table);
        details_manager.section_refresh_callback = std::move(section_refresh_callback);
    }
    // Everything is captured by value because the returned function outlives this call and its
    // arguments.
    auto update_shot_details = [detail_container, project_path, floating_viewers](const QString& shot_name) {
        try {
            if (!detail_container.count || !detail_container.widget || !detail_container.add_widget) {
                throw std::runtime_error("the detail container offers no count, widget and addWidget");
            }
            const int count = detail_container.count();
            for (int i = 0; i < count; ++i) {
                // deleteLater() leaves the widget in the container until the event loop runs, so
                // the indexes do not shift: with a count of 2, both 0 and 1 are still reached.
                if (QWidget* old = detail_container.widget(i)) {
                    old->deleteLater();
                }
            }
            auto* shot_details = new ShotDetailsWidget(project_path, shot_name, detail_container.parent_widget.data());
            shot_details->set_floating_viewers(floating_viewers);
            try {
                detail_container.add_widget(shot_details);
            } catch (...) {
                if (!shot_details->parent()) {
                    delete shot_details; // nobody took it
                }
                throw;
            }
        } catch (const std::exception& e) {
            const QString error = core::error_text(e);
            core::console(QStringLiteral("Error updating shot details: ") + error);
            if (detail_container.add_widget) {
                auto* label = new QLabel(QStringLiteral("### Error: ") + error);
                // An error text is shown as it is, never taken for markup.
                label->setTextFormat(Qt::PlainText);
                // The label has no parent yet, so when the container refuses it as well, it has to
                // be deleted here.
                try {
                    detail_container.add_widget(label);
                } catch (const std::exception&) {
                    delete label;
                }
            }
        }
    };
    return [update_shot_details](const QString& shot_name) { update_shot_details(shot_name); };
}

} // namespace shots
