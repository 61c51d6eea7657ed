/*
 * Asks what to do when a destination file already exists, showing that file beside the picture
 * meant to replace it. ask() fills the dialog through setQuestion(), runs it modally and turns the
 * outcome into a reply. The outcome travels in FAnswer: showing the dialog sets it to Skip, a
 * button click overwrites it before closing, and reply() translates it. The dialog's own result
 * code is not used, so closing the window by other means leaves Skip standing.
 */
#include "uReplace.h"
#include "widgets/UiLook.h"

#include "imaging/ColorManagement.h"
#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvane {

namespace {

// A path caption: the whole path is its text (and tool tip); it is drawn
// elided in the middle so both the folder's start and the file name show.
class PathCaption : public QLabel {
public:
    explicit PathCaption(QWidget* parent) : QLabel(parent) {}
    void setPath(const QString& path)
    {
        const QString shown = imaging::displayPath(path);
        setText(shown);
        setToolTip(shown);
    }

protected:
    // Replaces QLabel's own painting, which would cut a long path off at its end. The text itself
    // stays whole. The pen follows the palette's WindowText, which is how lbWrittenBy gets its
    // red.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect().adjusted(4, 0, -4, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

// The small arrow between the two boxes: the file on the right replaces the one on the left.
QPixmap replaceArrow()
{
    // Drawn for the screen's own pixels, so it stays sharp on a scaled screen.
    const qreal ratio = qGuiApp->devicePixelRatio();
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 1.5 it has 24
    // x 24 pixels, while the arrow's coordinates still run from 0 to 16. That needs the ratio set
    // on the pixmap before the painter starts.
    QPixmap pixmap((QSizeF(16, 16) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 8);
    arrow.lineTo(8, 2);
    arrow.lineTo(8, 5.5);
    arrow.lineTo(15, 5.5);
    arrow.lineTo(15, 10.5);
    arrow.lineTo(8, 10.5);
    arrow.lineTo(8, 14);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(60, 120, 210));
    p.drawPath(arrow);
    return pixmap;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int x)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 264, 81, 25);
    // In a QDialog buttons are auto-default unless told otherwise, and Enter in the name field
    // would then click one of them besides renaming.
    button->setAutoDefault(false);
    return button;
}

// Builds one side of the dialog: a box with the path caption above the picture. The caption and
// the view are handed back through the two reference parameters; the box owns both.
QGroupBox* makeBox(QWidget* parent, const char* name, const QString& title, int x, QLabel*& caption,
                   const char* captionName, FittedPictureView*& view, const char* viewName)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x, 8, 296, 241);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(2);
    auto* pathCaption = new PathCaption(box);
    pathCaption->setObjectName(QLatin1String(captionName));
    pathCaption->setFixedHeight(34);
    caption = pathCaption;
    layout->addWidget(caption);
    view = new FittedPictureView(box);
    view->setObjectName(QLatin1String(viewName));
    view->setAccessibleName(title);
    layout->addWidget(view, 1);
    return box;
}

} // namespace

// ---- FittedPictureView --------------------------------------------------------

FittedPictureView::FittedPictureView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// Picture and placeholder exclude each other: setting one clears the other, so nothing of the
// previous question stays on view.
void FittedPictureView::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_placeholder.clear();
    update();
}

void FittedPictureView::setPlaceholder(const QString& text)
{
    m_picture = QImage();
    m_placeholder = text;
    update();
}

// Where the picture is drawn, empty without one. The area is the widget less 2 pixels on each
// side, and only a picture too large for it is scaled. In a 284 x 190 widget the area is 280 x
// 186, so a 1600 x 1200 picture becomes 248 x 186 and starts at x = 2 + 32 / 2 = 18.
QRect FittedPictureView::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    const QRect area = rect().adjusted(2, 2, -2, -2);
    QSize size = m_picture.size();
    if (size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area.size(), Qt::KeepAspectRatio);
    // Scaling can round a side of a very long, thin picture down to 0: 10000 x 10 fitted to a
    // width of 280 gives a height of 0, raised here to 1.
    size = size.expandedTo(QSize(1, 1));
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

void FittedPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pictureRect(), m_picture);
        return;
    }
    if (!m_placeholder.isEmpty()) {
        p.setPen(QColor(110, 110, 110));
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
    }
}

// ---- TfrmReplace --------------------------------------------------------------

