#include "uAbout.h"
#include "Launch.h"
#include "widgets/LinkLabel.h"
#include "widgets/UiLook.h"

#include "orvane/engine/ProgramFolder.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

namespace orvane {

namespace {

// A width above zero fixes the label's width; otherwise the label keeps the size its text had when
// it was made, so a label created empty needs adjustSize() again once it gets its text.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width = -1)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->adjustSize();
    label->move(x, y);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

LinkLabel* makeLink(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* link = new LinkLabel(text, parent);
    link->setObjectName(QLatin1String(name));
    QPalette pal = link->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(pal);
    QFont font = link->font();
    font.setUnderline(true);
    // The underlined font is set before adjustSize(), so the link is measured with the font it is
    // drawn in.
    link->setFont(font);
    link->adjustSize();
    link->move(x, y);
    link->setToolTip(text);
    return link;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, look::dialogFrame)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels does not follow the screen's resolution setting, which keeps the text in
    // step with the fixed positions below: 9 * 96 / 72 = 12.
    font.setPixelSize(12);  // 9 points at 96 per inch
    setFont(font);
    setFixedSize(417, 252);

    ImageLeft = new QLabel(this);
    ImageLeft->setObjectName(QStringLiteral("ImageLeft"));
    ImageLeft->setGeometry(0, 0, 417, 48);
    // The banner is stretched to 417 by 48 whatever its own proportions are.
    ImageLeft->setScaledContents(true);
    ImageLeft->setAlignment(Qt::AlignCenter);

    LabelVerT = makeLabel(this, "LabelVerT", QStringLiteral("Version"), 40, 58);
    LabelVer = makeLabel(this, "LabelVer", QString(), 103, 58);
    LabelCopyright = makeLabel(this, "LabelCopyright", QString(), 40, 78, 340);
    lbHomePage = makeLabel(this, "lbHomePage", QStringLiteral("Home Page:"), 40, 104);
    LinkLabelUrl = makeLink(this, "LinkLabelUrl", webAddress(), 110, 104);
    lbEmail = makeLabel(this, "lbEmail", QStringLiteral("E-mail:"), 40, 124);
    LinkLabelUrlEmail = makeLink(this, "LinkLabelUrlEmail", emailAddress(), 110, 124);
    connect(LinkLabelUrl, &LinkLabel::clicked, this, &TfrmAbout::LinkLabelUrlClick);
    connect(LinkLabelUrlEmail, &LinkLabel::clicked, this, &TfrmAbout::LinkLabelUrlEmailClick);

    // What the program is, in the room above the line.
    auto* about = new QLabel(QStringLiteral("Orvane resizes, watermarks, renames and converts whole folders of "
                                            "pictures in one run. Lumifix, its picture editor, is included."),
                             this);
    about->setObjectName(QStringLiteral("lbDescription"));
    about->setWordWrap(true);
    about->setGeometry(40, 146, 350, 48);
    QPalette grey = about->palette();
    grey.setColor(QPalette::WindowText, QColor(96, 100, 110));
    about->setPalette(grey);

    BevelLine = new QFrame(this);
    BevelLine->setObjectName(QStringLiteral("BevelLine"));
    BevelLine->setFrameShape(QFrame::HLine);
    BevelLine->setFrameShadow(QFrame::Sunken);
    // Two pixels stay free on each side: 2 + 413 = 415 of 417.
    BevelLine->setGeometry(2, 208, 413, 2);

    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Centred by its numbers: 168 + 81 = 249, which leaves 168 on the right. A change of the
    // dialog's width has to be carried over here.
    btnClose->setGeometry(168, 217, 81, 25);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Has to come after the widgets it fills have been created.
    FormCreate();
}

QString TfrmAbout::versionText()
{
    return QStringLiteral("3.0");
}

QString TfrmAbout::copyrightText()
{
    return QStringLiteral("Copyright \u00A9 2004-2024 Orvane Software. All rights reserved.");
}

QString TfrmAbout::webAddress()
{
    return QStringLiteral("https://www.orvane.example.com/");
}

QString TfrmAbout::emailAddress()
{
    return QStringLiteral("support@orvane.example.com");
}

void TfrmAbout::FormCreate()
{
    // The name is appended without a separator, so ShippedFolder() has to end with one. A missing
    // or unreadable picture leaves the banner area blank and the dialog still opens.
    const QString logo = ShippedFolder() + QStringLiteral("Logo.bmp");
    if (QFileInfo(logo).isFile()) {
        const QImage banner(logo);
        if (!banner.isNull())
            ImageLeft->setPixmap(QPixmap::fromImage(banner));
    }
    LabelVer->setText(versionText());
    LabelVer->adjustSize();
    LabelCopyright->setText(copyrightText());
    LabelCopyright->setWordWrap(true);
    // The width was fixed at 340 by makeLabel, so a longer text wraps and only the height changes.
    LabelCopyright->adjustSize();
}

void TfrmAbout::LinkLabelUrlClick()
{
    OpenWithDesktop(this, QUrl(webAddress()),
                    QStringLiteral("No web browser could be started for %1.").arg(webAddress()));
}

void TfrmAbout::LinkLabelUrlEmailClick()
{
    // The mailto scheme is what makes the desktop choose a mail program instead of a browser.
    OpenWithDesktop(this, QUrl(QStringLiteral("mailto:") + emailAddress()),
                    QStringLiteral("No mail program could be started for %1.").arg(emailAddress()));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; skipping them leaves the dialog where the person moved it.
    if (!event->spontaneous())
        look::centreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace orvane
