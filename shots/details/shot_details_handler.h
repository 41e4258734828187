#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/viewers/floating_viewers.h"

#include <functional>

namespace shots
{

// A container that shows one widget at a time by appending: QStackedWidget, QSplitter, or any
// adaptor offering these three.
struct DetailContainer
{
    std::function<int()> count;
    std::function<QWidget*(int)> widget;
    std::function<void(QWidget*)> add_widget;
    // Parent of the widgets built for it; guarded, so a handler kept after the container is gone
    // never builds on a deleted widget.
    QPointer<QWidget> parent_widget;
};

// Adapts a QStackedWidget or QSplitter (anything with count/widget/addWidget).
DetailContainer make_detail_container(QWidget* container);

using ShotDetailsDisplay = std::function<void(const QString& shot_name)>;

// Returns the function that replaces the container's content by a fresh ShotDetailsWidget for a
// shot, given `floating_viewers`. Constructing the factory runs the database upgrade check once.
ShotDetailsDisplay create_shot_details_handler(const QString& project_path, QObject* shots_table,
                                               const DetailContainer& detail_container,
                                               std::function<void()> section_refresh_callback = {},
                                               ui::FloatingViewers floating_viewers = {});

} // namespace shots
