// The option pages of the main window: keeping the one JobSettings in step
// with the controls, the reactions of the controls, presets and the logo.
#include "uMain.h"

#include "Prompts.h"
#include "uSettings.h"
#include "widgets/ColorSwatch.h"
#include "widgets/FileEdit.h"
#include "widgets/PictureView.h"
#include "widgets/TaskPane.h"

#include "orvane/engine/RenameTemplate.h"
#include "orvane/engine/Watermark.h"
#include "orvane/engine/WatermarkMacros.h"
#include "orvane/engine/ProgramFolder.h"
#include "orvane/settings/Presets.h"

#include "imaging/FormatRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orvane {

namespace {

// The stored integer keeps red in the lowest byte, so 0xFF8000 comes out as red 0x00, green 0x80,
// blue 0xFF. Bits above the lower 24 are ignored.
QColor colorOf(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Inverse of colorOf for opaque colours. Alpha has no place in the stored integer and is dropped.
int bgrOf(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

// Divides with ties going to the even quotient: 5/2 gives 2, 7/2 gives 4. It expects a numerator
// of zero or more and a denominator above zero, because the remainder test only ever moves the
// quotient upwards.
int roundHalfEvenDiv(long long numerator, long long denominator)
{
    long long q = numerator / denominator;
    // Comparing twice the remainder with the denominator finds the half exactly, without floating
    // point. For 7/2 the remainder 1 doubles to 2, a tie, and the odd quotient 3 moves up to 4.
    const long long twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && (q % 2) != 0))
        ++q;
    return int(q);
}

// ---- binding -----------------------------------------------------------------

void TfrmMain::connectControls()
{
    // The four helpers share one rule: the new value goes into m_settings first and the reaction
    // runs second, so a reaction may read m_settings and find the change there. The signals used
    // fire only on a real change; assigning the value a control already shows stores nothing and
    // triggers nothing.
    const auto onCheck = [this](QCheckBox* box, bool JobSettings::*field, auto reaction) {
        connect(box, &QCheckBox::toggled, this, [this, field, reaction](bool on) {
            m_settings.update([&](JobSettings& s) { s.*field = on; });
            reaction();
        });
    };
    const auto onChoice = [this](QComboBox* box, int JobSettings::*field, auto reaction) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field, reaction](int index) {
            m_settings.update([&](JobSettings& s) { s.*field = index; });
            reaction();
        });
    };
    // Unlike the other helpers this one hands the value on to the reaction, since the width and
    // height handlers need it for the aspect coupling.
    const auto onNumber = [this](QSpinBox* box, int JobSettings::*field, auto reaction) {
        connect(box, &QSpinBox::valueChanged, this, [this, field, reaction](int value) {
            m_settings.update([&](JobSettings& s) { s.*field = value; });
            reaction(value);
        });
    };
    const auto onText = [this](QLineEdit* edit, QString JobSettings::*field, auto reaction) {
        connect(edit, &QLineEdit::textChanged, this, [this, field, reaction](const QString& text) {
            m_settings.update([&](JobSettings& s) { s.*field = text; });
            reaction();
        });
    };
    const auto none = [] {};
    const auto noneN = [](int) {};
    const auto updateView = [this] { ActUpdateDesEnViewExecute(); };

    // Resize page
    onCheck(cbResize, &JobSettings::ResizeChecked, [this] { cbResizeClick(); });
    onChoice(cbRsMode, &JobSettings::RsMode, [this] { cbRsModeChange(); });
    onChoice(cbRsType, &JobSettings::RsType, updateView);
    onChoice(cbRsAlign, &JobSettings::RsAlign, updateView);
    onChoice(cbRsValign, &JobSettings::RsValign, updateView);
    onChoice(cbFilter, &JobSettings::Filter, updateView);
    onNumber(seRsWidth, &JobSettings::RsWidth, [this](int v) { seRsWidthChange(v); });
    onNumber(seRsHeight, &JobSettings::RsHeight, [this](int v) { seRsHeightChange(v); });
    onCheck(cbAspectRatio, &JobSettings::AspectRatio, none);
    onCheck(cbChangeDPI, &JobSettings::ChangeDPI, [this] { cbChangeDPIClick(); });
    onNumber(seNewDPI, &JobSettings::NewDPI, noneN);

    // Watermark page
    onCheck(cbAddWatermark, &JobSettings::WatermarkChecked, [this] { cbAddWatermarkClick(); });
    onChoice(cmWmType, &JobSettings::WmType, [this] { cmWmTypeChange(); });
    onText(edtWmText, &JobSettings::WmText, [this] { edtWmTextChange(); });
    // Angle and transparency borrow the text handler because they need the same scheduled refresh
    // while the value is being spun.
    onNumber(seWmAngle, &JobSettings::WmAngle, [this](int) { edtWmTextChange(); });
    onNumber(seWmTrans, &JobSettings::WmTrans, [this](int) { edtWmTextChange(); });
    onText(feWmImage, &JobSettings::WmImage, [this] { feWmImageChange(); });
    onCheck(cbRemoveBg, &JobSettings::RemoveBgChecked, [this] { cbRemoveBgClick(); });
    onChoice(cbWmPosit, &JobSettings::WmPosit, updateView);
    connect(feWmImage, &QLineEdit::editingFinished, this, [this] {
        // A path typed into the box is read quietly while it is typed; what
        // was wrong with it is told once the typing is done.
        if (m_logoTypedFailed)
            reloadLogo(true);
    });
    connect(btnWmFont, &QPushButton::clicked, this, &TfrmMain::btnWmFontClick);
    connect(shFontColor, &ColorSwatch::pressed, this, &TfrmMain::shFontColorMouseDown);
    connect(shBgColor, &ColorSwatch::pressed, this, &TfrmMain::shBgColorMouseDown);

    // Rename page
    onCheck(cbRename, &JobSettings::RenameChecked, [this] { cbRenameClick(); });
    onText(edtRnMask, &JobSettings::RnMask, [this] { edtRnMaskChange(); });
    onNumber(seStartNo, &JobSettings::StartNo, [this](int) { seStartNoChange(); });

    // Output page
    onChoice(cbOutputFormat, &JobSettings::OutputFormat, [this] { cbOutputFormatChange(); });
    onText(edtOutputFolder, &JobSettings::OutputFolder, none);
    onChoice(cbJPEG_Quality, &JobSettings::JPEGQuality, updateView);
    onChoice(cbBmpColor, &JobSettings::BmpColor, updateView);
    onChoice(cbPNG_Compression, &JobSettings::PNGComp, updateView);
    onChoice(cbTIFF_Compression, &JobSettings::TIFFComp, updateView);
    onChoice(cbGIFColor, &JobSettings::GIFColor, updateView);
    onChoice(cbPCXColor, &JobSettings::PCXColor, updateView);
    onChoice(cbTGAColor, &JobSettings::TGAColor, updateView);
    onChoice(cbPDFCompression, &JobSettings::PDFComp, updateView);
    onChoice(cbChangeCase, &JobSettings::ChangeCase, none);
    onCheck(cbKeepDateTime, &JobSettings::KeepDateTime, none);
    onCheck(cbRemoveExif, &JobSettings::RemoveExif, none);
    onCheck(cbKeepQuality, &JobSettings::KeepQuality, none);
}

