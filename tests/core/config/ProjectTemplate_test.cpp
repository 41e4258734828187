/*
 * Tests that write_project_template builds a folder that passes is_valid_zepra_project, with a
 * database that is not empty, and that it can run again over its own result.
 */
#include "core/config/config_state.h"
#include "core/config/project_template.h"
#include "tests/support/TempProject.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(ProjectTemplate, WritesACompleteProjectAndReplacesAnOldOne)
{
    testing_support::TempProject root;
    const QString folder = root.file("templates/project_default");
    QString error;
    ASSERT_TRUE(core::write_project_template(folder, &error)) << error.toStdString();
    EXPECT_TRUE(core::is_valid_zepra_project(folder));
    EXPECT_GT(QFileInfo(folder + "/data/shots.db").size(), 0);
    EXPECT_EQ(root.read("templates/project_default/project_config.json"), "{\n    \"last_selected_workflow\": \"\"\n}");

    // A file that belongs to no template; were the new one merely copied over the old folder, it
    // would survive.
    root.write("templates/project_default/media/stale.png", "old");
    ASSERT_TRUE(core::write_project_template(folder, &error)) << error.toStdString();
    EXPECT_FALSE(root.exists("templates/project_default/media/stale.png"));
    EXPECT_TRUE(core::is_valid_zepra_project(folder));
}
