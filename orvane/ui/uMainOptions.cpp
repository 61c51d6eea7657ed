// The reactions of the main window's options (bound in uMainOptionTable.cpp),
// presets and the logo.
#include "uMain.h"

#include "Prompts.h"
#include "uSettings.h"
#include "widgets/ColorSwatch.h"
#include "widgets/FileEdit.h"
#include "widgets/PictureView.h"
#include "widgets/TaskPane.h"
#include "uRenamePage.h"
#include "uResizePage.h"
#include "uOutputPage.h"
#include "uWatermarkPage.h"

#include "orvane/engine/RenameTemplate.h"
#include "orvane/engine/Watermark.h"
#include "orvane/engine/WatermarkMacros.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/settings/Presets.h"

#include "imaging/FormatRegistry.h"
#include "imaging/FileSystem.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>

#include <exception>
#include <memory>

namespace orvane {


// Divides and rounds to the nearest whole number, an exact half going to the even neighbour: 7/2
// gives q = 3 with twice equal to the denominator, so the odd 3 becomes 4, while 5/2 stays at 2.
// The numerator must not be negative and the denominator must be positive, since the correction
// only goes upwards.
int roundHalfEvenDiv(long long numerator, long long denominator)
{
    long long q = numerator / denominator;
    const long long twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && (q % 2) != 0))
        ++q;
    return int(q);
}

// ---- presets ------------------------------------------------------------------------

void TfrmMain::loadPresetFile(const QString& name)
{
    JobSettings loaded = m_settings.get();
    try {
        LoadPreset(presetPath(ProgramFolder(), name), loaded, defaultJobSettings());
    } catch (const std::exception&) {
        // An unreadable preset counts as a missing one: its defaults apply.
        loaded = defaultJobSettings();
        // PDFComp alone is carried over from the current settings here.
        loaded.PDFComp = m_settings.get().PDFComp;
    }
    // The controls are set after the load is settled, so a preset that fails halfway does not
    // leave part of its values on the pages.
    m_options.show(loaded);
}

// Loads a preset, then calls the mode, format and watermark reactions directly, so the pages match
// the settings even where a value stayed the same. The deferral is a counter: inside an outer
// deferral the pending flag is left for the outer level.
void TfrmMain::ApplyPreset(const QString& name)
{
    m_app.SelSettings = name;
    // The reactions of the many changes would each run the preview; they are
    // gathered into one run at the end.
    ++m_deferRefresh;
    loadPresetFile(name);
    const JobSettings s = m_settings.get();
    // The logo has to be current before the final refresh, which hands m_logo to the preview. The
    // file test keeps a preset whose logo file is gone from raising an error message.
    if (s.WmType == 1 && isFile(s.WmImage))
        reloadLogo(true);
    cbRsModeChange();
    cbOutputFormatChange();
    cmWmTypeChange();
    --m_deferRefresh;
    // cbOutputFormatChange asks for a preview without checking destinationShown(), so the pending
    // flag is set by now even if the pane is hidden.
    if (m_deferRefresh == 0 && m_refreshPending) {
        m_refreshPending = false;
        RefreshDestinationPreview();
    }
}

void TfrmMain::fillSettingsList()
{
    // Clearing and refilling would otherwise signal index changes, as if the user had picked a
    // preset.
    const QSignalBlocker block(cbSettingsList);
    cbSettingsList->clear();
    cbSettingsList->addItems(ListPresets(presetFolder(ProgramFolder())));
    // findText gives -1 for a name that is not in the list, which leaves the box without a
    // selection.
    cbSettingsList->setCurrentIndex(cbSettingsList->findText(m_app.SelSettings, Qt::MatchExactly));
}

void TfrmMain::cbSettingsListSelect(int index)
{
    if (index < 0)
        return;
    ApplyPreset(cbSettingsList->itemText(index));
}

// The host's callbacks read the window's state when they are called, so the dialog sees a preset
// applied while it is open. The inner block destroys the dialog before the list is read again.
void TfrmMain::actSettingsManagerExecute()
{
    PresetHost host;
    host.programFolder = ProgramFolder();
    host.currentName = [this] { return m_app.SelSettings; };
    host.applyPreset = [this](const QString& name) { ApplyPreset(name); };
    host.currentOptions = [this] { return m_settings.get(); };
    {
        TfrmSettings dialog(std::move(host), this);
        dialog.exec();
    }
    fillSettingsList();
}

// ---- the logo --------------------------------------------------------------------

std::shared_ptr<const LogoPicture> TfrmMain::logo() const
{
    return m_logo;
}