// The argument has to be a copy apart from the live settings: reactions write to m_settings while
// the loop is still reading s, and a reference into m_settings would change underway.
void TfrmMain::showOptions(const JobSettings& s)
{
    // Each key reaches its control in the order the presets list them, and a
    // control that changes reacts as if the user had changed it: that is how
    // a stored height is followed by the width under the aspect coupling.
    const auto check = [](QCheckBox* b, bool v) { b->setChecked(v); };
    // An index outside the list clears the selection, and the change handler then stores -1 in the
    // settings. With five entries, a stored 7 shows as nothing chosen.
    const auto choice = [](QComboBox* c, int v) { c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1); };
    const auto number = [](QSpinBox* b, int v) { b->setValue(v); };
    // Assigning equal text is skipped because setText would still move the cursor to the end and
    // clear the undo history.
    const auto text = [](QLineEdit* e, const QString& v) {
        if (e->text() != v)
            e->setText(v);
    };
    // Only a lookup by key: the order of the entries here has no effect, as the loop below follows
    // jobFields(). The lambdas capture locals by reference and must not outlive this call.
    const std::map<QString, std::function<void()>> assign{
        {QStringLiteral("InitDir"), [&] { m_settings.update([&](JobSettings& t) { t.InitDir = s.InitDir; }); }},
        {QStringLiteral("WatermarkChecked"), [&] { check(cbAddWatermark, s.WatermarkChecked); }},
        {QStringLiteral("AspectRatio"), [&] { check(cbAspectRatio, s.AspectRatio); }},
        {QStringLiteral("Filter"), [&] { choice(cbFilter, s.Filter); }},
        {QStringLiteral("ChangeDPI"), [&] { check(cbChangeDPI, s.ChangeDPI); }},
        {QStringLiteral("NewDPI"), [&] { number(seNewDPI, s.NewDPI); }},
        {QStringLiteral("JPEGQuality"), [&] { choice(cbJPEG_Quality, s.JPEGQuality); }},
        {QStringLiteral("KeepDateTime"), [&] { check(cbKeepDateTime, s.KeepDateTime); }},
        {QStringLiteral("RemoveExif"), [&] { check(cbRemoveExif, s.RemoveExif); }},
        {QStringLiteral("KeepQuality"), [&] { check(cbKeepQuality, s.KeepQuality); }},
        {QStringLiteral("OutputFormat"), [&] { choice(cbOutputFormat, s.OutputFormat); }},
        {QStringLiteral("PNGComp"), [&] { choice(cbPNG_Compression, s.PNGComp); }},
        {QStringLiteral("RenameChecked"), [&] { check(cbRename, s.RenameChecked); }},
        {QStringLiteral("ResizeChecked"), [&] { check(cbResize, s.ResizeChecked); }},
        {QStringLiteral("RsAlign"), [&] { choice(cbRsAlign, s.RsAlign); }},
        {QStringLiteral("RsMode"), [&] { choice(cbRsMode, s.RsMode); }},
        {QStringLiteral("RsType"), [&] { choice(cbRsType, s.RsType); }},
        {QStringLiteral("RsValign"), [&] { choice(cbRsValign, s.RsValign); }},
        {QStringLiteral("TIFFComp"), [&] { choice(cbTIFF_Compression, s.TIFFComp); }},
        {QStringLiteral("OutputFolder"), [&] { text(edtOutputFolder, s.OutputFolder); }},
        {QStringLiteral("RnMask"), [&] { text(edtRnMask, s.RnMask); }},
        {QStringLiteral("WmType"), [&] { choice(cmWmType, s.WmType); }},
        {QStringLiteral("WmText"), [&] { text(edtWmText, s.WmText); }},
        {QStringLiteral("WmImage"), [&] { text(feWmImage, s.WmImage); }},
        {QStringLiteral("RemoveBgChecked"), [&] { check(cbRemoveBg, s.RemoveBgChecked); }},
        {QStringLiteral("WmBgColor"),
         [&] {
             // The swatch has no change handler that stores its colour, so this entry does by hand
             // what the other controls do through their signals. An equal colour returns early and
             // spares a rebuild of the logo.
             if (m_settings.get().WmBgColor == s.WmBgColor)
                 return;
             m_settings.update([&](JobSettings& t) { t.WmBgColor = s.WmBgColor; });
             shBgColor->setColor(colorOf(s.WmBgColor));
             applyBackgroundRemoval();
             ActUpdateDesEnViewExecute();
         }},
        {QStringLiteral("WmPosit"), [&] { choice(cbWmPosit, s.WmPosit); }},
        {QStringLiteral("WmAngle"), [&] { number(seWmAngle, s.WmAngle); }},
        {QStringLiteral("WmTrans"), [&] { number(seWmTrans, s.WmTrans); }},
        {QStringLiteral("RsHeight"), [&] { number(seRsHeight, s.RsHeight); }},
        {QStringLiteral("RsWidth"), [&] { number(seRsWidth, s.RsWidth); }},
        {QStringLiteral("StartNo"), [&] { number(seStartNo, s.StartNo); }},
        {QStringLiteral("BmpColor"), [&] { choice(cbBmpColor, s.BmpColor); }},
        {QStringLiteral("GIFColor"), [&] { choice(cbGIFColor, s.GIFColor); }},
        {QStringLiteral("PCXColor"), [&] { choice(cbPCXColor, s.PCXColor); }},
        {QStringLiteral("TGAColor"), [&] { choice(cbTGAColor, s.TGAColor); }},
        {QStringLiteral("ChangeCase"), [&] { choice(cbChangeCase, s.ChangeCase); }},
    };
    bool fontChanged = false;
    for (const JobField& f : jobFields()) {
        const QString key = QString::fromLatin1(f.key);
        const auto it = assign.find(key);
        // A key with an entry goes through its control; one without is copied straight into
        // m_settings below. A new field that has a control therefore needs an entry here, or the
        // control would keep showing the old value.
        if (it != assign.end()) {
            it->second();
            continue;
        }
        // The watermark font has no control of its own: it lives in the
        // settings and shows on the font button and the colour swatch.
        const JobSettings before = m_settings.get();
        m_settings.update([&](JobSettings& t) {
            // The first member pointer that is set decides the type to copy; a field with none of
            // the three set is left alone.
            if (f.textMember)
                t.*f.textMember = s.*f.textMember;
            else if (f.intMember)
                t.*f.intMember = s.*f.intMember;
            else if (f.boolMember)
                t.*f.boolMember = s.*f.boolMember;
        });
        // Comparing the whole settings before and after the copy tells whether this field really
        // changed. The result accumulates, so several changed fields still lead to one refresh
        // after the loop.
        fontChanged = fontChanged || !(before == m_settings.get());
    }
    updateFontButton();
    if (fontChanged)
        ActUpdateDesEnViewExecute();
}

