// The options of the main window, one row per preset key.
//
// How to add an option: give JobSettings its field and jobFields() its row
// (orvane/engine/JobSettings.cpp: the preset key, its kind and range; that
// is what presets and `--set` read). Then build its control on its page
// (uResizePage, uWatermarkPage, uRenamePage or uOutputPage: make it, name it,
// place it) and add one row below: the key, the control and the reaction.
// The row connects the control to the setting, shows stored settings in the
// control and gives a spin field its range; nothing else needs to know. The
// reaction is what the window does once the value changed: `updateView` for
// anything the destination preview shows, nothing for what only a run uses.
// A preset key without a row stops the window at its first start.
#include "uMain.h"

#include "uOutputPage.h"
#include "uRenamePage.h"
#include "uResizePage.h"
#include "uWatermarkPage.h"
#include "widgets/ColorSwatch.h"
#include "widgets/FileEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace orvane {

namespace {

// The PDF compression lives while the program runs and is never stored.
const JobField& pdfCompField()
{
    static const JobField field{"PDFComp", FieldKind::Index, 0, int(choices::PDFComp().size()) - 1,
                                nullptr, &JobSettings::PDFComp, nullptr};
    return field;
}

} // namespace

void TfrmMain::bindOptions()
{
    TResizePage& rs = *spResize;
    TWatermarkPage& wm = *spWatermark;
    TRenamePage& rn = *spRename;
    TOutputPage& out = *spOutput;
    const auto updateView = [this] { ActUpdateDesEnViewExecute(); };
    const auto font = [this] { fontChanged(); };

    m_options.bind(
        {
            // Resize page
            {"ResizeChecked", rs.cbResize, [this] { cbResizeClick(); }},
            {"RsMode", rs.cbRsMode, [this] { cbRsModeChange(); }},
            {"RsType", rs.cbRsType, [this] { spResize->showModeControls(); ActUpdateDesEnViewExecute(); }},
            {"RsAlign", rs.cbRsAlign, updateView},
            {"RsValign", rs.cbRsValign, updateView},
            {"RsWidth", rs.seRsWidth, [this] { seRsWidthChange(spResize->seRsWidth->value()); }},
            {"RsHeight", rs.seRsHeight, [this] { seRsHeightChange(spResize->seRsHeight->value()); }},
            {"AspectRatio", rs.cbAspectRatio},
            {"Filter", rs.cbFilter, updateView},
            {"ChangeDPI", rs.cbChangeDPI, [this] { cbChangeDPIClick(); }},
            {"NewDPI", rs.seNewDPI},
            {"RsNoEnlarge", rs.cbRsNoEnlarge, updateView},

            // Watermark page
            {"WatermarkChecked", wm.cbAddWatermark, [this] { cbAddWatermarkClick(); }},
            {"WmType", wm.cmWmType, [this] { cmWmTypeChange(); }},
            {"WmText", wm.edtWmText, [this] { edtWmTextChange(); }},
            {"FontName", nullptr, font},
            {"FontColor", wm.shFontColor, updateView},
            {"FontSize", nullptr, font},
            {"FontCharSet", nullptr, font},
            {"FontStyle", nullptr, font},
            {"FontPitch", nullptr, font},
            {"WmImage", wm.feWmImage, [this] { feWmImageChange(); }},
            {"RemoveBgChecked", wm.cbRemoveBg, [this] { cbRemoveBgClick(); }},
            {"WmBgColor", wm.shBgColor, [this] { cbRemoveBgClick(); }},
            {"WmPosit", wm.cbWmPosit, updateView},
            {"WmAngle", wm.seWmAngle, [this] { edtWmTextChange(); }},
            {"WmTrans", wm.seWmTrans, [this] { edtWmTextChange(); }},

            // Rename page
            {"RenameChecked", rn.cbRename, [this] { cbRenameClick(); }},
            {"RnMask", rn.edtRnMask, [this] { edtRnMaskChange(); }},
            {"StartNo", rn.seStartNo, [this] { seStartNoChange(); }},

            // Output page
            {"OutputFormat", out.cbOutputFormat, [this] { cbOutputFormatChange(); }},
            {"OutputFolder", out.edtOutputFolder},
            {"JPEGQuality", out.cbJPEG_Quality, updateView},
            {"BmpColor", out.cbBmpColor, updateView},
            {"PNGComp", out.cbPNG_Compression, updateView},
            {"TIFFComp", out.cbTIFF_Compression, updateView},
            {"GIFColor", out.cbGIFColor, updateView},
            {"PCXColor", out.cbPCXColor, updateView},
            {"TGAColor", out.cbTGAColor, updateView},
            {pdfCompField(), out.cbPDFCompression, updateView},
            {"WebPQuality", out.cbWebPQuality, updateView},
            {"WebPLossless", out.cbWebPLossless, updateView},
            {"AVIFQuality", out.cbAVIFQuality, updateView},
            {"AVIFSpeed", out.cbAVIFSpeed, updateView},
            {"ChangeCase", out.cbChangeCase},
            {"KeepDateTime", out.cbKeepDateTime},
            {"RemoveExif", out.cbRemoveExif, updateView},
            {"KeepQuality", out.cbKeepQuality},
            {"AutoRotate", out.cbAutoRotate, updateView},
            {"TargetKB", out.seTargetKB, updateView},

            // Kept with the options, shown nowhere.
            {"InitDir", nullptr},
        },
        this);

    // Controls that ask a dialog first and then set their option's value.
    connect(wm.btnWmFont, &QPushButton::clicked, this, &TfrmMain::btnWmFontClick);
    connect(wm.shFontColor, &ColorSwatch::pressed, this, &TfrmMain::shFontColorMouseDown);
    connect(wm.shBgColor, &ColorSwatch::pressed, this, &TfrmMain::shBgColorMouseDown);
    connect(wm.feWmImage, &QLineEdit::editingFinished, this, [this] {
        // A path typed into the box is read quietly while it is typed; what
        // was wrong with it is told once the typing is done.
        if (m_logoTypedFailed)
            reloadLogo(true);
    });
    connect(&rs, &TResizePage::quickSizeChosen, this, &TfrmMain::pMenuSize1Click);
}

} // namespace orvane
