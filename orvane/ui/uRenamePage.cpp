/*
 * Builds the rename page in its constructor and does little after that. The fields come first,
 * then the grid that places them, then the macro menu that hangs on the small button beside the
 * template. Choosing a macro changes the template field, and that is the one reaction the page has
 * of its own. It neither works out the new name nor decides when the warning shows: those labels
 * are public members, left to the code that owns the page.
 */
#include "uRenamePage.h"

#include "widgets/FormParts.h"
#include "widgets/TMenuBtn.h"
#include "widgets/UiLook.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

namespace orvane {

using namespace form;

TRenamePage::TRenamePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spRename"));
    auto* g = pageGrid(this);
    cbRename = checkBox(this, "cbRename", QStringLiteral("I want to rename my pictures"));
    cbRename->setFont(look::uiFont(8, true));
    lbRnMask = caption(this, "lbRnMask", QStringLiteral("Template:"));
    edtRnMask = named(new QLineEdit(this), "edtRnMask");
    BtnRnMask = named(new TMenuBtn(this), "BtnRnMask");
    BtnRnMask->setFixedSize(20, 21);
    BtnRnMask->setToolTip(QStringLiteral("Macro Value"));
    lbStartNo = caption(this, "lbStartNo", QStringLiteral("Start at:"));
    seStartNo = spinField(this, "seStartNo", 70);
    lbRnSource = caption(this, "lbRnSource", QStringLiteral("New name  -->"));
    plRnNewName = named(new QLabel(this), "plRnNewName");
    plRnNewName->setFrameShape(QFrame::StyledPanel);
    plRnNewName->setFrameShadow(QFrame::Sunken);
    plRnNewName->setMinimumHeight(21);
    plRnNewName->setContentsMargins(4, 0, 4, 0);
    plRnNewName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plRnNewName->setStyleSheet(QStringLiteral("QLabel { background: #F4F7FF; color: #0235CE; }"));
    lbRnNote = caption(this, "lbRnNote",
                       QStringLiteral("Note: use # 's to specify positions used by numeric enumerator."));
    lbRnNote->setStyleSheet(QStringLiteral("color: #5A5A5A;"));
    lbRnWarning = caption(this, "lbRnWarning",
                          QStringLiteral("Without # in the template every picture gets the same name: "
                                         "add # for a running number."));
    lbRnWarning->setWordWrap(true);
    lbRnWarning->setStyleSheet(QStringLiteral("color: #C00000;"));
    // Hidden explicitly, because a child that is merely not shown yet would appear together with
    // the page. While hidden it takes no room in the grid.
    lbRnWarning->hide();

    auto* maskRow = new QHBoxLayout();
    maskRow->setSpacing(2);
    maskRow->addWidget(edtRnMask, 1);
    maskRow->addWidget(BtnRnMask);
    auto* startRow = new QHBoxLayout();
    startRow->setSpacing(6);
    startRow->addWidget(lbStartNo);
    startRow->addWidget(seStartNo);
    startRow->addStretch(1);

    g->addWidget(cbRename, 0, 0, 1, 3);
    g->addWidget(lbRnMask, 1, 0);
    g->addLayout(maskRow, 1, 1);
    g->addLayout(startRow, 1, 2);
    g->addWidget(lbRnSource, 2, 0);
    g->addWidget(plRnNewName, 2, 1);
    g->addWidget(lbRnNote, 3, 0, 1, 3);
    g->addWidget(lbRnWarning, 4, 0, 1, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(2, 1);
    // Row 5 holds no widget; it takes the spare height, so the fields stay together at the top.
    g->setRowStretch(5, 1);

    pMenuRn = named(new QMenu(this), "pMenuRn");
    // Adds one macro to a menu. The text is what the user reads, the macro is what goes into the
    // template, so the two may differ: "YYMMDD" inserts "{DATE:YYMMDD}".
    const auto rnItem = [this](QMenu* menu, const char* name, const char* text, const char* macro) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        const QString m = QString::fromLatin1(macro);
        // The macro goes to the end of the template, wherever the cursor stands: "IMG_" becomes
        // "IMG_{ext}". The string is captured by value, since rnItem's locals are gone when the
        // item is clicked. setText raises textChanged but not textEdited, so a preview that
        // follows the template has to listen to the former.
        connect(a, &QAction::triggered, this, [this, m] { edtRnMask->setText(edtRnMask->text() + m); });
    };
    rnItem(pMenuRn, "pmnuFileName", "Original filename", "{filename}");
    rnItem(pMenuRn, "pmnuFileExt", "Original extention", "{ext}");
    QMenu* date = pMenuRn->addMenu(QStringLiteral("Date"));
    date->setObjectName(QStringLiteral("pmnuDate"));
    rnItem(date, "pmnuDDMMYY", "YY_MM_DD", "{DATE:YY_MM_DD}");
    rnItem(date, "pmnuDDMMYYYY", "YYYY_MM_DD", "{DATE:YYYY_MM_DD}");
    rnItem(date, "pmnuYYMMDD", "YYMMDD", "{DATE:YYMMDD}");
    rnItem(date, "pmnuYYYYMMDD", "YYYYMMDD", "{DATE:YYYYMMDD}");
    QMenu* time = pMenuRn->addMenu(QStringLiteral("Time"));
    time->setObjectName(QStringLiteral("pmnuTime"));
    rnItem(time, "pmnuhhmm", "hh_mm", "{TIME:hh_mm}");
    rnItem(time, "pmnuhhmmss", "hh_mm_ss", "{TIME:hh_mm_ss}");
    rnItem(time, "pmnuhhmm1", "hhmm", "{TIME:hhmm}");
    rnItem(time, "pmnuhhmmss1", "hhmmss", "{TIME:hhmmss}");
    BtnRnMask->setPopupMenu(pMenuRn);
}

} // namespace orvane
