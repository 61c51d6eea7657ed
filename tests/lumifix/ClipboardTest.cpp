/*
 * Checks that copy and paste in the editor keep alpha, which travels beside the standard image as
 * a block holding a pixel count and one byte per pixel. The block functions are tested alone
 * first; the editor tests then open pictures in editor windows and click their tools. The
 * clipboard is shared by the whole process, so what one test leaves there is still there for the
 * next until it is replaced or cleared. The last test runs this same program twice more, as copier
 * and as paster, with marker files in a common folder keeping them in order.
 */
#include "EditorTestSupport.h"

#include "lumifix/AlphaClipboard.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <array>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace lumifix;
using namespace lumifixtest;

namespace {

// Compared whole, both with the exception and with the editor's error prompt, so a change of
// wording has to be made here too.
const QString mismatch = QStringLiteral(
    "Alpha count does not match Bitmap pixel count, PasteBitmap32FromClipboard(const Dest: TBitmap32);");

// Members are destroyed in reverse order, so the editor goes before the folder that holds its
// file.
struct Opened {
    testsupport::TempDir dir;
    Editor editor;
};

// Goes through a PNG, which keeps alpha and colours, so the editor starts with the given pixels.
// Each call has its own folder, so two open editors do not share a file.
std::unique_ptr<Opened> open(const QImage& picture)
{
    auto o = std::make_unique<Opened>();
    const QString path = o->dir.file(QStringLiteral("p.png"));
    EXPECT_TRUE(picture.save(path));
    o->editor = openEditor(path);
    return o;
}

// Without a block the clipboard looks as if another program had filled it, with the image alone.
void putOnClipboard(const QImage& image, const std::optional<QByteArray>& block)
{
    auto* data = new QMimeData;
    data->setImageData(image);
    if (block)
        data->setData(AlphaClipboardFormat(), *block);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

TEST(AlphaBlock, CountThenAlphaRowByRow)
{
    QImage img(3, 2, QImage::Format_ARGB32);
    // Placed row by row: index 4, alpha 254, lands at x = 1, y = 1.
    const int alphas[6] = {0, 1, 2, 128, 254, 255};
    for (int i = 0; i < 6; ++i)
        img.setPixel(i % 3, i / 3, qRgba(9, 9, 9, alphas[i]));
    const QByteArray block = alphaBlockOf(img);
    // The count 6 comes as four bytes, low byte first, then six alphas. The length 10 is given
    // because the literal contains zero bytes, which would otherwise end it.
    EXPECT_EQ(block, QByteArray("\x06\x00\x00\x00\x00\x01\x02\x80\xFE\xFF", 10));
    EXPECT_EQ(alphaBytesOf(block, 6), block.mid(4));

    struct Bad {
        const char* what;
        QByteArray block;
        quint64 pixels;
    };
    // The first block is sound but is asked for 5 pixels. The second says 6 and has 8 - 4 = 4
    // alphas. The third ends inside the count.
    const Bad bad[] = {
        {"count differs", block, 5},
        {"shorter than its count", block.left(8), 6},
        {"shorter than the count field", QByteArray("\x06\x00", 2), 6},
    };
    for (const Bad& b : bad) {
        try {
            alphaBytesOf(b.block, b.pixels);
            // Reached when nothing was thrown.
            ADD_FAILURE() << b.what;
        } catch (const ClipboardError& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), mismatch) << b.what;
        }
    }
}

TEST(EditorClipboard, CopyAndPasteKeepAlphaAndColoursExactly)
{
    const QImage source = numberedPicture(40, 30);  // alpha 0 pixels keep their colours too
    auto a = open(source);
    clickTool(*a->editor.window, a->editor->actCopy);
    ASSERT_TRUE(a->editor.prompts->errors.isEmpty()) << a->editor.prompts->errors.join('\n').toStdString();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    // Spelled out instead of calling AlphaClipboardFormat(), so a change of the name fails here.
    // This is the form in which Qt wraps the name of a Windows clipboard format.
    ASSERT_TRUE(data->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"Veltrane\"")));
    // Others see the standard image, opaque.
    const QImage standard = qvariant_cast<QImage>(data->imageData());
    EXPECT_FALSE(standard.hasAlphaChannel() && qAlpha(standard.pixel(0, 0)) != 255);

    // Pasted without a selection into another editor, the picture comes whole.
    auto b = open(numberedPicture(12, 9, false));
    // A deep copy, so the paste cannot alter what undo is compared with.
    const QImage before = b->editor->picture().copy();
    clickTool(*b->editor.window, b->editor->actPaste);
    ASSERT_TRUE(b->editor.prompts->errors.isEmpty()) << b->editor.prompts->errors.join('\n').toStdString();
    // The target was 12 x 9 and the source is 40 x 30, so the paste must replace the size along
    // with the pixels.
    EXPECT_TRUE(samePixels(b->editor->picture(), source));
    clickTool(*b->editor.window, b->editor->actUndo);
    EXPECT_TRUE(samePixels(b->editor->picture(), before));
}

