/*
 * Builds the window first, then the manager on it, which relies on the order of the struct's
 * members.
 */
#include "tests/project/file_menu/file_menu_fixture.h"

#include "project/file_menu/FileMenuManager.h"

namespace file_menu_test
{

ManagedWindow::ManagedWindow()
    : window(std::make_unique<QMainWindow>()), manager(new project::FileMenuManager(window.get()))
{
}

ManagedWindow::~ManagedWindow() = default;

} // namespace file_menu_test
