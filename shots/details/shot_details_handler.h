#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace shots
{

// A container that shows one widget at a time by appending: QStackedWidget, QSplitter, or any
// adaptor offering these three.
struct DetailContainer
{
    std::function<int()> count;
    std::function<QWidget*(int)> widget;
    std::function<void(QWidget*)> add_widget;
    QWidget* parent_widget = nullptr; // parent of the widgets built for it
};

// Adapts a QStackedWidget or QSplitter (anything with count/widget/addWidget).
DetailContainer make_detail_container(QWidget* container);

using ShotDetailsDisplay = std::function<void(const QString& shot_name)>;

// Returns the function that replaces the container's content by a fresh ShotDetailsWidget for a
// shot. Constructing the factory runs the database upgrade check once.
ShotDetailsDisplay create_shot_details_handler(const QString& project_path, QObject* shots_table,
                                               const DetailContainer& detail_container,
                                               std::function<void()> section_refresh_callback = {});

} // namespace shots
