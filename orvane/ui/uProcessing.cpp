/*
 * Shows the progress of a run in a small non-modal window with a bar, three buttons and a log that
 * can be folded away. A run is framed by showForRun and hideAfterRun, with setProgress and addLine
 * called in between; neither framing call empties the log, which is left to clearLines. Whether
 * gbDetails is hidden is the single state behind the button text, the lower panel and the window
 * height, and applyDetailsState brings these into line after a change.
 */
#include "uProcessing.h"
#include "widgets/UiLook.h"

#include "widgets/GradientProgressBar.h"

#include "imaging/FileSystem.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int kClientWidth = 386;
constexpr int kTopHeight = 76;
// The dialog result of the Abort button, as a dialog's "Abort" answer.
constexpr int kResultAbort = 3;

// The buttons have fixed places in plTop, which has no layout; the parent owns them.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, y, 75, 25);
    return button;
}

} // namespace

TfrmProcess::TfrmProcess(QWidget* parent)
    : QDialog(parent, look::dialogFrame | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("Processing"));
    setFont(look::uiFont());
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    plTop = new QWidget(this);
    plTop->setObjectName(QStringLiteral("plTop"));
    plTop->setFixedHeight(kTopHeight);
    layout->addWidget(plTop);

    ProgBar = new GradientProgressBar(plTop);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setGeometry(8, 8, 369, 20);
    ProgBar->setCaption(QStringLiteral("Progress...[%d%%]"));
    ProgBar->setBarColors(QColor(0, 128, 0), QColor(255, 255, 0));
    ProgBar->setBackColors(QColor(0, 0, 0), QColor(0, 128, 0));
    ProgBar->setTextColor(Qt::white);

    btnOK = makeButton(plTop, "btnOK", QStringLiteral("&Hide"), 124, 38);
    btnAbort = makeButton(plTop, "btnAbort", QStringLiteral("&Abort"), 212, 38);
    btnDetails = makeButton(plTop, "btnDetails", QStringLiteral(">> &Details"), 300, 38);
    // Without auto-default, focus on Hide or Abort does not make it the default button, so Enter
    // keeps going to Details.
    btnOK->setAutoDefault(false);
    btnAbort->setAutoDefault(false);
    btnDetails->setDefault(true);
    btnDetails->setFocusPolicy(Qt::ClickFocus);  // skipped by Tab
    setTabOrder(btnOK, btnAbort);

    plBottom = new QWidget(this);
    plBottom->setObjectName(QStringLiteral("plBottom"));
    auto* bottomLayout = new QVBoxLayout(plBottom);
    bottomLayout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(plBottom, 1);

    gbDetails = new QGroupBox(QStringLiteral("Details"), plBottom);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    bottomLayout->addWidget(gbDetails);
    auto* detailsLayout = new QVBoxLayout(gbDetails);
    detailsLayout->setContentsMargins(6, 4, 6, 6);
    mDetails = new QPlainTextEdit(gbDetails);
    mDetails->setObjectName(QStringLiteral("mDetails"));
    mDetails->setReadOnly(true);
    mDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    mDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailsLayout->addWidget(mDetails);
    // Hidden explicitly, so the window starts folded; the call to applyDetailsState below relies
    // on this and on the widgets it touches being there.
    gbDetails->setVisible(false);

    connect(btnOK, &QPushButton::clicked, this, &TfrmProcess::btnOKClick);
    connect(btnAbort, &QPushButton::clicked, this, &TfrmProcess::btnAbortClick);
    connect(btnDetails, &QPushButton::clicked, this, &TfrmProcess::btnDetailsClick);

    applyDetailsState();
}

// Asks isHidden() rather than isVisible(), since the latter is also false while the dialog itself
// is not on screen and would give the folded height before the first show.
int TfrmProcess::designHeight() const
{
    return !gbDetails->isHidden() ? kHeightWithDetails : kHeightWithoutDetails;
}

void TfrmProcess::applyDetailsState()
{
    const bool details = !gbDetails->isHidden();
    btnDetails->setText(details ? QStringLiteral("&Details <<") : QStringLiteral(">> &Details"));
    plBottom->setVisible(details);
    // The size is fixed, so folding is what changes the height.
    setFixedSize(kClientWidth, designHeight() - kFrameAllowance);
}

void TfrmProcess::FormShow()
{
    applyDetailsState();
}

void TfrmProcess::showEvent(QShowEvent* event)
{
    FormShow();
    // Spontaneous show events come from the window system, such as when a minimized window is
    // restored, and must not move the window.
    if (!event->spontaneous() && !property("orvanePlaced").toBool()) {
        // Centred on the screen the first time; later the user's place is kept.
        if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // The unfolded height is used even when the details are folded, so opening them later
            // leaves the window centred.
            move(area.center() - QPoint(width() / 2, (kHeightWithDetails - kFrameAllowance) / 2));
        }
        setProperty("orvanePlaced", true);
    }
    QDialog::showEvent(event);
}

void TfrmProcess::btnDetailsClick()
{
    gbDetails->setVisible(gbDetails->isHidden());
    applyDetailsState();
}

// Closes the window without emitting abortClicked, so the run is not told to stop.
void TfrmProcess::btnOKClick()
{
    done(QDialog::Accepted);
}

void TfrmProcess::btnAbortClick()
{
    // Emitted before the dialog closes, so directly connected receivers run while it is still
    // open.
    emit abortClicked();
    done(kResultAbort);
}

void TfrmProcess::showForRun()
{
    setProgress(0);
    show();
    raise();
}

void TfrmProcess::hideAfterRun()
{
    setProgress(0);
    // The user may have hidden the window already during the run.
    if (isVisible())
        hide();
}

void TfrmProcess::setProgress(int percent)
{
    ProgBar->setPosition(percent);
}

int TfrmProcess::progress() const
{
    return ProgBar->position();
}

// Expects one line per call: m_lines counts calls, while lines() splits the text at line breaks.
void TfrmProcess::addLine(const QString& line)
{
    // The lines name files; their names are shown as the list shows them.
    mDetails->appendPlainText(imaging::displayPath(line));
    ++m_lines;
}

void TfrmProcess::clearLines()
{
    mDetails->clear();
    m_lines = 0;
}

int TfrmProcess::lineCount() const
{
    return m_lines;
}

QStringList TfrmProcess::lines() const
{
    // Splitting an empty text would give a list with one empty string, so the count decides.
    if (m_lines == 0)
        return {};
    return mDetails->toPlainText().split(QLatin1Char('\n'));
}

// Scrolls to the newest line and queues a repaint, which takes place when events are next
// processed.
void TfrmProcess::repaintDetails()
{
    mDetails->verticalScrollBar()->setValue(mDetails->verticalScrollBar()->maximum());
    mDetails->viewport()->update();
}

} // namespace orvane