// Loads into a copy and swaps it in only when loading succeeds; on false or an exception m_logo
// stays as it was. With reportErrors off, a failure is kept in m_logoTypedFailed instead of being
// shown, and the next call clears that flag.
void TfrmMain::reloadLogo(bool reportErrors)
{
    const JobSettings s = m_settings.get();
    // A fresh copy, so a run or a viewer holding the previous logo keeps it intact.
    auto fresh = std::make_shared<LogoPicture>(*m_logo);
    m_logoTypedFailed = false;
    try {
        if (!fresh->LoadLogo(s.WmImage))
            return;
    } catch (const std::exception& e) {
        if (reportErrors)
            prompts().error(this, QString::fromUtf8(e.what()));
        else
            m_logoTypedFailed = true;
        return;
    }
    fresh->applyBackgroundRemoval(s.RemoveBgChecked, s.WmBgColor);
    m_logo = std::move(fresh);
}

// Works on a copy for the same reason as reloadLogo: holders of the old pointer must not see the
// picture change. m_logo must not be null.
void TfrmMain::applyBackgroundRemoval()
{
    const JobSettings s = m_settings.get();
    auto fresh = std::make_shared<LogoPicture>(*m_logo);
    fresh->applyBackgroundRemoval(s.RemoveBgChecked, s.WmBgColor);
    m_logo = std::move(fresh);
}

void TfrmMain::feWmImageChange()
{
    FileEdit* box = spWatermark->feWmImage;
    // A path being typed is mostly incomplete, so its load failures must not open a message at
    // each keystroke; a browsed path reports them.
    const bool typed = box->hasFocus() && !box->changedByBrowsing();
    reloadLogo(!typed);
    if (destinationShown())
        RefreshDestinationPreview();
}

void TfrmMain::cbRemoveBgClick()
{
    // The logo comes first, because the preview request takes m_logo as it is at that moment.
    applyBackgroundRemoval();
    ActUpdateDesEnViewExecute();
}

void TfrmMain::shBgColorMouseDown()
{
    QColor colour = colorOfBgr(m_settings.get().WmBgColor);
    if (prompts().chooseColor(this, colour))
        spWatermark->shBgColor->setColor(colour);
}

// ---- the watermark font ----------------------------------------------------------

void TfrmMain::fontChanged()
{
    spWatermark->showFont(m_settings.get());
    ActUpdateDesEnViewExecute();
}

void TfrmMain::btnWmFontClick()
{
    const JobSettings s = m_settings.get();
    QFont font(s.FontName);
    // QFont accepts only point sizes above zero.
    font.setPointSize(std::max(1, s.FontSize));
    font.setBold(s.FontStyle & FontBold);
    font.setItalic(s.FontStyle & FontItalic);
    font.setUnderline(s.FontStyle & FontUnderline);
    font.setStrikeOut(s.FontStyle & FontStrikeOut);
    QColor colour = colorOfBgr(s.FontColor);
    if (!prompts().chooseFont(this, font, colour))
        return;
    // The dialog's answers arrive as one change with one preview at the end.
    ++m_deferRefresh;
    // A font sized in pixels reports a point size of -1, so its size is converted at 96 pixels to
    // 72 points: 16 pixels give 12, and 18 give 13.5, which rounds to the even 14.
    m_options.change([&](JobSettings& t) {
        t.FontName = font.family();
        if (font.pointSize() > 0)
            t.FontSize = font.pointSize();
        else if (font.pixelSize() > 0)
            t.FontSize = roundHalfEvenDiv(font.pixelSize() * 72LL, 96);
        t.FontStyle = (font.bold() ? FontBold : 0) | (font.italic() ? FontItalic : 0)
            | (font.underline() ? FontUnderline : 0) | (font.strikeOut() ? FontStrikeOut : 0);
        t.FontPitch = font.fixedPitch() ? 2 : t.FontPitch;
        t.FontColor = bgrOfColor(colour);
    });
    --m_deferRefresh;
    // Requests gathered during the change are dropped, as the direct refresh below covers them.
    m_refreshPending = false;
    // The font dialog's OK refreshes whichever page is shown.
    RefreshDestinationPreview();
    UpdateTaskCaptions();
}

void TfrmMain::shFontColorMouseDown()
{
    QColor colour = colorOfBgr(m_settings.get().FontColor);
    if (prompts().chooseColor(this, colour))
        spWatermark->shFontColor->setColor(colour);
}

// ---- reactions -------------------------------------------------------------------

void TfrmMain::ActUpdateDesEnViewExecute()
{
    if (destinationShown())
        RefreshDestinationPreview();
    UpdateTaskCaptions();
}

void TfrmMain::cbRsModeChange()
{
    spResize->showModeControls();
    if (destinationShown())
        RefreshDestinationPreview();
}

// Unlike its neighbours, this reaction refreshes even when the destination is not shown.
void TfrmMain::cbOutputFormatChange()
{
    spOutput->showFormatPage();
    RefreshDestinationPreview();
}

