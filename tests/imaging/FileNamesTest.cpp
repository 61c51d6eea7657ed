// File names are bytes: every name the system can hold is read, listed and
// written under exactly its bytes.
#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QUrl>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace imaging;

TEST(FileNames, EveryByteStringSurvivesDecodingAndEncoding)
{
    struct Case {
        QByteArray bytes;
        QString decoded;  // empty: only the round trip is checked
    };
    const Case cases[] = {
        {"plain.jpg", QStringLiteral("plain.jpg")},
        {"caf\xc3\xa9.jpg", QStringLiteral(u"café.jpg")},
        {"\xf0\x9f\x98\x80.png", QStringLiteral(u"😀.png")},
        {"caf\xe9.jpg", QStringLiteral(u"caf\xdce9.jpg")},  // Latin-1 é: one escaped byte
        {"\xff\xfe", QString()},
        {"\xc0\xaf", QString()},          // overlong "/"
        {"\xed\xa0\x80", QString()},      // a surrogate written as UTF-8
        {"\xe2\x82", QString()},          // cut short
        {"\xf4\x90\x80\x80", QString()},  // past U+10FFFF
        {"a\x80" "b\xc3\xa9", QString()},
    };
    for (const Case& c : cases) {
        const QString name = decodePath(c.bytes);
        EXPECT_EQ(encodePath(name), c.bytes) << c.bytes.toHex().toStdString();
        if (!c.decoded.isEmpty()) {
            EXPECT_EQ(name, c.decoded) << c.bytes.toHex().toStdString();
        }
    }
    // Names that did not come from the system encode as UTF-8.
    EXPECT_EQ(encodePath(QStringLiteral(u"Défaut")), QByteArray("D\xc3\xa9" "faut"));
}

TEST(FileNames, APictureUnderANameThatIsNotUtf8IsReadListedAndWritten)
{
    testsupport::TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    EncodingParams params;
    const QByteArray png = encodePicture(testsupport::makePhotoLike(32, 24, 4), params, FileType::PNG);
    const QByteArray raw = folder + "/caf\xe9.png";
    FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(png.constData(), 1, std::size_t(png.size()), f), std::size_t(png.size()));
    ASSERT_EQ(std::fclose(f), 0);

    const QString path = decodePath(raw);
    EXPECT_TRUE(pathExists(path));
    EXPECT_TRUE(isFile(path));
    EXPECT_FALSE(isDir(path));
    EXPECT_EQ(fileSize(path), png.size());
    EXPECT_EQ(readPictureHeader(path).params.width, 32);
    EXPECT_EQ(readPicture(path).image.size(), QSize(32, 24));
    bool listed = false;
    for (const FolderEntry& e : listFolder(dir.path()))
        listed = listed || (encodePath(e.name) == QByteArray("caf\xe9.png") && e.kind == EntryKind::File);
    EXPECT_TRUE(listed);

    const QString written = decodePath(folder + "/\xff-out.png");
    ASSERT_TRUE(writePicture(readPicture(path).image, params, written));
    EXPECT_EQ(::access((folder + "/\xff-out.png").constData(), F_OK), 0);
    EXPECT_EQ(readPicture(written).image.size(), QSize(32, 24));
    EXPECT_TRUE(makeDir(decodePath(folder + "/sub\xfe")));
    EXPECT_TRUE(isDir(decodePath(folder + "/sub\xfe")));
    EXPECT_TRUE(removeFile(written));
    EXPECT_FALSE(pathExists(written));
}

TEST(FileNames, PathsAreMadeAbsoluteWithTheWorkingFolderAsBytes)
{
    testsupport::TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/w\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.constData()), 0);
    const QString absolute = absolutePath(QStringLiteral("sub/../a.jpg"));
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(encodePath(absolute), folder + "/a.jpg");
    EXPECT_EQ(absolutePath(QStringLiteral("/x/./y//z.jpg")), QStringLiteral("/x/y/z.jpg"));
}

TEST(FileNames, AreShownWithTheirOtherBytesInOctalAndTravelInUrlsAsTheirBytes)
{
    struct Case {
        QByteArray bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"/pics/caf\xe9.jpg", "/pics/caf\\351.jpg"},
        {"/pics/caf\xc3\xa9.jpg", "/pics/caf\u00e9.jpg"},            // UTF-8 stays as it reads
        {"/pics/\xff\xfe/a b%.png", "/pics/\\377\\376/a b%.png"},  // in a folder name too
        {"/pics/back\\slash.jpg", "/pics/back\\slash.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString path = imaging::decodePath(c.bytes);
        EXPECT_EQ(imaging::displayPath(path), QString::fromUtf8(c.shown));
        // A file manager's URL of the file carries the bytes percent-encoded.
        const QUrl url = QUrl::fromEncoded("file://" + c.bytes.toPercentEncoding("/"));
        EXPECT_EQ(imaging::encodePath(imaging::localFileOf(url)), c.bytes);
        EXPECT_EQ(imaging::fileUrlOf(path), url);
    }
    EXPECT_TRUE(imaging::localFileOf(QUrl(QStringLiteral("https://example.com/a.jpg"))).isEmpty());
}

// A picture being cut short by another program while we decode it must cost
// that picture, not the run: a whole read works on its own copy of the bytes.
TEST(FileContent, AFileCutShortAfterItWasReadKeepsItsBytes)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("growing.bin"));
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + (i >> 12));
    writeFileAtomically(path, bytes);

    const FileContent content = readFileContent(path);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
    const QByteArray seen(reinterpret_cast<const char*>(content.span().data), qsizetype(content.size()));
    EXPECT_EQ(seen, bytes);
}
