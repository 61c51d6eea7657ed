/*
 * Builds the watermark option page and runs its macro menu. The constructor creates the named
 * controls, puts the text controls on ts1 and the logo controls on ts2 of one stacked widget, and
 * fills the menu from watermarkMacros(). showTypeControls and showFont bring the page in line with
 * the chosen type and the settings; the constructor neither calls nor connects them, so that is
 * left to the code that uses the page. The menu's actions all end in pmnTodayClick, which finds
 * the macro by its tag.
 */
#include "uWatermarkPage.h"

#include "widgets/ColorSwatch.h"
#include "widgets/FileEdit.h"
#include "widgets/FormParts.h"
#include "widgets/TMenuBtn.h"
#include "widgets/UiLook.h"

#include "orvane/engine/JobSettings.h"
#include "orvane/engine/WatermarkMacros.h"

#include "imaging/FormatRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace orvane {

using namespace form;

namespace {

// The logo box's filter: everything first, then every kind Orvane reads.
QStringList logoFilters()
{
    QStringList filters{QStringLiteral("All files (*.*)")};
    QStringList all;
    for (const imaging::FormatInfo& f : imaging::formats()) {
        // A format without extensions would give an empty pattern, "Name ()", so it is passed over
        // like one that cannot be read.
        if (!f.orvaneRead || f.extensions.isEmpty())
            continue;
        QStringList patterns;
        for (const QString& ext : f.extensions)
            patterns << QStringLiteral("*.") + ext;
        all << patterns;
        // Extensions jpg and jpeg become "*.jpg *.jpeg" within the brackets. Both values go into
        // one arg call, so a percent sign in a format's name is not taken for a place marker.
        filters << QStringLiteral("%1 (%2)").arg(f.name, patterns.join(QLatin1Char(' ')));
    }
    // The joined list is complete only after the loop, so this entry is inserted afterwards, at
    // index 1, between "All files" and the single formats.
    filters.insert(1, QStringLiteral("All pictures (%1)").arg(all.join(QLatin1Char(' '))));
    return filters;
}

} // namespace

