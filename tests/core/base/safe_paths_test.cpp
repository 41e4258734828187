/*
 * Checks the functions that decide whether a path stays in a project folder, and the ones that
 * join, canonicalise and remove paths. The containment, removal and canonical path tests build
 * real folders and symbolic links in a TempProject, because the answer depends on what is on disk.
 * The media path test only compares strings and creates nothing. A refusal shows as false from
 * is_inside and as an empty string from resolve_inside.
 */
#include "core/base/safe_paths.h"
#include "tests/support/TempProject.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(SafePaths, KeepsPathsInsideTheirFolder)
{
    testing_support::TempProject dir;
    dir.mkdir("project/media/1");
    dir.mkdir("outside");
    const QString root = dir.file("project");
    struct Case
    {
        const char* rel;
        bool inside;
    };
    // In "media/../../outside" the first ".." cancels "media" and the second climbs out of the
    // project. The backslash row must be refused in the same way, so "\" counts as a separator
    // here. The empty path is accepted, so its result must not be an empty string.
    const Case cases[] = {{"media/1/base_01.png", true},  {"media/../data/x", true},         {"../outside/x", false},
                          {"media/../../outside", false}, {"media\\..\\..\\outside", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(!core::resolve_inside(root, QString::fromLatin1(c.rel)).isEmpty(), c.inside);
    }
    // "projectile" starts with the text "project", so a bare prefix comparison without a separator
    // would wrongly accept it.
    EXPECT_FALSE(core::is_inside(root, dir.file("projectile/x")));
    // An absolute path given in place of a relative one is refused when it lies outside the root.
    EXPECT_TRUE(core::resolve_inside(root, dir.file("outside/x")).isEmpty());
}

TEST(SafePaths, SymbolicLinksOutOfTheFolderAreOutsideAndNotFollowedOnRemoval)
{
    testing_support::TempProject dir;
    dir.mkdir("project/media/1");
    dir.write("outside/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(dir.file("outside"), dir.file("project/media/1/link")));
    // As text this path is below the project, but the link leads to outside/keep.txt.
    EXPECT_FALSE(core::is_inside(dir.file("project"), dir.file("project/media/1/link/keep.txt")));
    EXPECT_TRUE(core::remove_tree_no_follow(dir.file("project/media/1")));
    EXPECT_FALSE(dir.exists("project/media/1"));
    // Removal has to delete the link itself; descending through it would have deleted this file.
    EXPECT_TRUE(dir.exists("outside/keep.txt"));
}

TEST(SafePaths, ALinkToANotYetExistingPlaceCountsWhereItPoints)
{
    // A write through a dangling link would create its target, so the target decides.
    testing_support::TempProject dir;
    dir.mkdir("project/media/1");
    dir.mkdir("outside");
    const QString root = dir.file("project");
    // QFile::link takes the target first and the link second, and the target here does not exist.
    ASSERT_TRUE(QFile::link(dir.file("outside/planted.mp4"), dir.file("project/media/1/video_01.mp4")));
    ASSERT_TRUE(QFile::link(dir.file("outside/new_folder"), dir.file("project/media/2")));
    ASSERT_TRUE(QFile::link(dir.file("project/media/1/later.png"), dir.file("project/media/1/inner.png")));
    const struct
    {
        const char* rel;
        bool inside;
    } cases[] = {
        {"media/1/video_01.mp4", false},
        {"media/2/base_01.png", false},
        {"media/1/inner.png", true},
        {"media/1/not_there_yet.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        // is_inside gets the full path and resolve_inside the relative one, and both must give the
        // same verdict.
        EXPECT_EQ(core::is_inside(root, dir.file(QStringLiteral("project/") + QLatin1String(c.rel))), c.inside);
        EXPECT_EQ(!core::resolve_inside(root, QString::fromLatin1(c.rel)).isEmpty(), c.inside);
    }
}

TEST(SafePaths, MediaFilePathsJoinOnceAndCleanSoOneFileHasOneName)
{
    struct Case
    {
        const char* project;
        const char* stored;
        const char* expected;
    };
    // Joining does not confine the result: in "media\..\..\outside.png" the two ".." remove
    // "media" and then "night", which leaves /films/outside.png. An absolute stored path replaces
    // the project altogether.
    const Case cases[] = {
        {"/films/night", "media/12/base_01.png", "/films/night/media/12/base_01.png"},
        {"/films/night/", "media/12/base_01.png", "/films/night/media/12/base_01.png"},
        {"/films/night", "media//12/./base_01.png", "/films/night/media/12/base_01.png"},
        {"/films/night", "/elsewhere/clip.mp4", "/elsewhere/clip.mp4"},
        {"relative/project", "media/1/video_01.mp4", "relative/project/media/1/video_01.mp4"},
        // A copy of the program on Windows writes "\" between the components of a stored path.
        {"/films/night", "media\\2\\base_01.png", "/films/night/media/2/base_01.png"},
        {"/films/night", "media\\2/./base_01.png", "/films/night/media/2/base_01.png"},
        {"/films/night", "\\elsewhere\\clip.mp4", "/elsewhere/clip.mp4"},
        {"/films/night", "media\\..\\..\\outside.png", "/films/outside.png"},
        {"", "media\\3\\video_01.mp4", "media/3/video_01.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(core::media_file_path(QString::fromLatin1(c.project), QString::fromLatin1(c.stored)),
                  QString::fromLatin1(c.expected));
    }
}

TEST(SafePaths, CanonicalPathsResolveLinksInTheExistingPart)
{
    testing_support::TempProject dir;
    dir.mkdir("real/data");
    ASSERT_TRUE(QFile::link(dir.file("real"), dir.file("alias")));
    // cache.json is never created, so only alias/data can be resolved, and the missing name is
    // appended to the result.
    const QString through_link = core::canonical_path(dir.file("alias/data/cache.json"));
    EXPECT_EQ(through_link, core::canonical_path(dir.file("real/data/cache.json")));
    EXPECT_TRUE(through_link.endsWith(QStringLiteral("/real/data/cache.json")));
    EXPECT_EQ(core::canonical_path(dir.file("real/./data/../data/new/x.json")),
              core::canonical_path(dir.file("real")) + QStringLiteral("/data/new/x.json"));
}
