/*
 * Runs FindFiles on small folder trees built for each test and compares the paths it returns. The
 * first tests fix the mask rules, the order of results and the treatment of links. The later ones
 * use POSIX calls to make entries that Qt's own functions cannot easily create: names that are not
 * UTF-8, a pipe and folders beyond the path limit. Problems are collected through an optional last
 * argument, which the other tests leave out.
 */
#include "orvane/engine/FindFiles.h"

#include "imaging/FileSystem.h"
#include "support/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orvane;

TEST(FindFiles, MaskSubFoldersAndHiddenEntries)
{
    testsupport::TempDir dir;
    for (const char* f : {"A.JPG", "b.jpeg", "c.jpg", ".hidden.jpg", "notes.txt", "sub/d.jpg", "sub/deeper/e.jpg",
                          ".cache/f.jpg", "z2/g.jpg"})
        ASSERT_TRUE(testsupport::writeBytes(dir.file(f), "x"));
    const QString root = dir.path();
    // The mask ignores case, so A.JPG matches, but it is matched to the end of the name: b.jpeg
    // does not.
    EXPECT_EQ(FindFiles(root, "*.jpg", false), (QStringList{root + "/A.JPG", root + "/c.jpg"}));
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
    // If the search followed this link back to the root, y.jpg would be found again as
    // a/loop/y.jpg, and so on without end.
    ASSERT_TRUE(QFile::link(dir.path(), dir.file("a/loop")));  // back up the tree
    ASSERT_TRUE(QFile::link(dir.file("a/x.jpg"), dir.file("y.jpg")));
    const QString root = dir.path();
    // The linked y.jpg is listed under its own path although its target is in the list too.
    EXPECT_EQ(FindFiles(root, "*.*", true), (QStringList{root + "/y.jpg", root + "/a/x.jpg"}));
}

namespace {

// Creates a file under a name given as raw bytes, below folder.
bool makeRawFile(const QString& folder, const QByteArray& name)
{
    // The name may contain a folder, which must exist already.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;  // the folder's name is plain
    FILE* f = std::fopen(path.constData(), "wb");
    return f && std::fputs("x", f) >= 0 && std::fclose(f) == 0;
}

} // namespace

TEST(FindFiles, NamesThatAreNotUtf8AreFoundWithTheirBytes)
{
    testsupport::TempDir dir;
    // The first two are not valid UTF-8; the third is, and shows that ordinary names still work
    // beside them.
    const QList<QByteArray> names = {"caf\xe9.jpg", "\xff\xfe.jpg", "ok \xc3\xa9.jpg"};
    for (const QByteArray& n : names)
        ASSERT_TRUE(makeRawFile(dir.path(), n));
    ASSERT_EQ(::mkdir((QFile::encodeName(dir.path()) + "/sub\xa0").constData(), 0777), 0);
    ASSERT_TRUE(makeRawFile(dir.path(), "sub\xa0/in.jpg"));
    QList<QByteArray> found;
    // Turns each result back into bytes and cuts off the root and the slash after it, which leaves
    // the form used in names.
    for (const QString& f : FindFiles(dir.path(), "*.jpg", true))
        found << imaging::encodePath(f).mid(QFile::encodeName(dir.path()).size() + 1);
    // Both lists are sorted because the order of results does not matter here.
    std::sort(found.begin(), found.end());
    QList<QByteArray> expected = names;
    expected << "sub\xa0/in.jpg";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// What the search cannot take is named with the reason, not dropped.
TEST(FindFiles, EntriesItCannotTakeAreReportedWithTheReason)
{
    testsupport::TempDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(testsupport::writeBytes(dir.file("a.jpg"), "x"));
    ASSERT_TRUE(QFile::link(dir.file("gone.jpg"), dir.file("broken.jpg")));
    // A pipe whose name fits the mask; opening it to read could block, so it must not pass as a
    // picture.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("pipe.jpg")).constData(), 0666), 0);
    // A chain of folders deeper than a path can be: made step by step below
    // the folder before it, as only relative names reach that far.
    const QByteArray step(200, 'd');
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    QString deepest = root;
    QString firstTooDeep;
    // Each level adds 201 bytes, the name and its slash, so 22 levels add 4422 and pass the 4096
    // bytes usual on Linux.
    for (int level = 0; level < 22; ++level) {
        ASSERT_EQ(::mkdirat(fd, step.constData(), 0777), 0);
        const int next = ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        // Only the handle of the current folder stays open; the next level is made relative to it.
        fd = next;
        const QString path = deepest + '/' + QString::fromLatin1(step);
        // Tracks both sides of the limit: deepest ends as the last folder whose path still fits,
        // firstTooDeep as the one directly below it.
        if (std::size_t(imaging::encodePath(path).size()) > imaging::maxPathBytes() && firstTooDeep.isEmpty())
            firstTooDeep = path;
        if (firstTooDeep.isEmpty())
            deepest = path;
        // Every level gets a picture, also those past the limit, so the search has something to
        // find right up to the last reachable folder.
        const int file = ::openat(fd, "p.jpg", O_WRONLY | O_CREAT, 0666);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    ::close(fd);

    QList<FindFilesProblem> problems;
    const QStringList found = FindFiles(root, "*.jpg", true, &problems);
    // QTemporaryDir cannot remove what lies beyond the path limit.
    testsupport::runTool("rm", {"-rf", root + "/" + QString::fromLatin1(step)});

    // The checks come after the removal, so a failed one cannot leave the deep chain behind.
    EXPECT_TRUE(found.contains(dir.file("a.jpg")));
    EXPECT_TRUE(found.contains(deepest + "/p.jpg")) << "the deepest reachable picture is found";
    QStringList reported;
    for (const FindFilesProblem& p : problems)
        reported << p.path + " | " + p.reason;
    const auto has = [&](const QString& path, const QString& why) {
        return reported.contains(path + " | " + why);
    };
    EXPECT_TRUE(has(dir.file("broken.jpg"), "a link that leads nowhere")) << reported.join('\n').toStdString();
    EXPECT_TRUE(has(dir.file("pipe.jpg"), "not a regular file")) << reported.join('\n').toStdString();
    EXPECT_TRUE(has(firstTooDeep, QStringLiteral("deeper than the longest path the system can open (%1 bytes)")
                                      .arg(imaging::maxPathBytes())))
        << reported.join('\n').toStdString();
    // One entry each for the link, the pipe and the first folder too deep: the folders below that
    // one add no reports of their own.
    EXPECT_EQ(problems.size(), 3);
}