// Fills the controls without running their reactions. What those reactions maintain, such as
// enabled states, the visible format page, the loaded logo and the captions, is not brought up to
// date here.
void TfrmMain::showOptionsQuietly(const JobSettings& s)
{
    // The blockers live until the function returns, so the direct assignments at the end are
    // silent too.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QWidget* page : {spResize, spWatermark, spRename, spOutput})
        for (QWidget* w : page->findChildren<QWidget*>())
            quiet.push_back(std::make_unique<QSignalBlocker>(w));
    // With the signals blocked no handler would store the values, so the settings are set whole
    // and beforehand.
    m_settings.set(s);
    showOptions(s);
    // showOptions has no entry for the PDF box, so it is set separately.
    cbPDFCompression->setCurrentIndex(s.PDFComp);
    // m_settings already holds this colour, so the entry in showOptions returned early without
    // touching the swatch.
    shBgColor->setColor(colorOf(s.WmBgColor));
}

void TfrmMain::loadPresetFile(const QString& name)
{
    // Starting from the current settings means that a field LoadPreset does not write keeps its
    // present value.
    JobSettings loaded = m_settings.get();
    try {
        LoadPreset(presetPath(ProgramFolder(), name), loaded, defaultJobSettings());
    } catch (const std::exception&) {
        // An unreadable preset counts as a missing one: its defaults apply.
        loaded = defaultJobSettings();
        // The fallback resets the rest to the defaults but carries the current PDF compression
        // over.
        loaded.PDFComp = m_settings.get().PDFComp;
    }
    showOptions(loaded);
}

