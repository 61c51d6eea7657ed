/*
 * Checks that a picture with an Adobe RGB profile is shown in converted colours while the editor
 * keeps its pixels unconverted. Both tests write a PNG with the profile and take the expected sRGB
 * colours from lcmsToSrgb. The first compares them with a grab of the window and with files saved
 * in five types, the second with the thumbnail in the open dialog.
 */
#include "EditorTestSupport.h"

#include "imaging/PictureIO.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include "lumifix/EditorPrompts.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTimer>

using namespace lumifix;
using namespace lumifixtest;
using testsupport::TempDir;

// An Adobe RGB photo is shown in its own colours, edited in them and saved
// with its profile where the type holds one, in sRGB where it cannot.
TEST(EditorColour, AWideGamutPhotoIsShownRightAndSavedWithItsProfile)
{
    TempDir dir;
    const QImage raw = testsupport::makePhotoLike(48, 32, 4);
    const QByteArray adobe = testsupport::adobeRgbProfile();
    const QImage seen = testsupport::lcmsToSrgb(raw, adobe);
    // The conversion must move some channel by more than 20, or the checks below could not tell
    // raw from converted colours.
    ASSERT_GT(testsupport::maxChannelDiff(seen, raw), 20);
    imaging::EncodingParams params;
    params.metadata.icc = adobe;
    const QString path = dir.file(QStringLiteral("adobe.png"));
    ASSERT_TRUE(imaging::writePicture(raw, params, path));

    Editor e = openEditor(path);
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.window.get(), testsupport::kWindowWaitMs));
    EXPECT_EQ(testsupport::maxChannelDiff(e->picture(), raw), 0) << "the picture keeps its own colours";
    // The crop relies on the picture being shown at its own size from the viewport's top left
    // corner.
    const QImage screen = e->ImgViewEdit->viewport()->grab().toImage().copy(0, 0, raw.width(), raw.height());
    EXPECT_LE(testsupport::maxChannelDiff(screen, seen), 1) << "and is shown in the colours they stand for";

    struct Case {
        const char* name;
        int type;
        bool profileKept;
        double maxMeanDiff;  // against the raw pixels with the profile, else against sRGB
    };
    // png and webp must match exactly. gif, with at most 256 colours, has the widest limit.
    const Case cases[] = {
        {"png", 2, true, 0.0}, {"jpg", 1, true, 1.5}, {"bmp", 3, false, 0.5}, {"gif", 4, false, 6.0},
        {"webp", 5, true, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved = dir.file(QStringLiteral("saved.") + QLatin1String(c.name));
        // Queued before the key press, because the save runs inside it and takes its answer from
        // this list.
        e.prompts->answers.push_back(SaveAnswer{saved, c.type});
        QTest::keyClick(e.window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(e.prompts->errors.isEmpty()) << e.prompts->errors.join('\n').toStdString();
        const imaging::DecodedPicture back = imaging::readPicture(saved, imaging::ReadScope::Editor);
        EXPECT_EQ(back.params.metadata.icc, c.profileKept ? adobe : QByteArray());
        const QImage& expected = c.profileKept ? raw : seen;
        EXPECT_LE(testsupport::meanChannelDiff(back.image, expected), c.maxMeanDiff);
        if (!c.profileKept) {
            // A mean limit alone might let unconverted pixels through, so the file must also be
            // nearer to sRGB than to raw.
            EXPECT_LT(testsupport::meanChannelDiff(back.image, expected), testsupport::meanChannelDiff(back.image, raw));
        }
    }
}

// The thumbnail of the open and save dialogs shows a picture as the editor
// does: in the colours its profile describes.
TEST(EditorColour, TheDialogsThumbnailShowsTheColoursOfTheProfile)
{
    TempDir dir;
    QImage flat(120, 80, QImage::Format_RGB888);
    // One colour throughout, so scaling the thumbnail does not change its middle pixel.
    flat.fill(QColor(200, 60, 40));
    imaging::EncodingParams params;
    params.metadata.icc = testsupport::adobeRgbProfile();
    const QString path = dir.file(QStringLiteral("adobe.png"));
    ASSERT_TRUE(imaging::writePicture(flat, params, path));
    const QRgb seen = testsupport::lcmsToSrgb(flat, params.metadata.icc).pixel(0, 0);

    QImage thumbnail;
    // askOpenPath blocks until the dialog closes, so the steps are queued first and run in the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // This is the name of the list in Qt's own file dialog; a system dialog would have no such
        // child.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* preview = dialog->findChild<QLabel*>(QStringLiteral("SavePicturePreview"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(preview, nullptr);
        QModelIndex item;
        // The list fills in the background, so the row is looked for up to 500 times, 10 ms apart.
        // Without a match value(0) gives an invalid index and the loop goes on.
        for (int i = 0; i < 500 && !item.isValid(); ++i) {
            QTest::qWait(10);
            item = list->model()
                       ->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                               QStringLiteral("adobe.png"), 1, Qt::MatchExactly)
                       .value(0);
        }
        ASSERT_TRUE(item.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        thumbnail = preview->pixmap().toImage();
        // Closes the dialog without a choice, which lets askOpenPath return empty.
        dialog->reject();
    });
    DialogPrompts prompts;
    EXPECT_FALSE(prompts.askOpenPath(nullptr, dir.path(), {QStringLiteral("All files (*)")}));
    // Still null if the steps in the dialog stopped before the thumbnail was taken.
    ASSERT_FALSE(thumbnail.isNull());
    const QRgb shown = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
    EXPECT_LE(std::abs(qRed(shown) - qRed(seen)), 1);
    EXPECT_LE(std::abs(qGreen(shown) - qGreen(seen)), 1);
    EXPECT_LE(std::abs(qBlue(shown) - qBlue(seen)), 1);
}
