// orvane-batch --json: one object a line for every picture and a summary,
// valid JSON whatever the names hold, as a strict parser reads it.
#include "CliSupport.h"
#include "orvane/cli/JsonText.h"

#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orvane;
using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

// Python's json module, strict (no raw control characters in strings): each
// line of the input parsed, and for each object the named member's text as
// the bytes it stands for (lone surrogates U+DC80..U+DCFF as the raw bytes),
// in hex. Exit status 1 when a line does not parse.
const char* const kStrictParse = R"(
import json, sys
member = sys.argv[1]
data = sys.stdin.buffer.read()
if not data.endswith(b'\n'):
    sys.exit('no line end at the end')
for line in data.split(b'\n')[:-1]:
    value = json.loads(line.decode('utf-8'))
    if not isinstance(value, dict):
        sys.exit('not an object: %r' % line)
    text = value.get(member)
    print(text.encode('utf-8', 'surrogateescape').hex() if isinstance(text, str) else '-')
)";

bool havePython()
{
    return testsupport::haveTool("python3");
}

// The member of every line as its bytes, or an empty list when a line is not JSON.
QList<QByteArray> strictlyParsed(const QByteArray& lines, const QString& member)
{
    const ProgramRun r = clitest::runProgram("python3", {"-c", kStrictParse, member}, {}, lines);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QList<QByteArray> values;
    if (r.status != 0)
        return values;
    for (const QString& hex : r.out.split('\n', Qt::SkipEmptyParts))
        values << (hex == "-" ? QByteArray() : QByteArray::fromHex(hex.toLatin1()));
    return values;
}

class JsonOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        QDir().mkpath(dir.file("out"));
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }
    TempDir dir, home;
};

} // namespace

