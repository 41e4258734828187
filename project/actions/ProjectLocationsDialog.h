#pragma once

#include <QString>

class QWidget;

namespace project
{

// Builds and runs the modal "Project Locations" dialog over `parent`: the heading "Project
// Information", the information text (composed by the caller as the dialog is built) in a
// read-only text view, and a Close button. Returns when the dialog closes. GUI thread.
void run_project_locations_dialog(QWidget* parent, const QString& information_text);

} // namespace project
