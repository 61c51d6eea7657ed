#include "MainTestSupport.h"

#include "orvane/ui/uSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace orvane;
using namespace maintest;

class SettingsManager : public MainTest {
protected:
    // Copies the entries in display order, so that a comparison checks the order as well as the
    // names.
    QStringList listed(QComboBox* box)
    {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }
    // The callbacks hold the window by reference, so it must outlive every dialog that uses the
    // returned host.
    PresetHost hostOf(TfrmMain& w)
    {
        PresetHost host;
        host.programFolder = programFolder();
        host.currentName = [&w] { return w.currentPresetName(); };
        host.applyPreset = [&w](const QString& name) { w.ApplyPreset(name); };
        host.currentOptions = [&w] { return w.settings(); };
        return host;
    }
};

TEST_F(SettingsManager, LoadDeleteAndSaveActAtOnce)
{
    writePreset(QStringLiteral("Default(640x480)"), [](JobSettings&) {});
    writePreset(QStringLiteral("Web"), [](JobSettings& s) { s.WmTrans = 33; });
    auto w = openWindow();
    TfrmSettings dialog(hostOf(*w), w.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings Manager"));
    EXPECT_EQ(dialog.size(), QSize(430, 285));
    EXPECT_EQ(listed(dialog.cbSettingsList), (QStringList{"Default(640x480)", "Web"}));
    EXPECT_EQ(dialog.cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
    EXPECT_EQ(dialog.lbCurrentSet->text(), QStringLiteral("The current settings is Default(640x480) ."));

    // Load
    dialog.cbSettingsList->setCurrentIndex(1);
    QTest::mouseClick(dialog.btnLoad, Qt::LeftButton);
    EXPECT_EQ(w->currentPresetName(), QStringLiteral("Web"));
    EXPECT_EQ(w->spWatermark->seWmTrans->value(), 33);
    EXPECT_EQ(dialog.lbCurrentSet->text(), QStringLiteral("The current settings is Web ."));

    // Save under a new name: no question.
    QTest::keyClicks(dialog.edtNewSettings, QStringLiteral("Mine"));
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_TRUE(prompts.confirmations.isEmpty());
    EXPECT_EQ(listed(dialog.cbSettingsList), (QStringList{"Default(640x480)", "Mine", "Web"}));
    EXPECT_EQ(w->currentPresetName(), QStringLiteral("Web")) << "saving does not change the current preset";
    JobSettings mine = defaultJobSettings();
    LoadPreset(presetFile(QStringLiteral("Mine")), mine);
    EXPECT_EQ(mine.WmTrans, 33);

    // Saving over an existing one (any letter case) asks; No writes nothing.
    w->spWatermark->seWmTrans->setValue(44);
    dialog.edtNewSettings->setText(QStringLiteral("MINE"));
    prompts.confirmAnswers = {false};
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_EQ(prompts.confirmations, QStringList{QStringLiteral("Are you sure you want to delete the selected settings.")});
    EXPECT_FALSE(QFileInfo::exists(presetFolder(programFolder()) + QStringLiteral("MINE.set")));
    dialog.edtNewSettings->setText(QStringLiteral("Mine"));
    prompts.confirmAnswers = {true};
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    LoadPreset(presetFile(QStringLiteral("Mine")), mine);
    EXPECT_EQ(mine.WmTrans, 44);

    // Delete asks; No keeps the file, Yes removes it.
    dialog.cbSettingsList->setCurrentIndex(dialog.cbSettingsList->findText(QStringLiteral("Mine")));
    prompts.confirmAnswers = {false, true};
    QTest::mouseClick(dialog.btnDelete, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(presetFile(QStringLiteral("Mine"))));
    QTest::mouseClick(dialog.btnDelete, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(presetFile(QStringLiteral("Mine"))));
    EXPECT_EQ(listed(dialog.cbSettingsList), (QStringList{"Default(640x480)", "Web"}));
    EXPECT_EQ(dialog.cbSettingsList->currentText(), QStringLiteral("Web"));

    // An empty name does nothing; a name that would leave the preset folder is refused.
    dialog.edtNewSettings->clear();
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    dialog.edtNewSettings->setText(QStringLiteral("../outside"));
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("outside.set")));
    EXPECT_EQ(listed(dialog.cbSettingsList), (QStringList{"Default(640x480)", "Web"}));
}

TEST_F(SettingsManager, DeletingTheCurrentPresetLeavesTheMainListWithoutASelectionUntilExit)
{
    writePreset(QStringLiteral("Default(640x480)"), [](JobSettings&) {});
    writePreset(QStringLiteral("Web"), [](JobSettings&) {});
    {
        // The window lives in this inner block so that it is destroyed before the last check of
        // the test.
        auto w = openWindow();
        ASSERT_EQ(w->cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
        prompts.confirmAnswers = {true};
        // The handler has to be in place before the action is triggered, because the trigger does
        // not return until the modal dialog is closed by its OK button.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSettings*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->cbSettingsList->currentText(), QStringLiteral("Default(640x480)"));
            QTest::mouseClick(dialog->btnDelete, Qt::LeftButton);
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        w->actSettingsManager->trigger();
        EXPECT_FALSE(QFileInfo::exists(presetFile(QStringLiteral("Default(640x480)"))));
        EXPECT_EQ(w->cbSettingsList->count(), 1);
        // Web is still listed but is not picked as a substitute, and the window keeps reporting
        // the deleted name as current.
        EXPECT_EQ(w->cbSettingsList->currentIndex(), -1);
        EXPECT_EQ(w->currentPresetName(), QStringLiteral("Default(640x480)"));
    }
    // The file is back: on its way out the window saves the current preset under the name it still
    // holds.
    EXPECT_TRUE(QFileInfo::exists(presetFile(QStringLiteral("Default(640x480)"))));
}

TEST_F(SettingsManager, SavingOverAPresetInOtherCapitalsWritesItsFileAndADotNameIsRefused)
{
    writePreset(QStringLiteral("Default(640x480)"), [](JobSettings&) {});
    writePreset(QStringLiteral("Mine"), [](JobSettings& s) { s.WmTrans = 11; });
    auto w = openWindow();
    TfrmSettings dialog(hostOf(*w), w.get());
    dialog.show();
    w->spWatermark->seWmTrans->setValue(55);
    dialog.edtNewSettings->setText(QStringLiteral("MINE"));
    prompts.confirmAnswers = {true};
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_EQ(prompts.confirmations.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(presetFolder(programFolder()) + QStringLiteral("MINE.set")));
    JobSettings mine = defaultJobSettings();
    LoadPreset(presetFile(QStringLiteral("Mine")), mine);
    EXPECT_EQ(mine.WmTrans, 55);
    EXPECT_EQ(listed(dialog.cbSettingsList), (QStringList{"Default(640x480)", "Mine"}));

    // A name beginning with "." would be a hidden file that no list shows.
    dialog.edtNewSettings->setText(QStringLiteral(".secret"));
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0], PresetNameProblem(QStringLiteral(".secret")));
    EXPECT_FALSE(QFileInfo::exists(presetFolder(programFolder()) + QStringLiteral(".secret.set")));
}
