/*
 * Builds the resize page and keeps its controls in step with the chosen mode. The constructor
 * creates the fields, lays them out and fills the quick-size menu, which opens from the small
 * button and as the page's context menu. A chosen size leaves the page as a signal with its tag;
 * the width and height fields are not touched here. The two show methods enable, disable and
 * relabel controls from the current selection. Nothing in the class calls them, so the owner has
 * to after a change, and once at the start.
 */
#include "uResizePage.h"

#include "widgets/FormParts.h"
#include "widgets/TMenuBtn.h"
#include "widgets/UiLook.h"

#include "orvane/engine/JobSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>

namespace orvane {

using namespace form;

TResizePage::TResizePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spResize"));
    auto* g = pageGrid(this);
    cbResize = checkBox(this, "cbResize", QStringLiteral("I want to resize my pictures"));
    cbResize->setFont(look::uiFont(8, true));
    lbRsMode = caption(this, "lbRsMode", QStringLiteral("Resize mode:"));
    // showModeControls() goes by the position of the entries in this list and in the type list
    // below, so reordering either means changing the numbers there.
    cbRsMode = choiceBox(this, "cbRsMode", choices::RsMode(), 190);
    lbRsType = caption(this, "lbRsType", QStringLiteral("Resize type:"));
    cbRsType = choiceBox(this, "cbRsType", choices::RsType(), 190);
    lbFilter = caption(this, "lbFilter", QStringLiteral("Filter:"));
    cbFilter = choiceBox(this, "cbFilter", choices::Filter(), 190);
    lbRsAlign = caption(this, "lbRsAlign", QStringLiteral("Crop align:"));
    cbRsAlign = choiceBox(this, "cbRsAlign", choices::RsAlign(), 80);
    lbRsValign = caption(this, "lbRsValign", QStringLiteral("Vertical:"));
    cbRsValign = choiceBox(this, "cbRsValign", choices::RsValign(), 80);
    lbRsWidth = caption(this, "lbRsWidth", QStringLiteral("Width:"));
    seRsWidth = spinField(this, "seRsWidth");
    lbRsHeight = caption(this, "lbRsHeight", QStringLiteral("Height:"));
    seRsHeight = spinField(this, "seRsHeight");
    btnPSize = named(new TMenuBtn(this), "btnPSize");
    btnPSize->setFixedSize(20, 21);
    btnPSize->setToolTip(QStringLiteral("Quick sizes"));
    cbAspectRatio = checkBox(this, "cbAspectRatio", QStringLiteral("Maintain the aspect ratio"));
    cbChangeDPI = checkBox(this, "cbChangeDPI", QStringLiteral("Change DPI of original pictures on output"));
    lbNewDPI = caption(this, "lbNewDPI", QStringLiteral("New DPI:"));
    seNewDPI = spinField(this, "seNewDPI", 56);
    cbRsNoEnlarge = checkBox(this, "cbRsNoEnlarge", QStringLiteral("Do not enlarge smaller pictures"));

    auto* aligns = new QHBoxLayout();
    aligns->setSpacing(6);
    aligns->addWidget(cbRsAlign, 1);
    aligns->addWidget(lbRsValign);
    aligns->addWidget(cbRsValign, 1);

    auto* heightRow = new QHBoxLayout();
    heightRow->setSpacing(2);
    heightRow->addWidget(seRsHeight);
    heightRow->addWidget(btnPSize);
    heightRow->addStretch(1);

    auto* dpiRow = new QHBoxLayout();
    dpiRow->setSpacing(6);
    dpiRow->addWidget(lbNewDPI);
    dpiRow->addWidget(seNewDPI);
    dpiRow->addStretch(1);

    g->addWidget(cbResize, 0, 0, 1, 6);
    g->addWidget(lbRsMode, 1, 0);
    g->addWidget(cbRsMode, 1, 1);
    g->addWidget(lbRsType, 2, 0);
    g->addWidget(cbRsType, 2, 1);
    g->addWidget(lbFilter, 3, 0);
    g->addWidget(cbFilter, 3, 1);
    g->addWidget(lbRsAlign, 4, 0);
    g->addLayout(aligns, 4, 1);
    // Column 2 stays empty and forms the gap between the mode settings on the left and the sizes
    // on the right.
    g->setColumnMinimumWidth(2, 18);
    g->addWidget(lbRsWidth, 1, 3);
    g->addWidget(seRsWidth, 1, 4, Qt::AlignLeft);
    g->addWidget(lbRsHeight, 2, 3);
    g->addLayout(heightRow, 2, 4);
    g->addWidget(cbAspectRatio, 3, 3, 1, 3);
    g->addWidget(cbChangeDPI, 4, 3, 1, 2);
    g->addLayout(dpiRow, 5, 3, 1, 2);
    g->addWidget(cbRsNoEnlarge, 5, 0, 1, 2);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(5, 2);
    g->setRowStretch(6, 1);

    pMenuSize = named(new QMenu(this), "pMenuSize");
    for (const QuickSize& q : quickSizes()) {
        QAction* item = pMenuSize->addAction(QString::fromUtf8(q.caption));
        item->setObjectName(QStringLiteral("pMenuSize%1").arg(q.tag));
        item->setData(q.tag);
        // Copied out of the loop's entry, so the handler does not depend on the entry still
        // existing when the item is chosen.
        const int tag = q.tag;
        connect(item, &QAction::triggered, this, [this, tag] { emit quickSizeChosen(tag); });
    }
    btnPSize->setPopupMenu(pMenuSize);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the page's coordinates, while popup() expects screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuSize->popup(mapToGlobal(pos)); });
}

// Entry 0 of the mode list is Crop, the others resample. Disabled boxes keep their selection, so
// switching to Crop and back restores the earlier type and filter.
void TResizePage::showModeControls()
{
    const bool resample = cbRsMode->currentIndex() != 0;
    cbRsType->setEnabled(resample);
    cbFilter->setEnabled(resample);
    cbRsNoEnlarge->setEnabled(resample);
    cbRsAlign->setEnabled(!resample);
    cbRsValign->setEnabled(!resample);
    const int type = cbRsType->currentIndex();
    // Types 4 (long side) and 5 (percent) need one number, which goes into the width field. The
    // type counts only while resampling: with type 5 selected, Crop still shows "Width:" and
    // leaves the height and the quick sizes enabled.
    const bool oneField = resample && (type == 4 || type == 5);
    lbRsWidth->setText(!oneField ? QStringLiteral("Width:")
                                 : type == 4 ? QStringLiteral("Long side:") : QStringLiteral("Percent:"));
    seRsHeight->setEnabled(!oneField);
    btnPSize->setEnabled(!oneField);
}

// Reads the check box and sets the caption and the field alike; the DPI value itself is kept while
// disabled.
void TResizePage::showDpiControls()
{
    lbNewDPI->setEnabled(cbChangeDPI->isChecked());
    seNewDPI->setEnabled(cbChangeDPI->isChecked());
}

} // namespace orvane
