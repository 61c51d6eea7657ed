/*
 * Checks what the editor writes and reads, down to single bytes: JPEG metadata segments, the
 * format behind each save type, alpha, the GIF palette, and loading with its memory limit. Helpers
 * build metadata segments by hand and put them into a JPEG encoded by ImageMagick, so the expected
 * bytes do not come from the code under test. The save tests queue a SaveAnswer with a path and a
 * type number, trigger Save As, look at the recorded errors and then inspect the file, often with
 * an outside decoder. The load tests call LoadPicture32 directly, without a window.
 */
#include "EditorTestSupport.h"

#include "lumifix/EditorIO.h"
#include "imaging/PictureIO.h"
#include "support/CameraRawFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace lumifix;
using namespace lumifixtest;
using testsupport::TempDir;

namespace {

// Builds one JPEG segment: FF, the marker, a big-endian length and the payload. The length counts
// its own two bytes but not the marker, so the payload "note" gives 6 and the segment starts FF FE
// 00 06. The field has 16 bits, so a payload may have at most 65533 bytes.
QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray s;
    s.append(char(0xFF)).append(char(marker));
    const int len = int(payload.size()) + 2;
    s.append(char(len >> 8)).append(char(len & 0xFF));
    return s + payload;
}

// The start marker has no length field, so segment() cannot make it.
const QByteArray soi("\xFF\xD8", 2);

// A little-endian TIFF-structured EXIF block with Make and Orientation.
QByteArray exifPayload(const QByteArray& make, int orientation)
{
    // The length is given because the text holds zero bytes: six for the Exif signature and four
    // for the TIFF header, whose "II" declares little-endian numbers.
    QByteArray t("Exif\0\0II*\0", 10);
    auto u16 = [&](int v) { t.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
    u32(8);  // first IFD right after the header
    u16(2);
    // Offsets count from "II", not from the Exif signature. The header takes 8 bytes, the entry
    // count 2, two entries 24 and the link to the next directory 4, so the text starts at 38.
    const quint32 makeOffset = 8 + 2 + 2 * 12 + 4;
    // Tag, type 2 for text, count and offset. The count includes the closing zero: "TestCam" gives
    // 8, too long for the entry's four-byte value field, so the text is stored behind the
    // directory.
    u16(0x010F), u16(2), u32(quint32(make.size() + 1)), u32(makeOffset);
    // A single 16-bit value sits in the first half of the four-byte value field; the extra zero
    // fills the rest and keeps the entry at 12 bytes.
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    // A zero link says that no further directory follows.
    u32(0);
    t.append(make).append('\0');
    return t;
}

QByteArray iptcPayload()
{
    QByteArray record("\x1C\x02\x78\x00\x05Hello", 10);  // caption
    QByteArray p("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 20);
    p.append(char(0)).append(char(0)).append(char(0)).append(char(record.size()));
    return p + record;
}

// A camera-like JPEG: ImageMagick's encoding with EXIF and IPTC segments
// put in after its JFIF header.
QByteArray makeCameraJpeg(const TempDir& dir, const QImage& picture, QByteArray* exifSegment)
{
    const QString png = dir.file(QStringLiteral("camera-src.png"));
    const QString jpg = dir.file(QStringLiteral("camera-plain.jpg"));
    // The checks here are EXPECT because gtest's ASSERT macros return without a value and so need
    // a void function.
    EXPECT_TRUE(picture.save(png));
    EXPECT_EQ(testsupport::runTool(QStringLiteral("convert"),
                                   {png, QStringLiteral("-set"), QStringLiteral("comment"), QStringLiteral("shot by test"), jpg}),
              0);
    const QByteArray plain = testsupport::readBytes(jpg);
    const QByteArray app1 = segment(0xE1, exifPayload("TestCam", 6));
    const QByteArray app13 = segment(0xED, iptcPayload());
    // After SOI and the JFIF APP0.
    const int app0Len = (uchar(plain[4]) << 8) | uchar(plain[5]);
    // APP0 begins at byte 2, with its marker at 2 and 3 and its length at 4 and 5. As the length
    // leaves out the marker, a header of length 16 ends before byte 20, and that is where the new
    // segments go.
    const qsizetype cut = 2 + 2 + app0Len;
    *exifSegment = app1;
    // segmentsOf() on this file gives JFIF, EXIF, IPTC and then the comment, and the crop and
    // rotate test relies on those positions.
    return plain.left(cut) + app1 + app13 + plain.mid(cut);
}

// Lists the segments after the start marker, each with its marker and length bytes, without using
// the reader under test. It stops at DA, the start of scan, because compressed data with no length
// of its own follows. The loop condition leaves room for a marker and a length before either is
// read.
QList<QByteArray> segmentsOf(const QByteArray& jpeg)
{
    QList<QByteArray> out;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF && uchar(jpeg[pos + 1]) != 0xDA) {
        const int len = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        out << jpeg.mid(pos, len + 2);
        pos += len + 2;
    }
    return out;
}

// Sets every alpha to 255 and leaves the colours alone, so a picture with alpha can be compared
// with a file format that stores none.
QImage opaque(const QImage& picture)
{
    QImage o = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < o.height(); ++y)
        for (int x = 0; x < o.width(); ++x)
            o.setPixel(x, y, o.pixel(x, y) | 0xFF000000u);
    return o;
}

