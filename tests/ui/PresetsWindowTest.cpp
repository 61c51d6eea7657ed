#include "MainTestSupport.h"

#include "orvane/engine/Watermark.h"
#include "orvane/settings/AppSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>

using namespace orvane;
using namespace maintest;

class PresetsWindow : public MainTest {
protected:
    // Call it before openWindow(). The name is stored without a check that such a preset exists,
    // which the last test relies on, and the other app settings are saved with their initial
    // values.
    void makeCurrent(const QString& name)
    {
        AppSettings app;
        app.SelSettings = name;
        SaveAppSettings(programFolder(), app);
    }
};

TEST_F(PresetsWindow, AtStartUpTheStoredSizeStandsFromTheListItIsCoupled)
{
    writePreset(QStringLiteral("A"), [](JobSettings& s) { s.WmTrans = 85; });
    writePreset(QStringLiteral("P"), [](JobSettings& s) {
        s.AspectRatio = true;
        s.RsWidth = 800;
        s.RsHeight = 500;
    });
    makeCurrent(QStringLiteral("P"));
    {
        auto w = openWindow();
        EXPECT_EQ(w->spResize->seRsWidth->value(), 800);
        EXPECT_EQ(w->spResize->seRsHeight->value(), 500);
        EXPECT_EQ(w->settings().RsHeight, 500);
        EXPECT_EQ(w->cbSettingsList->currentText(), QStringLiteral("P"));
        EXPECT_EQ(w->cbSettingsList->count(), 2);

        // From the list, chosen with the keyboard: A, then P again.
        QTest::keyClick(w->cbSettingsList, Qt::Key_Up);
        EXPECT_EQ(w->currentPresetName(), QStringLiteral("A"));
        EXPECT_EQ(w->spWatermark->seWmTrans->value(), 85);
        QTest::keyClick(w->cbSettingsList, Qt::Key_Down);
        EXPECT_EQ(w->currentPresetName(), QStringLiteral("P"));
        EXPECT_EQ(w->spResize->seRsWidth->value(), 800);
        EXPECT_EQ(w->spResize->seRsHeight->value(), 600) << "the height is coupled to the width assigned after it";
        EXPECT_EQ(w->spWatermark->seWmTrans->value(), 60);
    }
    EXPECT_EQ(LoadAppSettings(programFolder()).SelSettings, QStringLiteral("P"));
    JobSettings stored = defaultJobSettings();
    LoadPreset(presetFile(QStringLiteral("P")), stored);
    EXPECT_EQ(stored.RsHeight, 600) << "the options as they stood at exit";
}

