/*
 * Builds small folder trees on disk and compares the whole list FindFiles returns, so the order of
 * the paths is checked as well as the choice. The third argument decides whether subfolders are
 * searched.
 */
#include "orvane/engine/FindFiles.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;

TEST(FindFiles, MaskSubFoldersAndHiddenEntries)
{
    testsupport::TempDir dir;
    for (const char* f : {"A.JPG", "b.jpeg", "c.jpg", ".hidden.jpg", "notes.txt", "sub/d.jpg", "sub/deeper/e.jpg",
                          ".cache/f.jpg", "z2/g.jpg"})
        ASSERT_TRUE(testsupport::writeBytes(dir.file(f), "x"));
    const QString root = dir.path();
    // The mask ignores case, so A.JPG matches *.jpg, while b.jpeg does not.
    EXPECT_EQ(FindFiles(root, "*.jpg", false), (QStringList{root + "/A.JPG", root + "/c.jpg"}));
    // The trailing slash must not show up as a double slash in the results.
    EXPECT_EQ(FindFiles(root + "/", "*.jpg", true),
              (QStringList{root + "/A.JPG", root + "/c.jpg", root + "/sub/d.jpg", root + "/z2/g.jpg",
                           root + "/sub/deeper/e.jpg"}));  // breadth first, dot-folders skipped
    EXPECT_EQ(FindFiles(root, "*.*", false),
              (QStringList{root + "/A.JPG", root + "/b.jpeg", root + "/c.jpg", root + "/notes.txt"}));
    EXPECT_EQ(FindFiles(root, "*.jpeg", false), QStringList{root + "/b.jpeg"});  // a typed mask
    EXPECT_TRUE(FindFiles(root + "/missing", "*.*", true).isEmpty());
}

TEST(FindFiles, LinkedFilesCountAndALinkedFolderIsSearchedOnce)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeBytes(dir.file("a/x.jpg"), "x"));
    // Following this link without a check would find the same picture again as a/loop/a/x.jpg, and
    // so on without end.
    ASSERT_TRUE(QFile::link(dir.path(), dir.file("a/loop")));  // back up the tree
    ASSERT_TRUE(QFile::link(dir.file("a/x.jpg"), dir.file("y.jpg")));
    const QString root = dir.path();
    EXPECT_EQ(FindFiles(root, "*.*", true), (QStringList{root + "/y.jpg", root + "/a/x.jpg"}));
}
