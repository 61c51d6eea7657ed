// What the window hands to other programs keeps the bytes of file names:
// the picture editor's argument and the folder the desktop opens.
#include "MainTestSupport.h"

#include "orvane/ui/Launch.h"

#include "imaging/FileSystem.h"

#include <QFile>

using namespace orvane;
using namespace maintest;

TEST(Launch, AProgramGetsEachArgumentAsTheBytesItStandsFor)
{
    testsupport::TempDir dir;
    // Writes its first argument into the file its second names.
    const QString program = dir.file(QStringLiteral("echo-argument"));
    // The script writes to a .part file and renames it when done. The test waits for the answer to
    // exist, so it must not appear under its final name while it is half written.
    ASSERT_TRUE(testsupport::writeBytes(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The single byte E9 is not valid UTF-8, and the space and brackets would be split or misread
    // by a shell. All of them have to arrive unchanged in one argument.
    const QByteArray picture = QFile::encodeName(dir.path()) + "/caf\xe9 (1).jpg";
    const QString answer = dir.file(QStringLiteral("answer"));

    ASSERT_TRUE(StartProgram(program, {imaging::decodePath(picture), answer}));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(answer); }, 20000));
    EXPECT_EQ(testsupport::readBytes(answer), picture);
    EXPECT_FALSE(StartProgram(dir.file(QStringLiteral("no-such-program")), {}));
}

class LaunchFromWindow : public MainTest {};

TEST_F(LaunchFromWindow, ShowInFolderOpensAFolderWhoseNameIsNotUtf8)
{
    // The escape ends at EA because t is not a hex digit, so the folder name is f, the byte EA,
    // then te.
    const QByteArray folder = QFile::encodeName(pictures.path()) + "/f\xeate";
    ASSERT_TRUE(imaging::makeDir(imaging::decodePath(folder)));
    const QString picture = imaging::decodePath(folder + "/a.jpg");
    imaging::EncodingParams params;
    ASSERT_TRUE(imaging::writePicture(testsupport::makePhotoLike(40, 30), params, picture));
    auto w = openWindow();
    w->DropFilesDrop({picture});
    ASSERT_EQ(w->currentPicture(), picture);
    // Set up before the action is triggered, so that the opened folder is recorded here.
    UrlCatcher desktop({QStringLiteral("file")});
    w->ActShowInFolder->trigger();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // Built from the raw bytes, with the slashes kept: the name becomes f%EAte.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"))});
}