// Members are destroyed in reverse order, so the editor goes before the folder that holds its
// file. Keep dir first.
struct SavedEditor {
    TempDir dir;
    QString source;
    Editor editor;
};

// The extension in name picks the format QImage::save writes. The result is held by pointer, so
// returning it does not move the folder or the editor.
std::unique_ptr<SavedEditor> editorOn(const QImage& picture, const char* name = "source.png")
{
    auto s = std::make_unique<SavedEditor>();
    s->source = s->dir.file(QString::fromLatin1(name));
    EXPECT_TRUE(picture.save(s->source));
    s->editor = openEditor(s->source);
    return s;
}

} // namespace

TEST(JpegSegments, WalkerFindsExifIptcAndCommentOnly)
{
    // XMP uses the same APP1 marker as EXIF and is placed before it in the file. A reader that
    // went by the marker alone would return this one.
    const QByteArray xmp = segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
    const QByteArray exif = segment(0xE1, exifPayload("Cam", 1));
    const QByteArray iptc = segment(0xED, iptcPayload());
    const QByteArray com = segment(0xFE, "note");
    const QByteArray scan = segment(0xDA, QByteArray(10, '\x01')) + QByteArray("\x12\x34\xFF\xD9", 4);
    // Two comments are present, and the first has to win.
    const QByteArray file = soi + segment(0xE0, "JFIF") + xmp + exif + iptc + com + segment(0xFE, "second") + scan;
    const JpegSegments s = readJpegSegments(file);
    EXPECT_EQ(s.exif, exif);
    EXPECT_EQ(s.iptc, iptc);
    EXPECT_EQ(s.comment, com);

    // Broken off in the middle of a segment: what came before still counts.
    const JpegSegments cut = readJpegSegments(file.left(file.indexOf(com) + 3));
    // The cut leaves three bytes of the comment: its marker and half of its length field. EXIF
    // lies before the cut and is still found.
    EXPECT_EQ(cut.exif, exif);
    EXPECT_TRUE(cut.comment.isEmpty());
    // A valid EXIF segment behind a PNG signature must not be picked up, as the data does not
    // begin with the JPEG start marker.
    EXPECT_TRUE(readJpegSegments(QByteArray("\x89PNG\r\n\x1A\n", 8) + exif).exif.isEmpty());
    EXPECT_TRUE(readJpegSegments(soi + QByteArray("\xFF\xE1\x00", 3)).exif.isEmpty());
}