TWatermarkPage::TWatermarkPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spWatermark"));
    auto* g = pageGrid(this);
    cbAddWatermark = checkBox(this, "cbAddWatermark", QStringLiteral("I want to watermark my pictures"));
    cbAddWatermark->setFont(look::uiFont(8, true));
    lbWmType = caption(this, "lbWmType", QStringLiteral("Type:"));
    cmWmType = choiceBox(this, "cmWmType", choices::WmType(), 120);

    pcWM = named(new QStackedWidget(this), "pcWM");
    ts1 = named(new QWidget(pcWM), "ts1");
    ts2 = named(new QWidget(pcWM), "ts2");
    // The first widget added becomes the current one, so the text page shows until
    // showTypeControls chooses.
    pcWM->addWidget(ts1);
    pcWM->addWidget(ts2);

    auto* t1 = new QGridLayout(ts1);
    t1->setContentsMargins(0, 0, 0, 0);
    t1->setHorizontalSpacing(6);
    t1->setVerticalSpacing(5);
    lbWmText = caption(ts1, "lbWmText", QStringLiteral("Text:"));
    edtWmText = named(new QLineEdit(ts1), "edtWmText");
    btnPopRename = named(new TMenuBtn(ts1), "btnPopRename");
    btnPopRename->setFixedSize(20, 21);
    btnPopRename->setToolTip(QStringLiteral("Macro Value"));
    btnWmFont = named(new QPushButton(QStringLiteral("Font Property"), ts1), "btnWmFont");
    btnWmFont->setToolTip(QStringLiteral("Font Property"));
    shFontColor = named(new ColorSwatch(ts1), "shFontColor");
    shFontColor->setFixedSize(36, 21);
    shFontColor->setToolTipAndName(QStringLiteral("Text colour"));
    auto* textRow = new QHBoxLayout();
    textRow->setSpacing(2);
    textRow->addWidget(edtWmText, 1);
    textRow->addWidget(btnPopRename);
    auto* fontRow = new QHBoxLayout();
    fontRow->setSpacing(6);
    auto* colourCaption = caption(ts1, "lbFontColor", QStringLiteral("Colour:"));
    fontRow->addWidget(btnWmFont);
    fontRow->addSpacing(6);
    fontRow->addWidget(colourCaption);
    fontRow->addWidget(shFontColor);
    fontRow->addStretch(1);
    t1->addWidget(lbWmText, 0, 0);
    t1->addLayout(textRow, 0, 1);
    t1->addLayout(fontRow, 1, 1);
    // ts2 uses the same minimum, so the text box and the logo box start at the same place while
    // their captions fit in 40 pixels.
    t1->setColumnMinimumWidth(0, 40);
    // The empty row 2 takes the spare height and keeps the two filled rows at the top.
    t1->setRowStretch(2, 1);

    auto* t2 = new QGridLayout(ts2);
    t2->setContentsMargins(0, 0, 0, 0);
    t2->setHorizontalSpacing(6);
    t2->setVerticalSpacing(5);
    lbWmImage = caption(ts2, "lbWmImage", QStringLiteral("Image:"));
    feWmImage = named(new FileEdit(FileEdit::Kind::File, ts2), "feWmImage");
    feWmImage->setDialogTitle(QStringLiteral("Select the logo picture"));
    feWmImage->setFilters(logoFilters());
    cbRemoveBg = checkBox(ts2, "cbRemoveBg", QStringLiteral("Remove background-color"));
    shBgColor = named(new ColorSwatch(ts2), "shBgColor");
    shBgColor->setFixedSize(36, 19);
    shBgColor->setToolTipAndName(QStringLiteral("Please selelct the background-color of image"));
    auto* bgRow = new QHBoxLayout();
    bgRow->setSpacing(8);
    bgRow->addWidget(cbRemoveBg);
    bgRow->addWidget(shBgColor);
    bgRow->addStretch(1);
    t2->addWidget(lbWmImage, 0, 0);
    t2->addWidget(feWmImage, 0, 1);
    t2->addLayout(bgRow, 1, 1);
    t2->setColumnMinimumWidth(0, 40);
    t2->setRowStretch(2, 1);

    lbWmPosit = caption(this, "lbWmPosit", QStringLiteral("Position:"));
    cbWmPosit = choiceBox(this, "cbWmPosit", choices::WmPosit(), 140);
    lbWmAngle = caption(this, "lbWmAngle", QStringLiteral("Angle:"));
    seWmAngle = spinField(this, "seWmAngle", 60);
    lbWmTrans = caption(this, "lbWmTrans", QStringLiteral("Transparence:"));
    seWmTrans = spinField(this, "seWmTrans", 60);

    auto* typeRow = new QHBoxLayout();
    typeRow->setSpacing(6);
    typeRow->addWidget(lbWmType);
    typeRow->addWidget(cmWmType);
    typeRow->addStretch(1);

    g->addWidget(cbAddWatermark, 0, 0, 1, 5);
    g->addLayout(typeRow, 1, 0);
    // The stack covers rows 2 to 4 of column 0, beside the angle and transparency rows, so its
    // height does not push those two apart as a single tall row would.
    g->addWidget(pcWM, 2, 0, 3, 1);
    g->setColumnMinimumWidth(1, 18);
    g->addWidget(lbWmPosit, 1, 2);
    g->addWidget(cbWmPosit, 1, 3);
    g->addWidget(lbWmAngle, 2, 2);
    g->addWidget(seWmAngle, 2, 3, Qt::AlignLeft);
    g->addWidget(lbWmTrans, 3, 2);
    g->addWidget(seWmTrans, 3, 3, Qt::AlignLeft);
    // Spare width is shared three to one between the text or logo side and the empty column 4; the
    // fields in column 3 keep their width.
    g->setColumnStretch(0, 3);
    g->setColumnStretch(4, 1);
    g->setRowStretch(5, 1);

    pMenuWmTxt = named(new QMenu(this), "pMenuWmTxt");
    for (const WatermarkMacro& m : watermarkMacros()) {
        QAction* a = pMenuWmTxt->addAction(QString::fromLatin1(m.caption));
        a->setObjectName(QString::fromLatin1(m.item));
        // The tag is the only link from an action back to its macro. Tags must differ, because
        // pmnTodayClick takes the first match.
        a->setData(m.tag);
        connect(a, &QAction::triggered, this, &TWatermarkPage::pmnTodayClick);
    }
    btnPopRename->setPopupMenu(pMenuWmTxt);
    // With this policy Qt emits the signal below instead of calling contextMenuEvent. The position
    // arrives in the page's own coordinates, while popup needs screen coordinates.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuWmTxt->popup(mapToGlobal(pos)); });
}

void TWatermarkPage::showTypeControls()
{
    // Index 0 is the text type. Any other index, including -1 when nothing is selected, shows the
    // logo page and disables the angle.
    const bool text = cmWmType->currentIndex() == 0;
    pcWM->setCurrentWidget(text ? ts1 : ts2);
    seWmAngle->setEnabled(text);
}

void TWatermarkPage::showFont(const JobSettings& s)
{
    QStringList style;
    if (s.FontStyle & FontBold)
        style << QStringLiteral("Bold");
    if (s.FontStyle & FontItalic)
        style << QStringLiteral("Italic");
    if (s.FontStyle & FontUnderline)
        style << QStringLiteral("Underline");
    if (s.FontStyle & FontStrikeOut)
        style << QStringLiteral("Strike-out");
    // FontStyle is a set of bits: bold and italic at 10 points end the tip with "10 pt, Bold,
    // Italic", and no bits at all end it with "10 pt".
    btnWmFont->setToolTip(QStringLiteral("Font Property: %1, %2 pt%3")
                              .arg(s.FontName)
                              .arg(s.FontSize)
                              .arg(style.isEmpty() ? QString() : QStringLiteral(", ") + style.join(QStringLiteral(", "))));
}

void TWatermarkPage::pmnTodayClick()
{
    // sender() is set only while a signal is being delivered, so a plain call of this slot does
    // nothing.
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    const int tag = item->data().toInt();
    for (const WatermarkMacro& m : watermarkMacros()) {
        if (m.tag == tag) {
            // The macro goes to the end of the text wherever the cursor stands. setText also moves
            // the cursor to the end and clears the box's undo history.
            edtWmText->setText(edtWmText->text() + QString::fromLatin1(m.macro));
            return;
        }
    }
}

} // namespace orvane