TEST(EditorClipboard, CopyTakesTheSelectionAndPasteDrawsAtItsCornerClipped)
{
    const QImage big = numberedPicture(50, 40);
    auto a = open(big);
    Editor& ea = a->editor;
    clickTool(*ea.window, ea->actSelect);
    // The far corner is not included: 10 to 40 and 5 to 35 select 30 x 30 pixels.
    drag(ea->ImgViewEdit->viewport(), {10, 5}, {40, 35});
    clickTool(*ea.window, ea->actCopy);
    EXPECT_TRUE(ea->hasSelection()) << "the selection stays";
    EXPECT_EQ(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).size(), QSize(30, 30));

    QImage target(40, 30, QImage::Format_ARGB32);
    // Alpha 200 makes the blend depend on both alphas; an opaque target would hide mistakes in the
    // result's alpha.
    target.fill(qRgba(1, 2, 3, 200));
    auto b = open(target);
    Editor& eb = b->editor;
    clickTool(*eb.window, eb->actSelect);
    // Just the corner of this 5 x 3 selection matters to the paste. From (25, 15) the 30 x 30
    // pixels are cut to the 15 x 15 that fit.
    drag(eb->ImgViewEdit->viewport(), {25, 15}, {30, 18});
    clickTool(*eb.window, eb->actPaste);
    ASSERT_TRUE(eb.prompts->errors.isEmpty()) << eb.prompts->errors.join('\n').toStdString();
    const QImage& out = eb->picture();
    ASSERT_EQ(out.size(), QSize(40, 30)) << "the picture keeps its size";
    // The pasted pixels lie over the picture by their alpha: "over" in
    // straight alpha, within the rounding of 8-bit arithmetic.
    const auto over = [](QRgb src, QRgb dst) {
        // Source alpha 128 over 200 gives 0.502 + 0.784 * 0.498 = 0.893, or about 228 of 255.
        const double as = qAlpha(src) / 255.0, ad = qAlpha(dst) / 255.0, ao = as + ad * (1 - as);
        // Dividing by ao turns the weighted sum back into straight colour. It is 0 when both
        // alphas are, and then there is no colour to recover.
        const auto mix = [&](int s, int d) { return ao == 0 ? 0.0 : (s * as + d * ad * (1 - as)) / ao; };
        return std::array<double, 4>{mix(qRed(src), qRed(dst)), mix(qGreen(src), qGreen(dst)),
                                     mix(qBlue(src), qBlue(dst)), ao * 255};
    };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb got = out.pixel(x, y);
            // The clipped paste reaches the right and bottom edges, so two comparisons mark its
            // area. Outside it pixels must match exactly.
            if (!(x >= 25 && y >= 15)) {
                ASSERT_EQ(got, qRgba(1, 2, 3, 200)) << x << "," << y;
                continue;
            }
            // Shifts from the target corner (25, 15) to the copied corner (10, 5): target (39, 29)
            // takes source (24, 19).
            const auto want = over(big.pixel(10 + x - 25, 5 + y - 15), qRgba(1, 2, 3, 200));
            const int channels[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(channels[c], want[c], 2.0) << x << "," << y << " channel " << c;
        }
    // Where the pasted pixel is fully transparent the picture shows exactly as it was.
    ASSERT_EQ(qAlpha(big.pixel(16, 16)), 0);
    // Source (16, 16) lands at (31, 26).
    EXPECT_EQ(out.pixel(25 + 16 - 10, 15 + 16 - 5), qRgba(1, 2, 3, 200));
    // The selection keeps its own size and does not grow to that of the pasted picture.
    EXPECT_EQ(eb->selectionRect(), (SelRect{25, 15, 30, 18}));
}