TEST_F(PresetsWindow, ApplyingBringsTheDependentControlsInLine)
{
    QImage logo(6, 6, QImage::Format_RGB888);
    logo.fill(QColor(0, 255, 0));
    logo.setPixelColor(2, 2, QColor(200, 10, 10));
    const QString logoPath = pictures.file(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    writePreset(QStringLiteral("Plain"), [](JobSettings&) {});
    writePreset(QStringLiteral("Special"), [&](JobSettings& s) {
        s.OutputFormat = 3;
        s.WmType = 1;
        s.WatermarkChecked = true;
        s.RenameChecked = true;
        s.ResizeChecked = false;
        s.RsMode = 0;
        s.WmImage = logoPath;
        s.RemoveBgChecked = true;
        s.WmBgColor = 0x00FF00;  // green, stored as blue-green-red
        s.Filter = 40;           // outside the list: no choice
    });
    makeCurrent(QStringLiteral("Plain"));
    const QString photoPath = photo(QStringLiteral("a.jpg"));
    auto w = openWindow();
    w->DropFilesDrop({photoPath});
    w->ActShowOutput->trigger();
    QSignalSpy refreshed(w.get(), &TfrmMain::destinationPreviewRequested);
    ASSERT_EQ(w->spOutput->pcFormat->currentIndex(), 0);

    QTest::keyClick(w->cbSettingsList, Qt::Key_Down);
    ASSERT_EQ(w->currentPresetName(), QStringLiteral("Special"));
    EXPECT_EQ(w->spOutput->pcFormat->currentIndex(), 3);
    EXPECT_EQ(w->spWatermark->pcWM->currentWidget(), w->spWatermark->ts2);
    EXPECT_FALSE(w->spWatermark->seWmAngle->isEnabled());
    EXPECT_FALSE(w->spResize->cbRsType->isEnabled());
    EXPECT_TRUE(w->spResize->cbRsAlign->isEnabled());
    EXPECT_EQ(w->tiResize->caption(), QStringLiteral("Resize Pictures [-]"));
    EXPECT_EQ(w->tiWatermark->caption(), QStringLiteral("Add Watermark [+]"));
    EXPECT_EQ(w->tiRename->caption(), QStringLiteral("Rename Files [+]"));
    // The logo read again after every key is in, with its background removed.
    ASSERT_EQ(w->logo()->LogoBitmap().size(), QSize(6, 6));
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(w->logo()->LogoBitmap().pixel(2, 2)), 255);
    EXPECT_EQ(w->spWatermark->shBgColor->color(), QColor(0, 255, 0));
    // The many changes gave one preview run, and the filter without a choice
    // became "None" for it, visibly.
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(w->spResize->cbFilter->currentIndex(), 0);
    ASSERT_TRUE(waitForPreview(*w));
    EXPECT_EQ(w->destinationParams().fileType, imaging::FileType::TIFF);

    QTest::keyClick(w->cbSettingsList, Qt::Key_Up);
    EXPECT_EQ(w->spOutput->pcFormat->currentIndex(), 0);
    EXPECT_EQ(w->spWatermark->pcWM->currentWidget(), w->spWatermark->ts1);
    EXPECT_TRUE(w->spWatermark->seWmAngle->isEnabled());
    EXPECT_TRUE(w->spResize->cbRsType->isEnabled());
    EXPECT_EQ(w->spResize->cbFilter->currentIndex(), 7);
}

TEST_F(PresetsWindow, APresetWithOneKeyTakesTheDefaultsForTheRest)
{
    ASSERT_TRUE(testsupport::writeBytes(presetFile(QStringLiteral("Default(640x480)")),
                                        QByteArray("[Setup]\r\nWmTrans=85\r\nOutputFormat=12\r\n")));
    auto w = openWindow();
    EXPECT_EQ(w->spWatermark->seWmTrans->value(), 85);
    EXPECT_EQ(w->spOutput->cbOutputFormat->currentIndex(), -1) << "an index outside the list leaves no choice";
    EXPECT_EQ(w->settings().OutputFormat, -1);
    EXPECT_EQ(w->spRename->edtRnMask->text(), QStringLiteral("newname_####"));
    EXPECT_EQ(w->spResize->seRsWidth->value(), 640);
    EXPECT_EQ(w->cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
}

TEST_F(PresetsWindow, ACurrentPresetMissingFromTheListLeavesNoSelection)
{
    // Web is written before Print, yet the list must give Print first.
    writePreset(QStringLiteral("Web"), [](JobSettings&) {});
    writePreset(QStringLiteral("Print"), [](JobSettings&) {});
    // A file in Data that is not a preset must stay out of the list.
    ASSERT_TRUE(testsupport::writeBytes(programFolder() + QStringLiteral("Data/readme.txt"), "x"));
    makeCurrent(QStringLiteral("Gone"));
    {
        auto w = openWindow();
        EXPECT_EQ(w->cbSettingsList->currentIndex(), -1);
        QStringList names;
        for (int i = 0; i < w->cbSettingsList->count(); ++i)
            names << w->cbSettingsList->itemText(i);
        EXPECT_EQ(names, (QStringList{"Print", "Web"}));
    }
    EXPECT_TRUE(QFileInfo::exists(presetFile(QStringLiteral("Gone")))) << "the current preset is written at exit";
}