TEST(JpegSegments, SpliceDropsTheEncodersHeaderSegmentsOnlyWhenNext)
{
    const JpegSegments from{segment(0xE1, exifPayload("Cam", 1)), segment(0xED, iptcPayload()), segment(0xFE, "old")};
    const QByteArray app0 = segment(0xE0, "JFIF"), app1 = segment(0xE1, "Exif\0\0xx"), app13 = segment(0xED, "p"),
                     com = segment(0xFE, "new"), dqt = segment(0xDB, QByteArray(65, '\x02'));
    const QByteArray carried = soi + from.exif + from.iptc + from.comment;
    struct Case {
        const char* what;
        QByteArray encoded;
        QByteArray expected;
    };
    // The encoder's segments are matched in the order JFIF, APP1, APP13, comment, and each may be
    // absent. The third case shows what the order means: the comment is next and is dropped, but a
    // JFIF header behind it is no longer looked for and stays in the result.
    const Case cases[] = {
        {"all four", soi + app0 + app1 + app13 + com + dqt, carried + dqt},
        {"JFIF and comment", soi + app0 + com + dqt, carried + dqt},
        {"comment before JFIF", soi + com + app0 + dqt, carried + app0 + dqt},
        {"none", soi + dqt, carried + dqt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spliceJpegSegments(c.encoded, from), c.expected) << c.what;

    // Without EXIF in the opened file the new JPEG stays as it is.
    const QByteArray plain = soi + app0 + dqt;
    // IPTC and a comment alone are not carried over, and the encoder's own JFIF header stays too.
    EXPECT_EQ(spliceJpegSegments(plain, JpegSegments{QByteArray(), from.iptc, from.comment}), plain);
}

TEST(EditorSave, JpegKeepsTheCameraExifByteForByteAfterCropAndRotate)
{
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(96, 64);
    QByteArray exif;
    const QByteArray camera = makeCameraJpeg(dir, photo, &exif);
    const QString cameraPath = dir.file(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(testsupport::writeBytes(cameraPath, camera));
    QByteArray make;
    ASSERT_EQ(testsupport::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[EXIF:Make]"), cameraPath}, &make), 0);
    ASSERT_EQ(make.trimmed(), QByteArray("TestCam")) << "the made EXIF block must be valid";

    Editor e = openEditor(cameraPath);
    // The EXIF block says orientation 6, a quarter turn, yet the editor shows the picture as
    // stored, 96 x 64. Applying the tag would give 64 x 96.
    ASSERT_EQ(e->picture().size(), QSize(96, 64));
    clickTool(*e.window, e->actSelect);
    // The drag spans 60 x 40 pixels, from 10 to 70 across and from 8 to 48 down. The quarter turn
    // after the crop makes that the 40 x 60 expected of the saved file.
    drag(e->ImgViewEdit->viewport(), {10, 8}, {70, 48});
    clickTool(*e.window, e->actCrop);
    clickTool(*e.window, e->actRotate);
    const QImage edited = e->picture().copy();

    const QString out = dir.file(QStringLiteral("edited.jpg"));
    e.prompts->answers.push_back(SaveAnswer{out, 1});
    e->actSaveAs->trigger();
    ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();

    const QByteArray written = testsupport::readBytes(out);
    const QList<QByteArray> segs = segmentsOf(written);
    const QList<QByteArray> orig = segmentsOf(camera);
    ASSERT_GE(segs.size(), 4);
    // The carried segments come first in the new file. The camera file starts with a JFIF header,
    // so its IPTC and comment stand one place further back, at 2 and 3 instead of 1 and 2.
    EXPECT_EQ(segs[0], exif);
    EXPECT_EQ(segs[1], orig[2]) << "IPTC segment";
    EXPECT_EQ(uchar(segs[2][1]), 0xFE);
    EXPECT_EQ(segs[2], orig[3]) << "comment";
    EXPECT_NE(uchar(segs[3][1]), 0xE0) << "the encoder's JFIF header gives way";

    const QImage decoded = testsupport::magickDecode(out);
    ASSERT_EQ(decoded.size(), QSize(40, 60));
    EXPECT_LT(testsupport::meanChannelDiff(decoded, opaque(edited)), 2.0) << "quality 100";
    ASSERT_EQ(testsupport::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[EXIF:Orientation]"), out}, &make), 0);
    EXPECT_EQ(make.trimmed(), QByteArray("6")) << "the EXIF travels unchanged";

    // PNG, BMP and GIF keep no metadata.
    for (int type : {2, 3, 4}) {
        // The name has no extension, as the type number alone picks the format. Type 5, WebP, is
        // left out because it does carry EXIF.
        const QString other = dir.file(QStringLiteral("other%1").arg(type));
        e.prompts->answers.push_back(SaveAnswer{other, type});
        e->actSaveAs->trigger();
        EXPECT_FALSE(testsupport::readBytes(other).contains("TestCam")) << type;
    }
}

TEST(EditorSave, ChosenTypeDecidesTheFormatNotTheName)
{
    const QImage picture = numberedPicture(48, 32);
    auto s = editorOn(picture);
    Editor& e = s->editor;
    struct Case {
        int type;
        const char* name;
        QByteArray magic;
        const char* nextExtension;
    };
    const Case cases[] = {
        {1, "as-jpeg.png", QByteArray("\xFF\xD8\xFF", 3), "*.jpg"},
        {2, "as-png.jpg", QByteArray("\x89PNG", 4), "*.png"},
        {3, "as-bmp.gif", QByteArray("BM"), "*.bmp"},
        {4, "as-gif.bmp", QByteArray("GIF8"), "*.gif"},
        {5, "as-webp.png", QByteArray("RIFF"), "*.webp"},
    };
    for (const Case& c : cases) {
        const QString path = s->dir.file(QString::fromLatin1(c.name));
        e.prompts->answers.push_back(SaveAnswer{path, c.type});
        e->actSaveAs->trigger();
        ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();
        const QByteArray bytes = testsupport::readBytes(path);
        EXPECT_TRUE(bytes.startsWith(c.magic)) << c.name;
        // A save sets the type the next dialog will start with, so this is checked after each one.
        EXPECT_EQ(e->saveDialog().defaultExtension, QString::fromLatin1(c.nextExtension));
        EXPECT_EQ(e->saveDialog().filterIndex, c.type);
        EXPECT_FALSE(testsupport::magickDecode(path).isNull()) << c.name;
    }
    // Every dialog opened in the picture's folder with the name it was last
    // saved under (at first the opened one), without extension.
    ASSERT_EQ(e.prompts->requests.size(), 5u);
    // Each request was recorded before its own save and so shows the type of the save before it.
    // Request 0 has the initial JPEG, request 1 follows the JPEG save, and request 2 follows the
    // PNG save.
    EXPECT_EQ(e.prompts->requests[0].defaultExtension, QStringLiteral("*.jpg"));
    EXPECT_EQ(e.prompts->requests[1].defaultExtension, QStringLiteral("*.jpg"));
    EXPECT_EQ(e.prompts->requests[2].defaultExtension, QStringLiteral("*.png"));
    const QStringList proposed{QStringLiteral("source"), QStringLiteral("as-jpeg"), QStringLiteral("as-png"),
                               QStringLiteral("as-bmp"), QStringLiteral("as-gif")};
    for (size_t i = 0; i < e.prompts->requests.size(); ++i) {
        const SaveRequest& r = e.prompts->requests[i];
        EXPECT_EQ(r.title, QStringLiteral("Save Picture"));
        EXPECT_EQ(r.folder, s->dir.path());
        EXPECT_EQ(r.fileName, proposed[qsizetype(i)]);
        EXPECT_EQ(r.filter, QStringLiteral("JPEG Bitmap (*.JPG)|*.jpg|Portable Network Graphics (*.PNG)|*.png|"
                                           "Windows Bitmap (*.BMP)|*.bmp|CompuServe Bitmap (*.GIF)|*.gif|"
                                           "WebP Image (*.WEBP)|*.webp"));
    }
}

TEST(EditorSave, PngKeepsAlphaBmpIsExactRgb)
{
    const QImage picture = numberedPicture(37, 23);  // varied alpha
    auto s = editorOn(picture);
    Editor& e = s->editor;
    const QString png = s->dir.file(QStringLiteral("out.png")), bmp = s->dir.file(QStringLiteral("out.bmp"));
    e.prompts->answers.push_back(SaveAnswer{png, 2});
    e->actSaveAs->trigger();
    e.prompts->answers.push_back(SaveAnswer{bmp, 3});
    e->actSaveAs->trigger();
    ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();

    const QByteArray p = testsupport::readBytes(png);
    ASSERT_GT(p.size(), 29);
    // The PNG signature takes 8 bytes and the header chunk's length and name 8 more. Width and
    // height fill bytes 16 to 23, which puts the bit depth at 24, the colour type at 25 and the
    // interlace flag at 28.
    EXPECT_EQ(int(uchar(p[24])), 8) << "bit depth";
    EXPECT_EQ(int(uchar(p[25])), 6) << "colour type RGB with alpha";
    EXPECT_EQ(int(uchar(p[28])), 0) << "not interlaced";
    // Every pixel comes back as it was, alpha and the colours under alpha 0 included.
    QImage fromPng(png);
    EXPECT_EQ(fromPng.convertToFormat(QImage::Format_ARGB32), picture);
    const QByteArray b = testsupport::readBytes(bmp);
    ASSERT_GT(b.size(), 30);
    // The BMP file header takes 14 bytes, and the bit count lies 14 bytes into the info header
    // after it.
    EXPECT_EQ(int(uchar(b[28])), 24) << "bits per pixel";
    // A difference of 0 from opaque() means that alpha was dropped without blending the colours
    // onto a background.
    EXPECT_EQ(testsupport::maxChannelDiff(testsupport::magickDecode(bmp), opaque(picture)), 0);

    // An opaque picture stays plain RGB.
    auto o = editorOn(numberedPicture(20, 10, false));
    const QString opaquePng = o->dir.file(QStringLiteral("opaque.png"));
    o->editor.prompts->answers.push_back(SaveAnswer{opaquePng, 2});
    o->editor->actSaveAs->trigger();
    const QByteArray q = testsupport::readBytes(opaquePng);
    ASSERT_GT(q.size(), 29);
    EXPECT_EQ(int(uchar(q[25])), 2) << "colour type RGB";
    EXPECT_EQ(testsupport::maxChannelDiff(testsupport::magickDecode(opaquePng), numberedPicture(20, 10, false)), 0);
}

// WebP is saved losslessly with its alpha, and carries the opened file's EXIF.
TEST(EditorSave, WebpIsLosslessWithAlphaAndTheCamerasExif)
{
    const QImage picture = numberedPicture(37, 23);  // varied alpha
    auto s = editorOn(picture);
    const QString webp = s->dir.file(QStringLiteral("out.webp"));
    s->editor.prompts->answers.push_back(SaveAnswer{webp, 5});
    s->editor->actSaveAs->trigger();
    ASSERT_TRUE(s->editor.prompts->errors.isEmpty()) << s->editor.prompts->errors.join('\n').toStdString();
    const imaging::DecodedPicture back = imaging::readPicture(webp);
    EXPECT_EQ(back.params.typeDetail, QStringLiteral("Lossless"));
    EXPECT_EQ(back.image.convertToFormat(QImage::Format_ARGB32), picture) << "alpha and hidden colours included";
    EXPECT_EQ(testsupport::maxChannelDiff(testsupport::magickDecode(webp), picture), 0);

    // The picture above came from a PNG without EXIF, so carrying it over needs a second editor
    // opened on the camera JPEG.
    TempDir dir;
    const QImage photo = testsupport::makePhotoLike(96, 64);
    const QString cameraPath = dir.file(QStringLiteral("camera.jpg"));
    QByteArray exifSegment;
    ASSERT_TRUE(testsupport::writeBytes(cameraPath, makeCameraJpeg(dir, photo, &exifSegment)));
    Editor e = openEditor(cameraPath);
    const QString out = dir.file(QStringLiteral("camera.webp"));
    e.prompts->answers.push_back(SaveAnswer{out, 5});
    e->actSaveAs->trigger();
    ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();
    EXPECT_TRUE(imaging::readPicture(out).params.metadata.exif.contains("TestCam"));
    EXPECT_EQ(e->saveDialog().defaultExtension, QStringLiteral("*.webp"));
}

TEST(EditorSave, GifHasTheStaticColoursAroundAnOptimalPalette)
{
    const QImage photo = testsupport::makePhotoLike(120, 80, 7);
    auto s = editorOn(photo);
    Editor& e = s->editor;
    const QString gif = s->dir.file(QStringLiteral("out.gif"));
    e.prompts->answers.push_back(SaveAnswer{gif, 4});
    e->actSaveAs->trigger();
    ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();

    const QByteArray g = testsupport::readBytes(gif);
    ASSERT_GT(g.size(), 13);
    // The colour table: global when the screen descriptor has one, else the image's own.
    qsizetype table = -1;
    int entries = 0;
    // Six signature bytes and seven of screen descriptor put a global table at byte 13. In the
    // flags at byte 10 the top bit says that the table exists, and the low three bits give its
    // size: 7 means 2 << 7, or 256 entries.
    if (uchar(g[10]) & 0x80) {
        table = 13;
        entries = 2 << (uchar(g[10]) & 7);
    } else {
        // A comma opens the image descriptor. Four 16-bit numbers follow it, so the flags are at
        // offset 9 and the image's own table at 10.
        const qsizetype image = g.indexOf(',', 13);
        ASSERT_GT(image, 0);
        ASSERT_TRUE(uchar(g[image + 9]) & 0x80);
        table = image + 10;
        entries = 2 << (uchar(g[image + 9]) & 7);
    }
    ASSERT_EQ(entries, 256);
    ASSERT_GE(g.size(), table + 768);
    auto entry = [&](int i) {
        const auto* c = reinterpret_cast<const uchar*>(g.constData() + table + 3 * i);
        return qRgb(c[0], c[1], c[2]);
    };
    const auto& statics = windowsStaticColors();
    // The 20 static colours are split between the two ends of the table: for i = 3, entry 3 is
    // static 3 and entry 249 is static 13. The 236 entries from 10 to 245 are left for the
    // picture.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(entry(i), statics[std::size_t(i)]) << i;
        EXPECT_EQ(entry(246 + i), statics[std::size_t(10 + i)]) << 246 + i;
    }
    EXPECT_EQ(statics[0], qRgb(0, 0, 0));
    EXPECT_EQ(statics[19], qRgb(255, 255, 255));
    const QImage decoded = testsupport::magickDecode(gif);
    ASSERT_EQ(decoded.size(), photo.size());
    EXPECT_LT(testsupport::meanChannelDiff(decoded, opaque(photo)), 6.0);
}

TEST(EditorSave, CancelWritesNothingAndEmptyPictureReportsAnError)
{
    auto s = editorOn(numberedPicture(10, 10));
    Editor& e = s->editor;
    e.prompts->answers.push_back(std::nullopt);
    e->actSaveAs->trigger();
    // The one file is the source picture that editorOn() saved.
    EXPECT_EQ(QDir(s->dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(e.prompts->errors.isEmpty());

    // Cropped to nothing, the picture cannot be written: a message, no file.
    clickTool(*e.window, e->actSelect);
    // A drag that ends where it began selects nothing, and cropping to that leaves an empty
    // picture.
    drag(e->ImgViewEdit->viewport(), {3, 3}, {3, 3});
    clickTool(*e.window, e->actCrop);
    const QString out = s->dir.file(QStringLiteral("empty.png"));
    e.prompts->answers.push_back(SaveAnswer{out, 2});
    e->actSaveAs->trigger();
    EXPECT_EQ(e.prompts->errors.size(), 1);
    EXPECT_FALSE(QFile::exists(out));
}

TEST(EditorLoad, ReadsFirstImagesAlphaAndFormatsOutsideTheEditorsTable)
{
    TempDir dir;
    // Two frames, red then blue: only the first is read.
    const QString anim = dir.file(QStringLiteral("anim.gif"));
    ASSERT_EQ(testsupport::runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x6"),
                                                               QStringLiteral("xc:red"), QStringLiteral("xc:blue"), anim}),
              0);
    const QString tif = dir.file(QStringLiteral("picture.tif"));
    ASSERT_EQ(testsupport::runTool(QStringLiteral("convert"),
                                   {QStringLiteral("-size"), QStringLiteral("9x7"), QStringLiteral("xc:#336699"), tif}),
              0);
    struct Case {
        QString path;
        QSize size;
        QRgb pixel;
    };
    const Case cases[] = {{anim, {8, 6}, qRgb(255, 0, 0)}, {tif, {9, 7}, qRgb(0x33, 0x66, 0x99)}};
    for (const Case& c : cases) {
        QImage target;
        ASSERT_TRUE(LoadPicture32(c.path, target)) << c.path.toStdString();
        EXPECT_EQ(target.format(), QImage::Format_ARGB32);
        EXPECT_EQ(target.size(), c.size);
        EXPECT_EQ(target.pixel(2, 2), c.pixel) << c.path.toStdString();
    }

    // Alpha is kept.
    const QImage alpha = numberedPicture(9, 5);
    const QString png = dir.file(QStringLiteral("alpha.png"));
    ASSERT_TRUE(alpha.save(png));
    QImage target;
    ASSERT_TRUE(LoadPicture32(png, target));
    EXPECT_TRUE(samePixels(target, alpha));

    // Not a picture: false and the target untouched. Damaged: an error.
    const QString text = dir.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(testsupport::writeBytes(text, QByteArray(200, 'z')));
    // Filled with a known colour, so that a load that fails can be seen to leave the caller's
    // picture alone.
    QImage untouched(3, 3, QImage::Format_ARGB32);
    untouched.fill(0xFF123456);
    EXPECT_FALSE(LoadPicture32(text, untouched));
    EXPECT_EQ(untouched.pixel(1, 1), 0xFF123456u);
    const QString broken = dir.file(QStringLiteral("broken.png"));
    // Sixty bytes keep the PNG signature and the 25-byte header chunk, so the file is still
    // recognised as a picture. That is why it throws, while the text file above returns false.
    ASSERT_TRUE(testsupport::writeBytes(broken, testsupport::readBytes(png).left(60)));
    EXPECT_THROW(LoadPicture32(broken, untouched), std::runtime_error);
    EXPECT_EQ(untouched.pixel(1, 1), 0xFF123456u);
}

// The formats of today open in the editor as in Orvane, upright.
TEST(EditorLoad, OpensHeicWebpJpegXlAndCameraRaw)
{
    for (const char* tool : {"heif-enc", "cwebp", "cjxl"})
        if (!testsupport::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    TempDir dir;
    const QString png = dir.file(QStringLiteral("scene.png"));
    ASSERT_TRUE(testsupport::quarterPicture(60, 40).save(png));
    ASSERT_EQ(testsupport::runTool("heif-enc", {"-q", "90", png, "-o", dir.file("scene.heic")}), 0);
    ASSERT_EQ(testsupport::runTool("cwebp", {"-quiet", png, "-o", dir.file("scene.webp")}), 0);
    ASSERT_EQ(testsupport::runTool("cjxl", {png, dir.file("scene.jxl")}), 0);
    testsupport::DngOptions sensor;
    sensor.width = 60;
    sensor.height = 40;
    ASSERT_TRUE(testsupport::writeDng(dir.file("scene.dng"), sensor));
    for (const char* name : {"scene.heic", "scene.webp", "scene.jxl"}) {
        QImage target;
        ASSERT_TRUE(LoadPicture32(dir.file(QLatin1String(name)), target)) << name;
        EXPECT_EQ(target.format(), QImage::Format_ARGB32);
        // Comparing the layout of the quarters allows for lossy encoding, while a turned or
        // mirrored picture would give another order of letters.
        EXPECT_EQ(testsupport::quarterLayout(target), QStringLiteral("RGBW")) << name;
    }
    QImage raw;
    ASSERT_TRUE(LoadPicture32(dir.file("scene.dng"), raw));
    EXPECT_EQ(raw.size(), QSize(60, 40));
    const QStringList filters = openNameFilters();
    for (const char* pattern : {"*.heic", "*.HEIC", "*.avif", "*.webp", "*.jxl", "*.dng", "*.CR3", "*.nef"})
        EXPECT_TRUE(filters.first().contains(QLatin1String(pattern))) << pattern;
}

TEST(EditorLoad, KeepsToTheMemoryBudgetWithItsOwnCopy)
{
    // 1000 x 1000: 3 MB as read, 4 MB more as the editor's 32-bit picture.
    TempDir dir;
    const QString jpg = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(testsupport::makePhotoLike(1000, 1000, 5).save(jpg, "JPEG", 90));
    // The test sets this variable and removes it at the end, which would wipe out a value set from
    // outside.
    ASSERT_FALSE(qEnvironmentVariableIsSet("ORVANE_MAX_MEMORY_MB"));
    // Reading needs 3 MB and the copy brings the total to 7. A budget of 5 is enough to read the
    // file but not for the copy, so a failure there shows that the copy is counted; 8 has room for
    // both.
    for (const char* budget : {"5", "8"}) {
        qputenv("ORVANE_MAX_MEMORY_MB", budget);
        QImage target;
        try {
            EXPECT_TRUE(LoadPicture32(jpg, target));
            EXPECT_EQ(budget, std::string("8"));
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(budget, std::string("5"));
            EXPECT_NE(std::string(e.what()).find("ORVANE_MAX_MEMORY_MB"), std::string::npos) << e.what();
        }
    }
    // Left set, the 8 MB budget would apply to tests that run later in the same process.
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}