TfrmReplace::TfrmReplace(QWidget* parent)
    : QDialog(parent, look::dialogFrame | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmReplace"));
    setWindowTitle(QStringLiteral("Confirm replace"));
    setFont(look::uiFont());
    setModal(true);
    setFixedSize(632, 299);

    GroupBox1 = makeBox(this, "GroupBox1", QStringLiteral("Replace file"), 8, plReplaceName, "plReplaceName", ImgOri,
                        "ImgOri");
    auto* writtenBy = new PathCaption(GroupBox1);
    writtenBy->setObjectName(QStringLiteral("lbWrittenBy"));
    QPalette warning = writtenBy->palette();
    warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
    writtenBy->setPalette(warning);
    writtenBy->hide();
    lbWrittenBy = writtenBy;
    // Index 1 lies between the path caption and the picture.
    static_cast<QVBoxLayout*>(GroupBox1->layout())->insertWidget(1, lbWrittenBy);
    GroupBox2 = makeBox(this, "GroupBox2", QStringLiteral("With file"), 330, plWithName, "plWithName", ImgDes,
                        "ImgDes");

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(308, 136, 16, 16);
    Image1->setPixmap(replaceArrow());

    btnReplace = makeButton(this, "btnReplace", QStringLiteral("&Replace"), 8);
    btnReplaceAll = makeButton(this, "btnReplaceAll", QStringLiteral("Replace &All"), 96);
    btnSkip = makeButton(this, "btnSkip", QStringLiteral("&Skip"), 184);
    btnCancel = makeButton(this, "btnCancel", QStringLiteral("&Cancel"), 272);

    Label1 = new QLabel(QStringLiteral("New file name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(372, 264, 80, 25);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    edtNewName->setGeometry(456, 265, 89, 23);
    Label1->setBuddy(edtNewName);
    btnRename = makeButton(this, "btnRename", QStringLiteral("&Rename"), 549);
    // Narrower than the other buttons: from x = 549 it ends at 624, clear of the window's edge at
    // 632.
    btnRename->setFixedWidth(75);

    connect(btnReplace, &QPushButton::clicked, this, &TfrmReplace::btnReplaceClick);
    connect(btnReplaceAll, &QPushButton::clicked, this, &TfrmReplace::btnReplaceAllClick);
    connect(btnSkip, &QPushButton::clicked, this, &TfrmReplace::btnSkipClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmReplace::btnCancelClick);
    connect(btnRename, &QPushButton::clicked, this, &TfrmReplace::btnRenameClick);
    // Enter in the name field renames, which is what typing a name is for.
    connect(edtNewName, &QLineEdit::returnPressed, this, &TfrmReplace::btnRenameClick);
}

// Fills every part that depends on the question, because the same dialog serves one question after
// another. A failure to read or convert the existing file ends in a placeholder with the error
// text, so the question can still be answered.
void TfrmReplace::setQuestion(const ReplaceQuestion& question)
{
    try {
        const imaging::DecodedPicture existing = imaging::readPicture(question.existingPath);
        ImgOri->setPicture(imaging::inSrgb(existing.image, existing.params.metadata.icc));
    } catch (const std::exception& e) {
        ImgOri->setPlaceholder(QStringLiteral("The existing file cannot be shown.\n\n") + QString::fromUtf8(e.what()));
    }
    if (question.working && !question.working->image.isNull())
        ImgDes->setPicture(imaging::inSrgb(question.working->image, question.working->params.metadata.icc));
    else
        ImgDes->setPlaceholder(QStringLiteral("No picture"));
    // The members are declared as QLabel because PathCaption is local to this file. The cast holds
    // as long as makeBox and the constructor create them as PathCaption.
    static_cast<PathCaption*>(plWithName)->setPath(question.sourcePath);
    static_cast<PathCaption*>(plReplaceName)->setPath(question.existingPath);
    edtNewName->setText(question.proposedName);
    const bool ofThisRun = !question.writtenBy.isEmpty();
    static_cast<PathCaption*>(lbWrittenBy)
        ->setPath(ofThisRun ? QStringLiteral("Already written in this run, from ") + question.writtenBy : QString());
    lbWrittenBy->setVisible(ofThisRun);
    btnReplaceAll->setEnabled(!ofThisRun);
    btnReplaceAll->setToolTip(ofThisRun ? QStringLiteral("Replace All covers only the files that were there before "
                                                         "the run.")
                                        : QString());
}

// Any value without a case of its own counts as Skip, the answer that replaces nothing. The name
// is filled in for Rename alone and may be empty.
ReplaceReply TfrmReplace::reply() const
{
    ReplaceReply r;
    switch (FAnswer) {
    case 1: r.answer = ReplaceAnswer::Replace; break;
    case 2: r.answer = ReplaceAnswer::ReplaceAll; break;
    case 4: r.answer = ReplaceAnswer::Cancel; break;
    case 5:
        r.answer = ReplaceAnswer::Rename;
        r.newName = edtNewName->text().trimmed();
        break;
    default: r.answer = ReplaceAnswer::Skip; break;
    }
    return r;
}

// The order matters: exec() shows the dialog, which resets FAnswer, so an answer set before it
// would be lost, and reply() has to read it afterwards.
ReplaceReply TfrmReplace::ask(const ReplaceQuestion& question)
{
    setQuestion(question);
    exec();
    return reply();
}

void TfrmReplace::FormShow()
{
    FAnswer = 3;
}

void TfrmReplace::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not reset the answer or move the window.
    if (!event->spontaneous()) {
        FormShow();
        // Centred the first time; after that the question stands where the
        // user left it, so a run of questions does not jump about.
        if (!m_placed) {
            m_placed = true;
            look::centreOnScreen(this);
        }
    }
    QDialog::showEvent(event);
}

void TfrmReplace::btnReplaceClick()
{
    FAnswer = 1;
    accept();
}

void TfrmReplace::btnReplaceAllClick()
{
    FAnswer = 2;
    accept();
}

void TfrmReplace::btnSkipClick()
{
    FAnswer = 3;
    accept();
}

// Closes with accept() like the other buttons: Cancel is told apart from the rest by FAnswer, not
// by the dialog's result.
void TfrmReplace::btnCancelClick()
{
    FAnswer = 4;
    accept();
}

void TfrmReplace::btnRenameClick()
{
    FAnswer = 5;
    accept();
}

} // namespace orvane