void TfrmMain::ApplyPreset(const QString& name)
{
    // Set before loading, so the name stays selected even when the preset turns out unreadable and
    // defaults are shown.
    m_app.SelSettings = name;
    // The reactions of the many changes would each run the preview; they are
    // gathered into one run at the end.
    ++m_deferRefresh;
    loadPresetFile(name);
    const JobSettings s = m_settings.get();
    // If the preset names the same path as before, the text box does not change and its handler
    // never runs. Loading here rereads the file in that case as well.
    if (s.WmType == 1 && QFileInfo(s.WmImage).isFile())
        reloadLogo(true);
    // Called outright because a control that already had the preset's value sent no signal. This
    // brings enabled states and visible pages into line with the controls in any case.
    cbRsModeChange();
    cbOutputFormatChange();
    cmWmTypeChange();
    --m_deferRefresh;
    if (m_deferRefresh == 0 && m_refreshPending) {
        // Cleared before the run, so a request raised during the preview is not wiped out
        // afterwards.
        m_refreshPending = false;
        RefreshDestinationPreview();
    }
}

void TfrmMain::fillSettingsList()
{
    // Clearing and refilling the box changes its current index; the blocker keeps those changes
    // from being taken for a choice of the user.
    const QSignalBlocker block(cbSettingsList);
    cbSettingsList->clear();
    cbSettingsList->addItems(ListPresets(presetFolder(ProgramFolder())));
    // findText gives -1 when no preset bears the current name, which leaves the box without a
    // selection.
    cbSettingsList->setCurrentIndex(cbSettingsList->findText(m_app.SelSettings, Qt::MatchExactly));
}

