// The window shows sideways and wide-gamut pictures as the run writes them:
// the list's size, the two panes and the option that turns pictures upright.
#include "MainTestSupport.h"
#include "ProcessTestSupport.h"

#include "orvane/engine/SharedSettings.h"
#include "orvane/settings/AppSettings.h"
#include "orvane/ui/uReplace.h"
#include "orvane/ui/uView.h"
#include "orvane/ui/BatchController.h"
#include "orvane/ui/PictureList.h"
#include "support/MetadataFixtures.h"

#include <QCheckBox>
#include <QTableView>

using namespace orvane;
using namespace maintest;

namespace {

class OrientationAndColourWindow : public MainTest {
protected:
    // The window with this preset in force.
    std::unique_ptr<TfrmMain> openWith(const std::function<void(JobSettings&)>& change)
    {
        writePreset(QStringLiteral("Test"), change);
        AppSettings app;
        app.SelSettings = QStringLiteral("Test");
        SaveAppSettings(programFolder(), app);
        return openWindow();
    }

    static QString dimensions(TfrmMain& w, int row)
    {
        return w.PictureList->model()->index(row, PictureListModel::ColDimensions).data().toString();
    }
};

} // namespace

TEST_F(OrientationAndColourWindow, TheListAndThePreviewTurnAPictureWhenTheRunDoes)
{
    // Stored 40 x 24, to be seen turned a quarter: 24 x 40.
    const QImage stored = testsupport::makePhotoLike(40, 24, 2);
    const QString first = pictures.file("first.tif"), second = pictures.file("second.tif");
    ASSERT_TRUE(testsupport::writeTaggedTiff(first, stored, 6));
    ASSERT_TRUE(testsupport::writeTaggedTiff(second, stored, 6));

    auto w = openWith([](JobSettings& s) { s.ResizeChecked = false; });
    QCheckBox* box = w->spOutput->cbAutoRotate;
    ASSERT_EQ(box->objectName(), QStringLiteral("cbAutoRotate"));
    EXPECT_EQ(box->text(), QStringLiteral("Turn pictures upright (EXIF orientation)"));
    EXPECT_FALSE(box->isChecked());

    // JPEG output keeps the orientation: the picture stays as stored.
    w->DropFilesDrop({first});
    EXPECT_EQ(dimensions(*w, 0), QStringLiteral("40 x 24"));
    w->ActShowResize->trigger();
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(40, 24));

    // Ticked, pictures are turned upright, as are the ones added after it.
    w->ActShowOutput->trigger();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(w->settings().AutoRotate);
    w->ActShowResize->trigger();
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->DesEnView->picture().size(), QSize(24, 40));
    w->DropFilesDrop({second});
    EXPECT_EQ(dimensions(*w, 1), QStringLiteral("24 x 40"));
}

TEST_F(OrientationAndColourWindow, BothPanesShowWideGamutColoursRight)
{
    const QImage raw = testsupport::makePhotoLike(48, 32, 3);
    const QByteArray adobe = testsupport::adobeRgbProfile();
    const QImage seen = testsupport::lcmsToSrgb(raw, adobe);
    imaging::EncodingParams params;
    params.metadata.icc = adobe;
    const QString path = pictures.file("adobe.png");
    ASSERT_TRUE(imaging::writePicture(raw, params, path));

    // PNG output keeps the profile in the preview file, BMP output cannot:
    // the pane shows the same colours either way.
    for (int format : {2, 1}) {
        SCOPED_TRACE(format);
        auto w = openWith([format](JobSettings& s) {
            s.ResizeChecked = false;
            s.OutputFormat = format;
        });
        w->DropFilesDrop({path});
        EXPECT_LE(testsupport::maxChannelDiff(w->SrcEnView->picture(), seen), 1);
        w->ActShowResize->trigger();
        ASSERT_TRUE(waitForPreview(*w));
        EXPECT_LE(testsupport::maxChannelDiff(w->DesEnView->picture(), seen), 1);
    }
}

TEST_F(OrientationAndColourWindow, TheRunAndItsReplaceQuestionShowWideGamutColoursRight)
{
    // A source and an existing destination, both with a profile that PNG
    // output keeps: every pane shows what the profile describes.
    const QByteArray adobe = testsupport::adobeRgbProfile();
    const QImage raw = testsupport::makePhotoLike(48, 32, 3);
    const QImage old = testsupport::makePhotoLike(40, 30, 8);
    imaging::EncodingParams params;
    params.metadata.icc = adobe;
    const QString source = pictures.file("adobe.png");
    ASSERT_TRUE(imaging::writePicture(raw, params, source));
    ASSERT_TRUE(imaging::writePicture(old, params, outputFolder + QStringLiteral("/adobe.png")));

    auto w = openWith([](JobSettings& s) {
        s.ResizeChecked = false;
        s.OutputFormat = 2;
    });
    w->DropFilesDrop({source});
    QImage existingShown, newShown;
    whenModal([&](QWidget* modal) {
        auto* replace = qobject_cast<TfrmReplace*>(modal);
        ASSERT_NE(replace, nullptr);
        existingShown = replace->ImgOri->picture();
        newShown = replace->ImgDes->picture();
        QTest::mouseClick(replace->btnReplace, Qt::LeftButton);
    });
    w->ActShowOutput->trigger();
    w->ActStart->trigger();
    ASSERT_TRUE(w->batchController()->waitForFinished(60000));
    EXPECT_LE(testsupport::maxChannelDiff(existingShown, testsupport::lcmsToSrgb(old, adobe)), 1);
    EXPECT_LE(testsupport::maxChannelDiff(newShown, testsupport::lcmsToSrgb(raw, adobe)), 1);
    // The destination pane shows the picture the run wrote.
    EXPECT_LE(testsupport::maxChannelDiff(w->DesEnView->picture(), testsupport::lcmsToSrgb(raw, adobe)), 1);
}

TEST(OrientationAndColourViewer, ShowsTheResultUprightAndInItsColours)
{
    dialogtest::ProgramHome home;
    testsupport::TempDir work;
    const QString side = work.file("side.tif");
    ASSERT_TRUE(testsupport::writeTaggedTiff(side, testsupport::makePhotoLike(40, 24, 5), 8));
    const QImage raw = testsupport::makePhotoLike(30, 20, 6);
    const QByteArray p3 = testsupport::displayP3Profile();
    imaging::EncodingParams params;
    params.metadata.icc = p3;
    const QString wide = work.file("p3.png");
    ASSERT_TRUE(imaging::writePicture(raw, params, wide));

    SharedSettings shared;
    JobSettings s = defaultJobSettings();
    s.ResizeChecked = false;
    s.OutputFolder = work.path();
    s.OutputFormat = 2;  // PNG: the preview file keeps the orientation and the profile
    s.AutoRotate = true;
    shared.set(s);
    TfrmView view({side, wide}, 0, shared, work.path() + QLatin1Char('/'), nullptr);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.ImageEnView->picture().isNull(); }));
    EXPECT_EQ(view.ImageEnView->picture().size(), QSize(24, 40));
    EXPECT_EQ(view.panelText(0), QStringLiteral("Dimensions(px): 24 x 40"));
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_EQ(view.FSourcePath, wide);
    EXPECT_LE(testsupport::maxChannelDiff(view.ImageEnView->picture(), testsupport::lcmsToSrgb(raw, p3)), 1);
}