TEST(JsonText, EveryNameIsAValidStringThatGivesItsBytesBack)
{
    if (!havePython())
        GTEST_SKIP() << "no python3";
    struct Case {
        QString text;
        QByteArray bytes;  // what the text stands for
    };
    const QString lone80 = QString(QChar(0xDC80)), loneFF = QString(QChar(0xDCFF));
    const Case cases[] = {
        {QStringLiteral("plain.jpg"), "plain.jpg"},
        {QStringLiteral("quote\"and\\back/slash"), "quote\"and\\back/slash"},
        {QStringLiteral("line\nfeed\rreturn\ttab\bback\fform"), "line\nfeed\rreturn\ttab\bback\fform"},
        {QStringLiteral("esc\x1b[31mred\x7f\x01"), "esc\x1b[31mred\x7f\x01"},
        {QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 \xc2\x85"), "caf\xc3\xa9 \xf0\x9f\x98\x80 \xc2\x85"},
        // Bytes of a name that is not UTF-8, as the lossless mapping carries them.
        {QStringLiteral("latin") + QString(QChar(0xDCE9)) + QStringLiteral(".jpg"), "latin\xe9.jpg"},
        {lone80 + loneFF + QStringLiteral("x") + lone80, "\x80\xffx\x80"},
    };
    QByteArray lines;
    for (const Case& c : cases)
        lines += cli::JsonObject().add("name", c.text).text().toUtf8() + '\n';
    const QList<QByteArray> parsed = strictlyParsed(lines, "name");
    ASSERT_EQ(parsed.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < parsed.size(); ++i)
        EXPECT_EQ(parsed[i], cases[i].bytes) << i;
    // Nothing a terminal obeys is left raw, and the lone surrogates are escapes.
    for (const QChar c : QString::fromUtf8(lines))
        EXPECT_TRUE(c == '\n' || (c.unicode() >= 0x20 && !(c.unicode() >= 0x7f && c.unicode() <= 0x9f))) << int(c.unicode());
    EXPECT_TRUE(lines.contains("\\udc80\\udcff"));
}

// Every path of the list gets its object, in the list's order, with what
// became of it; the human lines are gone; the summary counts them.
TEST_F(JsonOutput, OneObjectForEveryPictureThenTheSummary)
{
    if (!havePython())
        GTEST_SKIP() << "no python3";
    // The names' bytes; "caf\xe9" is Latin-1, not UTF-8.
    const QList<QByteArray> names{"quote\"d.jpg", "new\nline.jpg", "esc\x1b[1m.png", "smile \xf0\x9f\x98\x80.jpg",
                                  "back\\slash.jpg", "caf\xe9.jpg", "broken.jpg", "missing.jpg", "notes.txt"};
    QDir().mkpath(dir.file("photos"));
    QByteArray list;
    QStringList sources;
    for (int i = 0; i < int(names.size()); ++i) {
        const QByteArray bytes = QFile::encodeName(dir.file("photos/")) + names[i];
        const QString path = imaging::decodePath(bytes);
        sources << path;
        list += bytes + '\0';
        if (names[i] == "broken.jpg" || names[i] == "notes.txt")
            imaging::writeFileAtomically(path, "no picture");
        else if (names[i] != "missing.jpg")
            imaging::writeFileAtomically(
                path, imaging::encodePicture(testsupport::makePhotoLike(200 + i, 100, i), {},
                                             path.endsWith(".png") ? imaging::FileType::PNG : imaging::FileType::JPEG));
    }
    const QString out = dir.file("out");
    const ProgramRun r = orvaneBatch({"--json", "--files-from", "-", "--null", "-o", out, "--set", "RsWidth=100",
                                      "--set", "RsHeight=100", "--set", "TargetKB=4", "--set", "JPEGQuality=18"},
                                     {}, list);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    const QByteArray stdoutBytes = r.out.toUtf8();
    const QList<QByteArray> parsedSources = strictlyParsed(stdoutBytes, "source");
    ASSERT_EQ(parsedSources.size(), names.size() + 1) << r.out.toStdString();

    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), names.size() + 1);
    const QStringList statuses{"written", "written", "written", "written", "written",
                               "written", "failed",  "failed",  "skipped"};
    for (int i = 0; i < int(names.size()); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        EXPECT_EQ(parsedSources[i], imaging::encodePath(sources[i]));
        EXPECT_EQ(o["type"].toString(), "picture");
        EXPECT_EQ(o["row"].toInt(), i);
        EXPECT_EQ(o["source"].toString(), sources[i]);
        EXPECT_EQ(o["status"].toString(), statuses[i]);
        if (statuses[i] == "written") {
            // The destination under the source's own bytes, with the output's extension.
            const QString dest = o["destination"].toString();
            EXPECT_EQ(dest, out + "/" + sources[i].mid(sources[i].lastIndexOf('/') + 1).chopped(4) + ".jpg");
            const imaging::DecodedPicture back = imaging::readPicture(dest);
            EXPECT_EQ(o["width"].toInt(), back.image.width());
            EXPECT_EQ(o["height"].toInt(), back.image.height());
            EXPECT_EQ(o["bytes"].toInteger(), imaging::fileSize(dest));
            EXPECT_LE(o["bytes"].toInteger(), 4 * 1024);
            EXPECT_GE(o["quality"].toInt(), 10);
            EXPECT_GE(o["milliseconds"].toInteger(), 0);
            EXPECT_TRUE(o["reason"].isNull());
        } else {
            EXPECT_FALSE(o["reason"].toString().isEmpty());
            EXPECT_TRUE(o["bytes"].isNull());
        }
    }
    const QJsonObject summary = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(summary["type"].toString(), "summary");
    EXPECT_EQ(summary["written"].toInt(), 6);
    EXPECT_EQ(summary["failed"].toInt(), 2);
    EXPECT_EQ(summary["skipped"].toInt(), 1);
    EXPECT_EQ(summary["outcome"].toString(), "finished");
    EXPECT_FALSE(r.out.contains("Reading ")) << "no human lines";
}

TEST_F(JsonOutput, TheDryRunSpeaksJsonToo)
{
    if (!havePython())
        GTEST_SKIP() << "no python3";
    const QString a = dir.file("photos/a.jpg"), b = dir.file("photos/a\tb.png");
    for (const QString& p : {a, b})
        ASSERT_TRUE(testsupport::writeBytes(p, imaging::encodePicture(testsupport::makePhotoLike(40, 30, 1), {},
                                                                       p.endsWith("png") ? imaging::FileType::PNG
                                                                                         : imaging::FileType::JPEG)));
    const ProgramRun r = orvaneBatch({"--json", "--dry-run", "-o", dir.file("out"), "--set", "RenameChecked=1",
                                      "--set", "RnMask=same", a, b});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(strictlyParsed(r.out.toUtf8(), "source").size(), 3);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(second["type"].toString(), "plan");
    EXPECT_EQ(second["source"].toString(), b);
    EXPECT_EQ(second["destination"].toString(), dir.file("out/same.jpg"));
    EXPECT_EQ(second["collisions"].toArray(), QJsonArray{"same-destination"});
    EXPECT_EQ(second["sameAs"].toString(), a);
    EXPECT_EQ(QJsonDocument::fromJson(lines[2].toUtf8()).object()["collisions"].toInt(), 1);
}