void TfrmMain::cbSettingsListSelect(int index)
{
    // An index of -1 means no selection, so there is no name to apply.
    if (index < 0)
        return;
    ApplyPreset(cbSettingsList->itemText(index));
}

void TfrmMain::actSettingsManagerExecute()
{
    // The callbacks capture this window and let the dialog read the current name and options and
    // apply a preset while it is open. The host is moved into the dialog and must not be used
    // afterwards.
    PresetHost host;
    host.programFolder = ProgramFolder();
    host.currentName = [this] { return m_app.SelSettings; };
    host.applyPreset = [this](const QString& name) { ApplyPreset(name); };
    host.currentOptions = [this] { return m_settings.get(); };
    {
        TfrmSettings dialog(std::move(host), this);
        dialog.exec();
    }
    // Presets may have changed while the dialog was open, so the list is read again whatever way
    // it was closed.
    fillSettingsList();
}

// ---- the logo --------------------------------------------------------------------

std::shared_ptr<const LogoPicture> TfrmMain::logo() const
{
    return m_logo;
}

// Loads into a copy and swaps it in only on success; after a failure the previous logo stays in
// use. With reportErrors false a failure only raises m_logoTypedFailed, and the editingFinished
// handler then repeats the load with reporting on. m_logo must not be null, as it is copied from.
void TfrmMain::reloadLogo(bool reportErrors)
{
    const JobSettings s = m_settings.get();
    // A fresh copy, so a run or a viewer holding the previous logo keeps it intact.
    auto fresh = std::make_shared<LogoPicture>(*m_logo);
    // Reset before the attempt, so a failure is told once: if the message box makes the path box
    // finish editing again, the flag is already down.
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
    // The removal belongs to the picture, so a newly loaded one needs it applied before it is
    // published.
    fresh->applyBackgroundRemoval(s.RemoveBgChecked, s.WmBgColor);
    m_logo = std::move(fresh);
}

// Reapplies the switch and colour from the settings to the loaded picture without reading the file
// again. Callers must store the new value in m_settings first.
void TfrmMain::applyBackgroundRemoval()
{
    const JobSettings s = m_settings.get();
    auto fresh = std::make_shared<LogoPicture>(*m_logo);
    fresh->applyBackgroundRemoval(s.RemoveBgChecked, s.WmBgColor);
    m_logo = std::move(fresh);
}

void TfrmMain::feWmImageChange()
{
    // Only a change made while the box has focus, and not by its browse function, counts as
    // typing. Half a path would otherwise bring up an error at each keystroke.
    const bool typed = feWmImage->hasFocus() && !feWmImage->changedByBrowsing();
    reloadLogo(!typed);
    if (destinationShown())
        RefreshDestinationPreview();
}

void TfrmMain::cbRemoveBgClick()
{
    // The logo has to be replaced before the refresh, or the preview would still draw the old one.
    applyBackgroundRemoval();
    ActUpdateDesEnViewExecute();
}

void TfrmMain::shBgColorMouseDown()
{
    QColor colour = colorOf(m_settings.get().WmBgColor);
    // The colour goes in as the initial choice and comes back as the result; cancelling leaves
    // settings, swatch and logo untouched.
    if (!prompts().chooseColor(this, colour))
        return;
    m_settings.update([&](JobSettings& s) { s.WmBgColor = bgrOf(colour); });
    shBgColor->setColor(colour);
    applyBackgroundRemoval();
    ActUpdateDesEnViewExecute();
}

// ---- the watermark font ----------------------------------------------------------