TEST(EditorClipboard, ForeignEmptyAndDamagedClipboards)
{
    auto o = open(numberedPicture(20, 10));
    Editor& e = o->editor;
    // Makes the one undo step that the count below expects, so a step added by the empty paste
    // would show as 2.
    clickTool(*e.window, e->actRotate);
    const QImage rotated = e->picture().copy();

    // Nothing on the clipboard: the picture stays and there is no step to undo.
    QGuiApplication::clipboard()->clear();
    clickTool(*e.window, e->actPaste);
    EXPECT_TRUE(samePixels(e->picture(), rotated));
    EXPECT_EQ(e->history().undoSteps(), 1);
    EXPECT_TRUE(e.prompts->errors.isEmpty());

    // A picture from another program, without the block, keeps the alpha it
    // comes with; one without alpha arrives opaque.
    QImage foreign(6, 4, QImage::Format_ARGB32);
    foreign.fill(qRgba(200, 100, 50, 40));
    putOnClipboard(foreign, std::nullopt);
    clickTool(*e.window, e->actPaste);
    ASSERT_EQ(e->picture().size(), QSize(6, 4));
    EXPECT_EQ(e->picture().pixel(5, 3), qRgba(200, 100, 50, 40));
    QImage foreignOpaque(5, 4, QImage::Format_RGB32);
    foreignOpaque.fill(qRgb(10, 20, 30));
    putOnClipboard(foreignOpaque, std::nullopt);
    clickTool(*e.window, e->actPaste);
    ASSERT_EQ(e->picture().size(), QSize(5, 4));
    EXPECT_EQ(e->picture().pixel(4, 3), qRgba(10, 20, 30, 255));

    // A block that does not fit the picture stops Paste with the error.
    struct Bad {
        const char* what;
        QByteArray block;
    };
    // The picture put on the clipboard has 4 x 6 = 24 pixels. The first block agrees with itself
    // but counts 5; the second counts 0x18 = 24 and has three alphas.
    const Bad bad[] = {{"wrong count", QByteArray("\x05\x00\x00\x00\x01\x02\x03\x04\x05", 9)},
                       {"short block", QByteArray("\x18\x00\x00\x00\x01\x02\x03", 7)}};
    for (const Bad& b : bad) {
        // Clears the error of the row before, since the list is compared whole.
        e.prompts->errors.clear();
        const QImage shown = e->picture().copy();
        putOnClipboard(QImage(4, 6, QImage::Format_RGB32), b.block);
        clickTool(*e.window, e->actPaste);
        EXPECT_EQ(e.prompts->errors, QStringList{mismatch}) << b.what;
        EXPECT_TRUE(samePixels(e->picture(), shown)) << b.what;
    }
}

// Copy in one process, paste in another, on a real X server.
TEST(EditorClipboard, AlphaTravelsBetweenTwoProcessesUnderX)
{
    // Without a role this run is the driver, which starts the other two at the end of the test.
    const QByteArray role = qgetenv("LUMIFIX_CLIPBOARD_ROLE");
    const QString exchange = qEnvironmentVariable("LUMIFIX_CLIPBOARD_DIR");
    const QImage source = numberedPicture(33, 21);
    if (role == "copy") {
        auto o = open(source);
        clickTool(*o->editor.window, o->editor->actCopy);
        ASSERT_TRUE(o->editor.prompts->errors.isEmpty()) << o->editor.prompts->errors.join('\n').toStdString();
        ASSERT_TRUE(testsupport::writeBytes(exchange + QStringLiteral("/copied"), "1"));
        // Own the clipboard until the other process has pasted.
        QElapsedTimer t;
        t.start();
        // qWait keeps the event loop running. Under X the owner of the clipboard hands over the
        // data on request, so a plain sleep would leave the paster without an answer.
        while (!QFile::exists(exchange + QStringLiteral("/pasted")) && t.elapsed() < 60000)
            QTest::qWait(50);
        return;
    }
    if (role == "paste") {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(exchange + QStringLiteral("/copied")) && t.elapsed() < 60000)
            QTest::qWait(50);
        // A size other than 33 x 21, so a paste that did nothing cannot pass for the result.
        auto o = open(QImage(5, 5, QImage::Format_ARGB32));
        clickTool(*o->editor.window, o->editor->actPaste);
        EXPECT_TRUE(o->editor.prompts->errors.isEmpty()) << o->editor.prompts->errors.join('\n').toStdString();
        // Written with Qt's own writer, so the result does not depend on our codecs.
        EXPECT_TRUE(o->editor->picture().save(exchange + QStringLiteral("/result.png")));
        // Written last, because the copier may quit as soon as this file exists.
        testsupport::writeBytes(exchange + QStringLiteral("/pasted"), "1");
        return;
    }

    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    testsupport::TempDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    const QString filter = QStringLiteral("--gtest_filter=EditorClipboard.AlphaTravelsBetweenTwoProcessesUnderX");
    // Both roles on one X display: the copier in the background, the paster after it.
    const QString script = QStringLiteral(
        "export QT_QPA_PLATFORM=xcb LUMIFIX_CLIPBOARD_DIR=\"$1\"; "
        "LUMIFIX_CLIPBOARD_ROLE=copy \"$2\" \"$3\" > \"$1/copy.log\" 2>&1 & "
        "LUMIFIX_CLIPBOARD_ROLE=paste \"$2\" \"$3\" > \"$1/paste.log\" 2>&1; p=$?; wait $!; c=$?; "
        "exit $((p + c))");
    QByteArray output;
    const int code = testsupport::runTool(
        QStringLiteral("xvfb-run"),
        {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), dir.path(),
         self, filter},
        &output, 180000);
    EXPECT_EQ(code, 0) << testsupport::readBytes(dir.file(QStringLiteral("copy.log"))).toStdString()
                       << testsupport::readBytes(dir.file(QStringLiteral("paste.log"))).toStdString();
    QImage result(dir.file(QStringLiteral("result.png")));
    ASSERT_FALSE(result.isNull()) << testsupport::readBytes(dir.file(QStringLiteral("paste.log"))).toStdString();
    EXPECT_TRUE(samePixels(result, source));
}