void TfrmMain::cmWmTypeChange()
{
    spWatermark->showTypeControls();
    ActUpdateDesEnViewExecute();
}

void TfrmMain::cbResizeClick()
{
    UpdateTaskCaptions();
    if (destinationShown())
        RefreshDestinationPreview();
}

void TfrmMain::cbAddWatermarkClick()
{
    UpdateTaskCaptions();
    if (destinationShown())
        RefreshDestinationPreview();
}

void TfrmMain::cbRenameClick()
{
    UpdateTaskCaptions();
}

void TfrmMain::cbChangeDPIClick()
{
    spResize->showDpiControls();
}

// Typing goes through the timer: each change resets the tick count, so the preview starts on the
// third tick after the last one while the destination is shown.
void TfrmMain::edtWmTextChange()
{
    if (!m_suspended)
        ScheduleRefresh();
}

void TfrmMain::UpdateTaskCaptions()
{
    const JobSettings s = m_settings.get();
    const auto mark = [](bool on) { return on ? QStringLiteral(" [+]") : QStringLiteral(" [-]"); };
    tiResize->setCaption(QStringLiteral("Resize Pictures") + mark(s.ResizeChecked));
    tiWatermark->setCaption(QStringLiteral("Add Watermark") + mark(s.WatermarkChecked));
    tiRename->setCaption(QStringLiteral("Rename Files") + mark(s.RenameChecked));
}

// ---- width and height --------------------------------------------------------------

void TfrmMain::seRsWidthChange(int value)
{
    // While m_suspended is set, the value comes from couple() or a quick size, and neither
    // coupling nor a delayed refresh may follow.
    if (m_settings.get().AspectRatio && !m_suspended)
        couple(true, value);
    if (!m_suspended)
        ScheduleRefresh();
}

void TfrmMain::seRsHeightChange(int value)
{
    if (m_settings.get().AspectRatio && !m_suspended)
        couple(false, value);
    if (!m_suspended)
        ScheduleRefresh();
}

// Computes the other side from the aspect constants. The flag is simply cleared at the end, so
// callers must enter with it clear, as both do.
void TfrmMain::couple(bool widthChanged, int value)
{
    // The other field is assigned with the flag set, so it does not couple back.
    m_suspended = true;
    // The product is taken in 64 bits, then rounded and clamped. With a 4:3 aspect, width 801
    // gives 2403/4 = 600.75, so height 601; at the limits of 2 and 9999 the clamp wins over the
    // ratio.
    m_options.change([&](JobSettings& s) {
        if (widthChanged)
            s.RsHeight = clampToRange(roundHalfEvenDiv(value * qint64(kAspectHeight), kAspectWidth), 2, 9999);
        else
            s.RsWidth = clampToRange(roundHalfEvenDiv(value * qint64(kAspectWidth), kAspectHeight), 2, 9999);
    });
    m_suspended = false;
}

// Applies the quick size belonging to the tag; an unknown tag leads to no preview.
void TfrmMain::pMenuSize1Click(int tag)
{
    // Both sizes in one step that neither couples nor waits for the timer.
    const bool was = m_suspended;
    m_suspended = true;
    const bool known = [&] {
        bool found = false;
        m_options.change([&](JobSettings& s) { found = applyQuickSize(s, tag); });
        return found;
    }();
    // Restores the earlier value rather than clearing it, so a suspension already in force
    // survives.
    m_suspended = was;
    if (known && destinationShown())
        RefreshDestinationPreview();
}

// ---- rename preview ------------------------------------------------------------------

void TfrmMain::refreshRenamePreview()
{
    // The number shown is StartNo, whatever place the current picture has in the list. Callers
    // check first that m_current is a file.
    const JobSettings s = m_settings.get();
    spRename->plRnNewName->setText(
        imaging::displayPath(ExpandRenameTemplate(s.RnMask, imaging::fileNameOf(m_current), s.StartNo)));
}

void TfrmMain::refreshRenameWarning()
{
    // A template without a running number or the source's name names every
    // picture alike; each would meet the one written before it.
    if (!spRename)
        return;
    const QString mask = m_settings.get().RnMask;
    // For example, "holiday" warns as soon as the list holds two pictures, while "holiday_##" does
    // not.
    const bool oneName = !mask.contains(QLatin1Char('#')) && !mask.contains(QLatin1String("{filename}"));
    spRename->lbRnWarning->setVisible(oneName && m_list->count() > 1);
}

void TfrmMain::edtRnMaskChange()
{
    // The warning depends on the mask and the list, so it is updated even when there is no current
    // file.
    refreshRenameWarning();
    if (isFile(m_current))
        refreshRenamePreview();
}

void TfrmMain::seStartNoChange()
{
    if (isFile(m_current))
        refreshRenamePreview();
}

} // namespace orvane