void TfrmMain::updateFontButton()
{
    const JobSettings s = m_settings.get();
    QStringList style;
    if (s.FontStyle & FontBold)
        style << QStringLiteral("Bold");
    if (s.FontStyle & FontItalic)
        style << QStringLiteral("Italic");
    if (s.FontStyle & FontUnderline)
        style << QStringLiteral("Underline");
    if (s.FontStyle & FontStrikeOut)
        style << QStringLiteral("Strike-out");
    // The style part brings its own leading comma, so a plain font ends after the size: "Arial, 12
    // pt" against "Arial, 12 pt, Bold, Italic".
    btnWmFont->setToolTip(QStringLiteral("Font Property: %1, %2 pt%3")
                              .arg(s.FontName)
                              .arg(s.FontSize)
                              .arg(style.isEmpty() ? QString() : QStringLiteral(", ") + style.join(QStringLiteral(", "))));
    shFontColor->setColor(colorOf(s.FontColor));
}

void TfrmMain::btnWmFontClick()
{
    const JobSettings s = m_settings.get();
    QFont font(s.FontName);
    // QFont accepts only point sizes above zero, so a stored 0 is raised to 1 for the dialog.
    font.setPointSize(std::max(1, s.FontSize));
    font.setBold(s.FontStyle & FontBold);
    font.setItalic(s.FontStyle & FontItalic);
    font.setUnderline(s.FontStyle & FontUnderline);
    font.setStrikeOut(s.FontStyle & FontStrikeOut);
    QColor colour = colorOf(s.FontColor);
    if (!prompts().chooseFont(this, font, colour))
        return;
    m_settings.update([&](JobSettings& t) {
        t.FontName = font.family();
        // QFont reports a point size of -1 when the size was given in pixels. Pixels are then
        // converted at 96 per inch: 18 px is 13.5 pt and becomes 14, 22 px is 16.5 pt and becomes
        // 16. If neither size is positive the old one stays.
        if (font.pointSize() > 0)
            t.FontSize = font.pointSize();
        else if (font.pixelSize() > 0)
            t.FontSize = roundHalfEvenDiv(font.pixelSize() * 72LL, 96);
        t.FontStyle = (font.bold() ? FontBold : 0) | (font.italic() ? FontItalic : 0)
            | (font.underline() ? FontUnderline : 0) | (font.strikeOut() ? FontStrikeOut : 0);
        t.FontPitch = font.fixedPitch() ? 2 : t.FontPitch;
        t.FontColor = bgrOf(colour);
    });
    updateFontButton();
    // The font dialog's OK refreshes whichever page is shown.
    RefreshDestinationPreview();
    UpdateTaskCaptions();
}

void TfrmMain::shFontColorMouseDown()
{
    QColor colour = colorOf(m_settings.get().FontColor);
    if (!prompts().chooseColor(this, colour))
        return;
    m_settings.update([&](JobSettings& t) { t.FontColor = bgrOf(colour); });
    updateFontButton();
    ActUpdateDesEnViewExecute();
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
    // Index 0 uses the two alignment boxes, the other modes use type and filter, so one pair is
    // always disabled. A cleared selection (-1) falls on the side of the other modes.
    const bool resample = cbRsMode->currentIndex() != 0;
    cbRsType->setEnabled(resample);
    cbFilter->setEnabled(resample);
    cbRsAlign->setEnabled(!resample);
    cbRsValign->setEnabled(!resample);
    if (destinationShown())
        RefreshDestinationPreview();
}

void TfrmMain::cbOutputFormatChange()
{
    // The pages of pcFormat must stand in the same order as the entries of cbOutputFormat. A
    // cleared selection shows the first page, not none.
    pcFormat->setCurrentIndex(std::max(0, cbOutputFormat->currentIndex()));
    RefreshDestinationPreview();
}

void TfrmMain::cmWmTypeChange()
{
    // Index 0 is the text watermark; any other index, -1 included, shows the second page and
    // disables the angle.
    const bool text = cmWmType->currentIndex() == 0;
    pcWM->setCurrentWidget(text ? ts1 : ts2);
    seWmAngle->setEnabled(text);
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
    // No preview run here: the switch is reflected in the task caption alone.
    UpdateTaskCaptions();
}

void TfrmMain::cbChangeDPIClick()
{
    lbNewDPI->setEnabled(cbChangeDPI->isChecked());
    seNewDPI->setEnabled(cbChangeDPI->isChecked());
}

void TfrmMain::edtWmTextChange()
{
    // Typing and spinning send many changes in a row, so the refresh is scheduled, not run
    // directly.
    if (!m_suspended)
        ScheduleRefresh();
}

