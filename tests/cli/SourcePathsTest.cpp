// What orvane-batch is given to process: names as bytes, folder searches.
#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    FILE* f = std::fopen(path.constData(), "wb");
    return f && std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f) == std::size_t(bytes.size())
           && std::fclose(f) == 0;
}

} // namespace

// Arguments are bytes: a name that is not UTF-8 is processed like any other
// and written under the same bytes.
TEST(SourcePaths, NamesThatAreNotUtf8AreProcessedAndKeepTheirBytes)
{
    testsupport::TempDir dir, home;
    const QByteArray root = QFile::encodeName(dir.path());
    imaging::EncodingParams params;
    params.jpegQuality = 90;
    const QByteArray jpeg = imaging::encodePicture(testsupport::makePhotoLike(320, 240, 2), params, imaging::FileType::JPEG);
    ASSERT_EQ(::mkdir((root + "/src").constData(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/src/d\xff").constData(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/out").constData(), 0777), 0);
    ASSERT_TRUE(writeRaw(root + "/src/caf\xe9.jpg", jpeg));
    const QByteArray userFolder = QFile::encodeName(home.path()) + "/h\xe9";  // ORVANE_HOME
    ASSERT_EQ(::mkdir(userFolder.constData(), 0777), 0);
    ASSERT_TRUE(writeRaw(root + "/src/d\xff/x\xfe.jpg", jpeg));

    // The names reach the program as bytes: printf makes them, the shell
    // passes them on; the user folder has such a name too.
    const QString script = QStringLiteral(
        "cd \"$1\" && ORVANE_HOME=\"$(printf \"$2/h\\351\")\" exec \"$0\" -r --set ResizeChecked=0 -o out "
        "\"$(printf 'src/caf\\351.jpg')\" \"$(printf 'src/d\\377')\"");
    QByteArray out;
    const int status = testsupport::runTool(
        QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(ORVANE_BIN_DIR "/orvane-batch"), dir.path(), home.path()},
        &out);
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.endsWith("2 written, 0 failed, 0 skipped\n")) << out.toStdString();
    // Shown as ls -b shows such a name: the byte in octal.
    EXPECT_TRUE(out.contains("Reading " + root + "/src/caf\\351.jpg ...\n")) << out.toStdString();
    for (const QByteArray& written : {root + "/out/caf\xe9.jpg", root + "/out/d\xff/x\xfe.jpg"}) {
        struct stat st {};
        if (::stat(written.constData(), &st) != 0) {
            ADD_FAILURE() << written.toStdString() << " was not written";
            continue;
        }
        EXPECT_EQ(imaging::readPicture(imaging::decodePath(written)).image.size(), QSize(320, 240));
    }
    // --info reads such a file too.
    QByteArray info;
    EXPECT_EQ(testsupport::runTool(QStringLiteral("sh"),
                                   {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --info \"$(printf \"$1/caf\\351.jpg\")\""),
                                    QStringLiteral(ORVANE_BIN_DIR "/orvane-batch"), dir.file(QStringLiteral("src"))},
                                   &info),
              0);
    EXPECT_TRUE(info.contains("\t320 x 240\t")) << info.toStdString();

    // The log records the path as it is on the disk.
    const QByteArray log = imaging::readWholeFile(imaging::decodePath(userFolder + "/Log.dat"));
    EXPECT_TRUE(log.contains("]Process>" + root + "/out/caf\xe9.jpg\r\n")) << log.toStdString();
}

// What a folder search finds but cannot take is named with the reason and
// counted, not left out without a word.
TEST(SourcePaths, AFolderSearchNamesAndCountsWhatItCannotTake)
{
    testsupport::TempDir dir, home;
    imaging::EncodingParams params;
    ASSERT_TRUE(testsupport::writeBytes(dir.file("src/a.jpg"), imaging::encodePicture(testsupport::makePhotoLike(64, 48, 1),
                                                                                       params, imaging::FileType::JPEG)));
    ASSERT_TRUE(QFile::link(dir.file("src/gone.jpg"), dir.file("src/broken.jpg")));
    ASSERT_TRUE(QDir().mkpath(dir.file("out")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-batch"),
            {"-q", "-r", "--set", "ResizeChecked=0", "-o", dir.file("out"), dir.file("src")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("1 written, 1 failed, 0 skipped\n"));
    EXPECT_TRUE(err.contains(QFile::encodeName(dir.file("src/broken.jpg")) + ": a link that leads nowhere\n"))
        << err.toStdString();
}
