/*
 * Shows progress while other work goes on and records a request to stop it. The Abort button and
 * Escape both end in btnAbortClick, which only sets Aborted; nothing here stops the work or hides
 * the dialog. Each show event clears the flag through FormShow.
 */
#include "uLoading.h"

#include "widgets/GradientProgressBar.h"
#include "widgets/UiLook.h"

#include <QLabel>
#include <QPushButton>

namespace orvane {

TfrmLoading::TfrmLoading(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmLoading"));
    setWindowTitle(QStringLiteral("Loading..."));
    setFont(look::uiFont(8));
    setFixedSize(381, 109);
    setModal(false);
    // The main window keeps the focus while pictures are added: it stays usable.
    setAttribute(Qt::WA_ShowWithoutActivating);

    lbStat = new QLabel(QStringLiteral("Loading"), this);
    lbStat->setObjectName(QStringLiteral("lbStat"));
    lbStat->setGeometry(8, 16, 365, 16);

    ProgBar = new GradientProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setGeometry(6, 41, 369, 20);
    ProgBar->setCaption(QStringLiteral("Progress...[%d%%]"));
    ProgBar->setBarColors(QColor(0, 128, 0), QColor(255, 255, 0));
    ProgBar->setBackColors(QColor(0, 0, 0), QColor(0, 128, 0));
    ProgBar->setTextColor(Qt::white);

    btnAbort = new QPushButton(QStringLiteral("&Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setGeometry(152, 72, 75, 25);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmLoading::btnAbortClick);
}

void TfrmLoading::btnAbortClick()
{
    Aborted = true;
}

void TfrmLoading::reject()
{
    // QDialog::reject() is not called, because it would hide the dialog while the loading may
    // still be running.
    btnAbortClick();
}

void TfrmLoading::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmLoading::FormShow()
{
    // Without this, a stop requested during an earlier loading would end the next one too.
    Aborted = false;
}

} // namespace orvane