void TfrmMain::pmnTodayClick()
{
    // Works only as a slot of the menu actions: the entry is recognised by the tag in the sender's
    // data. Called directly there is no sender and nothing happens; an unknown tag is ignored too.
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    const int tag = item->data().toInt();
    for (const WatermarkMacro& m : watermarkMacros()) {
        if (m.tag == tag) {
            // The macro is appended at the end, wherever the cursor stands. Going through setText
            // lets the normal change handler store the text and schedule the refresh.
            edtWmText->setText(edtWmText->text() + QString::fromLatin1(m.macro));
            return;
        }
    }
}

void TfrmMain::UpdateTaskCaptions()
{
    // The marks are read from the check boxes, not from m_settings, giving for example "Resize
    // Pictures [+]".
    const auto mark = [](QCheckBox* box) { return box->isChecked() ? QStringLiteral(" [+]") : QStringLiteral(" [-]"); };
    tiResize->setCaption(QStringLiteral("Resize Pictures") + mark(cbResize));
    tiWatermark->setCaption(QStringLiteral("Add Watermark") + mark(cbAddWatermark));
    tiRename->setCaption(QStringLiteral("Rename Files") + mark(cbRename));
}

// ---- width and height --------------------------------------------------------------

void TfrmMain::seRsWidthChange(int value)
{
    // Coupling comes before the refresh is scheduled, so both sizes are in the settings by then.
    // The height box's own handler still stores its value during coupling, but being suspended it
    // neither couples nor schedules.
    if (cbAspectRatio->isChecked() && !m_suspended)
        couple(true, value);
    if (!m_suspended)
        ScheduleRefresh();
}

void TfrmMain::seRsHeightChange(int value)
{
    if (cbAspectRatio->isChecked() && !m_suspended)
        couple(false, value);
    if (!m_suspended)
        ScheduleRefresh();
}

// Call only while m_suspended is false, since it is cleared at the end and not restored. Coupling
// back would overwrite the user's entry through rounding: at a ratio of 4:3, width 2 gives height
// 1.5, rounded to 2, and height 2 would in turn give width 3.
void TfrmMain::couple(bool widthChanged, int value)
{
    // The other field is assigned with the flag set, so it does not couple back.
    m_suspended = true;
    // The product is formed in 64 bits before dividing. At 4:3 a width of 801 gives 2403/4, or
    // 600.75, so the height becomes 601; the result is then kept within 2 to 9999.
    if (widthChanged)
        seRsHeight->setValue(clampToRange(roundHalfEvenDiv(value * qint64(kAspectHeight), kAspectWidth), 2, 9999));
    else
        seRsWidth->setValue(clampToRange(roundHalfEvenDiv(value * qint64(kAspectWidth), kAspectHeight), 2, 9999));
    m_suspended = false;
}

void TfrmMain::setSizesWithoutCoupling(int width, int height)
{
    // The earlier flag is restored, not cleared, so this may be called while changes are already
    // suspended. No refresh is scheduled for these assignments; the caller has to see to it.
    const bool was = m_suspended;
    m_suspended = true;
    seRsWidth->setValue(clampToRange(width, 2, 9999));
    seRsHeight->setValue(clampToRange(height, 2, 9999));
    m_suspended = was;
}

void TfrmMain::pMenuSize1Click()
{
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    const int tag = item->data().toInt();
    for (const QuickSize& q : quickSizes()) {
        if (q.tag == tag) {
            // Both values of a quick size are taken as listed even with the aspect box checked,
            // since coupling would recompute one from the other.
            setSizesWithoutCoupling(q.width, q.height);
            if (destinationShown())
                RefreshDestinationPreview();
            return;
        }
    }
}

// ---- rename preview ------------------------------------------------------------------

void TfrmMain::refreshRenamePreview()
{
    const JobSettings s = m_settings.get();
    plRnNewName->setText(ExpandRenameTemplate(s.RnMask, imaging::fileNameOf(m_current), s.StartNo));
}

void TfrmMain::edtRnMaskChange()
{
    // Without a current file on disk there is no name to expand, and the label keeps its last
    // text.
    if (!m_current.isEmpty() && QFileInfo(m_current).isFile())
        refreshRenamePreview();
}

void TfrmMain::seStartNoChange()
{
    if (!m_current.isEmpty() && QFileInfo(m_current).isFile())
        refreshRenamePreview();
}

} // namespace orvane
