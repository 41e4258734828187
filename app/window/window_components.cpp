#include "app/window/window_components.h"

#include "app/startup/components.h"
#include "app/window/main_window.h"
#include "ui/logs/LogsPage.h"

namespace app
{

void register_window_components(Components& record)
{
    record.create_main_window = [] { return new ZEPRAMainWindow(); };
    // The page registry and its sidebar navigation manager (page_manager.h) are part of the build.
    record.page_manager = true;
    record.create_logs_page = [](const QString& project_path) -> QWidget* { return ui::create_logs_page(project_path); };
}

} // namespace app
